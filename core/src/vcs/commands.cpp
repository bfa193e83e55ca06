#include "vcs/commands.hpp"

#include <chrono>

#include "base/escape.hpp"
#include "base/utf8.hpp"
#include "process/process.hpp"
#include "vcs/text.hpp"

namespace drevik::vcs {

std::vector<std::string> substitute_placeholders(const std::vector<std::string>& command_template,
                                                 const Placeholders& placeholders) {
  std::vector<std::string> argv;
  argv.reserve(command_template.size());
  for (const auto& argument : command_template) {
    std::string text = argument;
    for (const auto& [placeholder, value] : placeholders) {
      if (placeholder.empty()) {
        continue;
      }
      std::string replaced;
      std::size_t from = 0;
      for (std::size_t at = text.find(placeholder); at != std::string::npos;
           at = text.find(placeholder, from)) {
        replaced.append(text, from, at - from);
        replaced += value;
        from = at + placeholder.size();
      }
      replaced.append(text, from, std::string::npos);
      text = std::move(replaced);
    }
    argv.push_back(std::move(text));
  }
  return argv;
}

Result<CommandOutput> run_command_template(const VcsBackend& backend,
                                           const std::vector<std::string>& command_template,
                                           const Placeholders& placeholders) {
  std::vector<std::string> argv = substitute_placeholders(command_template, placeholders);
  if (argv.empty()) {
    return fail("empty command template");
  }
  const std::string program = argv.front();
  process::Options options;
  options.argv = std::move(argv);
  options.cwd = backend.root;
  auto outcome = process::run(options);
  if (!outcome) {
    return fail(std::move(outcome.error()).context(fmt::format("failed to run {}", program)));
  }
  return CommandOutput{outcome->exit_code, std::move(outcome->stdout_bytes),
                       std::move(outcome->stderr_bytes)};
}

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms_since(Clock::time_point start) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed);
}

// The run as the log keeps it; records are filled in by the caller for parsed commands.
CommandRun make_run(std::string_view name, std::vector<std::string> argv,
                    const CommandOutput& output, std::string_view stdout_text,
                    std::string_view stderr_text) {
  CommandRun run;
  run.name = std::string(name);
  run.argv = std::move(argv);
  run.exit_code = output.exit_code;
  run.stdout_bytes = output.stdout_bytes.size();
  run.stdout_text = cut_text(stdout_text);
  run.stderr_text = cut_text(trim_white_space(stderr_text));
  return run;
}

}  // namespace

Result<std::vector<regex::Captures>> run_and_read_records(const VcsBackend& backend,
                                                          std::string_view name,
                                                          const CommandReader& reader,
                                                          const Placeholders& placeholders) {
  const auto started = Clock::now();
  auto output = run_command_template(backend, reader.command_spec.command, placeholders);
  if (!output) {
    return fail(std::move(output.error()));
  }
  const std::string stdout_text = lossy_utf8(output->stdout_bytes);
  const std::string stderr_text = lossy_utf8(output->stderr_bytes);
  RecordsRead read = read_records(reader, stdout_text);

  CommandRun run =
      make_run(name, substitute_placeholders(reader.command_spec.command, placeholders), *output,
               stdout_text, stderr_text);
  run.records = read.matched;
  run.unrecognised = std::move(read.unrecognised);
  run.elapsed_ms = elapsed_ms_since(started);
  record_run(backend, std::move(run));

  if (output->exit_code != 0) {
    return fail("{} command failed: {}", backend.name, trim_white_space(stderr_text));
  }
  return std::move(read.matched);
}

RecordsRead read_records(const CommandReader& reader, std::string_view text) {
  RecordsRead read;
  const std::string& separator = reader.command_spec.record_separator;
  auto take = [&](std::string_view piece) {
    const std::size_t first = piece.find_first_not_of("\r\n");
    if (first == std::string_view::npos) {
      return;  // empty once trimmed: neither matched nor unrecognised
    }
    piece = piece.substr(first, piece.find_last_not_of("\r\n") + 1 - first);
    for (const auto& pattern : reader.patterns) {
      if (auto match = pattern.find(piece)) {
        read.matched.push_back(std::move(match->captures));
        return;
      }
    }
    read.unrecognised.emplace_back(piece);
  };
  if (separator.empty()) {
    take(text);  // refused when the reader is compiled; kept whole should one get here
    return read;
  }
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    take(text.substr(from, at - from));
    from = at + separator.size();
  }
  take(text.substr(from));
  return read;
}

void record_run(const VcsBackend& backend, CommandRun run) {
  if (backend.runs) {
    backend.runs->record(std::move(run));
  }
}

std::vector<CommandRun> profile_commands(const VcsBackend& backend) {
  return backend.runs ? backend.runs->copy() : std::vector<CommandRun>{};
}

int command_order_key(std::string_view name) {
  if (name == "log") {
    return 0;
  }
  if (name == "files") {
    return 1;
  }
  if (name == "files_between") {
    return 2;
  }
  if (name == "show") {
    return 3;
  }
  return 4;
}

bool order_commands(std::string_view a, std::string_view b) {
  const int key_a = command_order_key(a);
  const int key_b = command_order_key(b);
  return key_a != key_b ? key_a < key_b : a < b;
}

std::string cut_text(std::string_view text) {
  constexpr std::size_t limit = 4096;
  const std::string_view head = text::first_chars(text, limit);
  if (head.size() == text.size()) {
    return std::string(text);
  }
  return std::string(head) + "…";
}

namespace {

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  static const auto letters = regex::Regex::compile(R"(\A[\pL\pN]\z)");
  std::string encoded;
  append_utf8(encoded, c);
  return letters && letters->is_match(encoded);
}

bool is_bare(std::string_view argument) {
  if (argument.empty()) {
    return false;
  }
  constexpr std::string_view plain = "-_./=:{}@^~+";
  for (std::size_t at = 0; at < argument.size();) {
    const char32_t c = next_code_point(argument, at);
    if (!is_letter_or_digit(c) &&
        !(c < 0x80 && plain.find(static_cast<char>(c)) != std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string shell_quote_argv(const std::vector<std::string>& argv) {
  std::string out;
  bool first = true;
  for (const auto& argument : argv) {
    if (!first) {
      out += ' ';
    }
    first = false;
    if (is_bare(argument)) {
      out += argument;
      continue;
    }
    out += '\'';
    for (const char c : escape_control(argument)) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace drevik::vcs
