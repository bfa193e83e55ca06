/*
 * Builds error values and turns them into text. Causes run from outermost to deepest, so context
 * puts the old message ahead of the old causes, while caused_by appends at the deep end. one_line
 * joins the chain with colons; fatal_report lays it out as an indented block, numbering the causes
 * only when there are several.
 */
#include "base/error.hpp"

#include <cstring>
#include <string_view>

namespace drevik {

Error Error::context(std::string outer) const& {
  Error wrapped(std::move(outer));
  wrapped.causes.reserve(causes.size() + 1);
  // Wrapping message "open" with causes {"denied"} in "load" gives message "load" and causes
  // {"open", "denied"}.
  wrapped.causes.push_back(message);
  wrapped.causes.insert(wrapped.causes.end(), causes.begin(), causes.end());
  return wrapped;
}

Error Error::context(std::string outer) && {
  Error wrapped(std::move(outer));
  wrapped.causes.reserve(causes.size() + 1);
  wrapped.causes.push_back(std::move(message));
  for (auto& cause : causes) {
    wrapped.causes.push_back(std::move(cause));
  }
  return wrapped;
}

Error& Error::caused_by(std::string cause) {
  causes.push_back(std::move(cause));
  return *this;
}

std::string Error::one_line() const {
  std::string line = message;
  for (const auto& cause : causes) {
    line += ": ";
    line += cause;
  }
  return line;
}

namespace {

// Appends `text` with its first line after `first` and later lines after `rest`.
void append_indented(std::string& out, std::string_view text, std::string_view first,
                     std::string_view rest) {
  out += first;
  for (char c : text) {
    out += c;
    if (c == '\n') {
      out += rest;
    }
  }
  out += '\n';
}

}  // namespace

std::string fatal_report(const Error& error) {
  std::string out = "Error: ";
  out += error.message;
  out += '\n';
  if (error.causes.empty()) {
    return out;
  }
  out += "\nCaused by:\n";
  if (error.causes.size() == 1) {
    append_indented(out, error.causes.front(), "    ", "    ");
    return out;
  }
  for (std::size_t i = 0; i < error.causes.size(); ++i) {
    // The index is padded to five columns and ": " adds two, so the seven spaces line up later
    // lines of a cause under its first; cause 0 starts with "    0: ".
    append_indented(out, error.causes[i], fmt::format("{:>5}: ", i), "       ");
  }
  return out;
}

std::string errno_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return text;
}

Error system_error(std::string message, int error_number) {
  Error error(std::move(message));
  error.causes.push_back(errno_text(error_number));
  return error;
}

}  // namespace drevik
