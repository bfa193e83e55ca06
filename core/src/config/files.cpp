/*
 * Loads a configuration file in stages, each of which must pass before the next: the bytes are
 * read up to a size bound, checked as UTF-8, scanned for depth, and only then given to toml++. The
 * scan comes first because the parser recurses once per level, while the scanner keeps its own
 * stack of open arrays and inline tables. Failures come back as results that carry the path or the
 * position, and the parser's exceptions are turned into the same form. The remaining functions
 * look at paths or at the top-level keys of a parsed table and keep no state.
 */
#include "config/files.hpp"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/utf8.hpp"

namespace drevik::config {

bool is_regular_path(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A name taken by a directory is passed over like an absent one, so the second name still gets its
// turn.
std::optional<std::filesystem::path> first_regular_file(const std::filesystem::path& root,
                                                        const NamePair& names) {
  for (std::string_view name : names) {
    std::filesystem::path path = root / name;
    if (is_regular_path(path)) {
      return path;
    }
  }
  return std::nullopt;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  // The descriptor is closed by hand on each return below, so a new early return must close it
  // too. `O_CLOEXEC` keeps it out of programs this process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(system_error(fmt::format("could not read {}", path_text(path)), errno));
  }
  auto too_large = [&] {
    ::close(fd);
    return std::unexpected(
        Error(fmt::format("{} is larger than 4 MiB and is not read", path_text(path))));
  };
  struct stat status {};
  // Spares reading a file already known to be too large. A failed `fstat` is no error here, since
  // the loop checks the size again. Exactly 4194304 bytes pass; one more is refused.
  if (::fstat(fd, &status) == 0 && status.st_size > static_cast<off_t>(max_config_bytes)) {
    return too_large();
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the call before any bytes arrived, so the read is simply tried again.
      if (errno == EINTR) {
        continue;
      }
      // Saved first, because `close` may overwrite `errno`.
      const int error = errno;
      ::close(fd);
      return std::unexpected(
          system_error(fmt::format("could not read {}", path_text(path)), error));
    }
    if (got == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The file may grow while it is read, or not be a regular file at all.
    if (bytes.size() > max_config_bytes) {
      return too_large();
    }
  }
  ::close(fd);
  return bytes;
}

namespace {

bool is_key_char(char c) {
  // Bytes of non-ASCII characters count too: a longer part never hides a dot.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// Walks the text as the TOML grammar cuts it (strings and comments are found the same way in
// any context), counting the parts of every key and header and the depth of every table and
// array, without recursion. It never refuses what the library would read within the bounds;
// any other fault is left to the library.
class BoundScanner {
 public:
  explicit BoundScanner(std::string_view text) : s_(text) {}

  // Two flags say what may come next: a key (at a line's start, after `{`, after a comma in an
  // inline table) or a value (after `=`). They tell a `[` that opens a header from one that opens
  // an array. In `a.b = [[1]]` the key has depth 2, the outer array 3 and the inner one 4. The
  // cursor is not reset, so a scanner serves for one call.
  std::optional<TomlBoundFault> scan() {
    bool expect_key = true;
    bool expect_value = false;
    std::size_t key_depth = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      const bool in_array = !frames_.empty() && !frames_.back().table;
      const bool in_table = !frames_.empty() && frames_.back().table;
      if (c == '\n') {
        ++i_;
        // Inside an array a line break does not start a new key, so the flags change only when
        // nothing is open.
        if (frames_.empty()) {
          expect_key = true;
          expect_value = false;
        }
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '[' && frames_.empty() && expect_key) {
        const std::size_t at = i_;
        const bool array_of_tables = i_ + 1 < s_.size() && s_[i_ + 1] == '[';
        i_ += array_of_tables ? 2 : 1;
        skip_blanks();
        const std::size_t parts = key_parts();
        if (parts > max_config_depth) return parts_fault(at);
        // An array of tables is itself one level above its tables: `[[a.b]]` gives 3, and `c =
        // [1]` below it puts the key at 4 and the array at 5.
        base_ = parts + (array_of_tables ? 1 : 0);
        // Reached by a `[[...]]` header of exactly 256 parts, which passes the check on parts but
        // lies 257 deep.
        if (base_ > max_config_depth) return depth_fault(at);
        expect_key = false;
      } else if (expect_key && (is_key_char(c) || c == '"' || c == '\'')) {
        // Kept because `key_parts` moves the cursor, and the fault should point at the key's first
        // character.
        const std::size_t at = i_;
        const std::size_t parts = key_parts();
        if (parts > max_config_depth) return parts_fault(at);
        // Keys of an inline table count from that table, others from the last header. In `a = {
        // b.c = 1 }` the key `a` is at 1, the table at 2 and `b.c` at 4.
        key_depth = (frames_.empty() ? base_ : frames_.back().depth) + parts;
        if (key_depth > max_config_depth) return depth_fault(at);
        expect_key = false;
      } else if (c == '=') {
        ++i_;
        expect_value = true;
        expect_key = false;
      } else if ((c == '[' || c == '{') && (expect_value || in_array)) {
        // After `=` the value lies one below its key, even when an array is open further out;
        // otherwise it is an element, one below its array. `key_depth` may be stale once an inner
        // table closes, but it is used only after an `=`, which follows a newer key.
        const std::size_t depth = (expect_value ? key_depth : frames_.back().depth) + 1;
        if (depth > max_config_depth) return depth_fault(i_);
        frames_.push_back({c == '{', depth});
        ++i_;
        expect_key = c == '{';
        expect_value = false;
      } else if ((c == ']' && in_array) || (c == '}' && in_table)) {
        frames_.pop_back();
        ++i_;
        expect_key = false;
        expect_value = false;
      } else if (c == ',') {
        ++i_;
        // In an array the comma leads to another element, which `in_array` already covers.
        expect_key = in_table;
        expect_value = false;
      } else if (c == '"' || c == '\'') {
        // Keys were taken above, so this string is skipped whole: brackets, commas and `#` within
        // it must not count.
        skip_string();
        expect_value = false;
      } else {
        // Numbers, dates and booleans pass here one character at a time, as do the closing
        // brackets of a header.
        ++i_;
        expect_value = false;
      }
    }
    return std::nullopt;
  }

 private:
  // An array or inline table still open, with its own level; the last frame is the innermost.
  // Headers push none, as their depth is held in `base_`.
  struct Frame {
    bool table = false;
    std::size_t depth = 0;
  };

  void skip_blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }

  // The parts of a dotted key starting at the cursor, which is left after it.
  std::size_t key_parts() {
    // Quoted parts count as one whatever dots they hold: `a . "b.c" = 1` has two parts.
    std::size_t parts = 0;
    for (;;) {
      if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
        skip_string();
      } else {
        const std::size_t begin = i_;
        while (i_ < s_.size() && is_key_char(s_[i_])) ++i_;
        // No part starts here, as after a trailing dot; what was counted so far is returned, which
        // may be 0.
        if (i_ == begin) return parts;
      }
      ++parts;
      const std::size_t mark = i_;
      skip_blanks();
      if (i_ >= s_.size() || s_[i_] != '.') {
        // The blanks were passed only to look for a dot, so the cursor goes back to the end of the
        // last part.
        i_ = mark;
        return parts;
      }
      ++i_;
      skip_blanks();
    }
  }

  // A string of any of the four kinds; an unclosed one ends at its line's end (or, multi-line,
  // at the text's end), where the library refuses it.
  void skip_string() {
    const char quote = s_[i_];
    const bool basic = quote == '"';
    // Tested before the single quote, or `"""` would be taken for an empty string followed by an
    // opening quote.
    if (s_.substr(i_, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
      i_ += 3;
      while (i_ < s_.size()) {
        // An escaped quote cannot close the string; literal strings have no escapes. The step of
        // two may leave the cursor one past the end, so loops must compare with `<`, not `!=`.
        if (basic && s_[i_] == '\\') {
          i_ += 2;
        } else if (s_.substr(i_, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
          i_ += 3;
          while (i_ < s_.size() && s_[i_] == quote) ++i_;  // up to two belong to the content
          return;
        } else {
          ++i_;
        }
      }
      return;
    }
    ++i_;
    while (i_ < s_.size() && s_[i_] != '\n') {
      if (basic && s_[i_] == '\\') {
        i_ += 2;
      } else if (s_[i_++] == quote) {
        return;
      }
    }
  }

  [[nodiscard]] TomlBoundFault fault_at(std::string message, std::size_t at) const {
    // The position is counted from the start of the text only once a fault is found, so the scan
    // itself need not track lines.
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < at; ++k) {
      if (s_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    std::uint32_t column = 1;
    for (std::size_t k = line_start; k < at; ++k) {
      // Columns count characters, as the library's do.
      if ((static_cast<unsigned char>(s_[k]) & 0xC0) != 0x80) ++column;
    }
    return {std::move(message), line, column};
  }
  [[nodiscard]] TomlBoundFault parts_fault(std::size_t at) const {
    return fault_at(fmt::format("a key or table header of more than {} parts", max_config_depth),
                    at);
  }
  [[nodiscard]] TomlBoundFault depth_fault(std::size_t at) const {
    return fault_at(fmt::format("tables and arrays nested more than {} deep", max_config_depth),
                    at);
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t base_ = 0;  // the depth of the table the last header opened
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<TomlBoundFault> toml_bound_fault(std::string_view text) {
  if (text.size() > max_config_bytes) {
    return TomlBoundFault{"the text is larger than 4 MiB", 0, 0};
  }
  return BoundScanner(text).scan();
}

Result<toml::table> parse_toml(std::string_view text) {
  if (auto fault = toml_bound_fault(text)) {
    if (fault->line == 0) {
      return fail("{}", fault->message);
    }
    return fail("{} at line {}, column {}", fault->message, fault->line, fault->column);
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return fail("{} at line {}, column {}", error.description(), error.source().begin.line,
                error.source().begin.column);
  }
}

Result<ConfigFile> read_config_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  // Checked before parsing, so that a binary file is reported as not being text rather than as a
  // syntax error.
  if (!is_valid_utf8(*bytes)) {
    return std::unexpected(Error(fmt::format("{} is not text", path_text(path)),
                                 {"stream did not contain valid UTF-8"}));
  }
  auto table = parse_toml(*bytes);
  if (!table) {
    return std::unexpected(
        std::move(table.error()).context(fmt::format("could not parse {}", path_text(path))));
  }
  // The bytes can be moved after parsing because the table holds its own copies of the strings.
  return ConfigFile{std::move(*bytes), std::move(*table)};
}

// This and the three other checks on tables together cover the names in `trusted_only_keys`; a key
// added to one of them belongs in that list too.
bool defines_commands(const toml::table& table) {
  return table.contains("vcs") || table.contains("hooks");
}

bool binds_keys(const toml::table& table) {
  const toml::node* keys = table.get("keys");
  // An empty `[keys]` table binds nothing and does not count, while `keys = 1` does, though it is
  // no table.
  const bool sets_keys = keys != nullptr && !(keys->is_table() && keys->as_table()->empty());
  return sets_keys || table.contains("key_style") || table.contains("edit_style");
}

bool sets_colours(const toml::table& table) {
  return table.contains("appearance") || table.contains("theme_dark") ||
         table.contains("theme_light") || table.contains("message_color");
}

std::optional<std::filesystem::path> link_outside(const std::filesystem::path& root,
                                                  const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) {
    return std::nullopt;
  }
  // Follows a chain of links to its end and fails when the end does not exist; the link itself is
  // then returned.
  const auto target = std::filesystem::canonical(path, error);
  if (error) {
    return path;
  }
  // The root is resolved as well, since it may itself be reached through links. If that fails, the
  // target is treated as outside.
  const auto inside = std::filesystem::canonical(root, error);
  if (error) {
    return target;
  }
  // Compared by path component, not by character: with root `/a/repo`, the target `/a/repo2/x`
  // differs at `repo2` and is outside, though its text starts the same. Reaching the end of
  // `inside` means the target lies at or below the root.
  const auto [at, _] = std::mismatch(inside.begin(), inside.end(), target.begin(), target.end());
  if (at == inside.end()) {
    return std::nullopt;
  }
  return target;
}

bool sets_sizes(const toml::table& table) {
  return table.contains("ui_scale") || table.contains("font_size");
}

}  // namespace drevik::config
