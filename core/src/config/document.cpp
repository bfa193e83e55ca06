/*
 * Edits TOML text in place, so that comments, spacing and key order outside the changed spans
 * survive. `TomlDocument::parse` admits a text once the bound check, toml++ and the `Scanner` have
 * each accepted it. Later reads and edits scan the stored text again into an `Index` of byte
 * offsets and look paths up there. An edit is worked out by `DocumentEditor` as a list of
 * replacements against those offsets, applied from the back to a copy, and stored if the copy
 * still reads as TOML. Offsets hold just for the text they were scanned from, so an index must not
 * be used after its text has changed.
 */
#include "config/document.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <ranges>
#include <type_traits>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "base/utf8.hpp"
#include "config/files.hpp"
#include "log/log.hpp"

namespace drevik::config {

namespace {

using Path = std::vector<std::string>;

// What the edits need to know of a value: strings are decoded, arrays keep their elements.
enum class Kind { String, Array, InlineTable, Other };

// `text` is filled for strings and `elements` for arrays. The contents of an inline table are
// walked but not kept, so keys inside one cannot be looked up.
struct Scanned {
  Kind kind = Kind::Other;
  std::string text;
  std::vector<Scanned> elements;
};

// One `key = value` line (or lines, for a value written over several).
struct Entry {
  Path path;              // the key as written, relative to its section
  int section = -1;       // -1: before the first header
  std::size_t floor = 0;  // end of the previous entry or header: where this entry's decor starts
  // The line starts before any indentation, `key_begin` after it: removals work from the former,
  // rewrites of a key from the latter.
  std::size_t line_begin = 0;
  std::size_t key_begin = 0;
  std::size_t value_begin = 0;
  // Directly after the value, before any trailing spaces or comment, so replacing the value leaves
  // a comment on the same line alone.
  std::size_t value_end = 0;
  std::size_t line_end = 0;  // after the newline that ends the entry, or the end of the text
  Scanned value;
};

// One `[name]` or `[[name]]` header.
struct Section {
  Path path;
  bool array_of_tables = false;
  std::size_t floor = 0;
  std::size_t line_begin = 0;
  // After the header's newline, which is where the first entry of an empty section can be
  // inserted.
  std::size_t header_end = 0;
};

// Keys and strings are decoded copies and positions are plain offsets, so nothing in here points
// into the scanned text.
struct Index {
  std::vector<Entry> entries;  // in document order
  std::vector<Section> sections;
  // Taken from the first newline of the text; inserted lines use it even if later lines end
  // differently.
  std::string eol = "\n";
  std::size_t start = 0;  // after a byte order mark
  // Where the scanner stopped; meaningful only when `Scanner::index` returned false.
  std::size_t failed_at = 0;

  // Joins the section's path and the key as written: `c.d = 1` under `[a.b]` gives a, b, c, d.
  // Entries before the first header have no prefix.
  [[nodiscard]] Path full_path(const Entry& entry) const {
    Path path = entry.section < 0 ? Path{} : sections[static_cast<std::size_t>(entry.section)].path;
    path.insert(path.end(), entry.path.begin(), entry.path.end());
    return path;
  }

  // The entry whose key is exactly `target`.
  [[nodiscard]] const Entry* value_entry(const Path& target) const;
  // The entries and headers that make `target` a table (or an array of tables).
  void table_definers(const Path& target, std::vector<std::size_t>& entry_list,
                      std::vector<std::size_t>& section_list) const;

  // `Table` covers headers, dotted keys and tables implied by a sub-table; an inline table is a
  // `Value`, since it is written as one entry.
  enum class RootKind { Absent, Value, Table, ArrayOfTables };
  [[nodiscard]] RootKind root_kind(std::string_view name) const;
};

// A path counts as a prefix of itself, so a caller that wants strictly deeper paths has to compare
// sizes too.
bool starts_with(const Path& path, const Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Elements of an array of tables share one path, so for a key repeated in several `[[name]]`
// blocks this finds the first. The pointer goes into `entries` and lives as long as the index
// stays unchanged.
const Entry* Index::value_entry(const Path& target) const {
  for (const auto& entry : entries) {
    if (full_path(entry) == target) return &entry;
  }
  return nullptr;
}

// For the target `a`, this collects `a.b = 1`, the entries under `[a]`, and the headers `[a]`,
// `[a.b]` and `[[a]]`. An entry must be longer than the target, because one of equal length is a
// plain value, which `value_entry` finds; a header of equal length does define the table.
void Index::table_definers(const Path& target, std::vector<std::size_t>& entry_list,
                           std::vector<std::size_t>& section_list) const {
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const Path full = full_path(entries[k]);
    if (full.size() > target.size() && starts_with(full, target)) entry_list.push_back(k);
  }
  for (std::size_t k = 0; k < sections.size(); ++k) {
    if (starts_with(sections[k].path, target)) section_list.push_back(k);
  }
}

// The array test comes before the general one because `table_definers` also reports `[[name]]`
// headers, which would otherwise pass for a table. `[[name.sub]]` alone still makes `name` a
// table.
Index::RootKind Index::root_kind(std::string_view name) const {
  const Path target{std::string(name)};
  if (value_entry(target) != nullptr) return RootKind::Value;
  for (const auto& section : sections) {
    if (section.path == target && section.array_of_tables) return RootKind::ArrayOfTables;
  }
  std::vector<std::size_t> entry_list;
  std::vector<std::size_t> section_list;
  table_definers(target, entry_list, section_list);
  return entry_list.empty() && section_list.empty() ? RootKind::Absent : RootKind::Table;
}

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A scanner over a text that toml++ has already accepted: it only has to find where things
// begin and end, and decode keys and strings. Every step reports failure rather than guessing.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  // Walks the text line by line, taking each as blank, a comment, a header or an entry. `floor`
  // moves on only after a header or an entry, so the comments and blank lines in between fall
  // within the reach of whatever follows them.
  bool index(Index& out) {
    // The byte order mark takes three bytes; starting after it keeps it out of the first key and
    // keeps insertions from landing in front of it.
    if (s_.starts_with("\xEF\xBB\xBF")) i_ = 3;
    out.start = i_;
    if (auto nl = s_.find('\n'); nl != std::string_view::npos && nl > 0 && s_[nl - 1] == '\r') {
      out.eol = "\r\n";
    }
    std::size_t floor = i_;
    int section = -1;
    while (!done()) {
      const std::size_t line_begin = i_;
      skip_ws();
      if (at_eol()) {
        eat_eol();
        continue;
      }
      if (peek() == '#') {
        skip_comment();
        if (!eat_eol()) return fail(out);
        continue;
      }
      if (peek() == '[') {
        Section header;
        header.array_of_tables = peek(1) == '[';
        header.floor = floor;
        header.line_begin = line_begin;
        i_ += header.array_of_tables ? 2 : 1;
        skip_ws();
        if (!key_path(header.path)) return fail(out);
        skip_ws();
        // An array header needs both brackets closed, so `[[a]` fails here.
        if (!eat(header.array_of_tables ? "]]" : "]")) return fail(out);
        skip_ws();
        skip_comment();
        if (!eat_eol()) return fail(out);
        header.header_end = i_;
        floor = i_;
        out.sections.push_back(std::move(header));
        // Entries refer to their section by position in `sections`, which stays valid while that
        // vector grows, unlike a pointer.
        section = static_cast<int>(out.sections.size()) - 1;
        continue;
      }
      Entry entry;
      entry.section = section;
      entry.floor = floor;
      entry.line_begin = line_begin;
      entry.key_begin = i_;
      if (!key_value(entry.path, entry.value_begin, entry.value, entry.value_end)) return fail(out);
      skip_ws();
      skip_comment();
      // After a value, only spaces and a comment may precede the line end; anything else means
      // that the value's end was misjudged.
      if (!eat_eol()) return fail(out);
      entry.line_end = i_;
      floor = i_;
      out.entries.push_back(std::move(entry));
    }
    return true;
  }

 private:
  bool fail(Index& out) const {
    out.failed_at = i_;
    return false;
  }
  [[nodiscard]] bool done() const { return i_ >= s_.size(); }
  // Past the end this gives a NUL, which matches none of the characters the loops look for, so
  // they stop without a bounds test of their own.
  [[nodiscard]] char peek(std::size_t ahead = 0) const {
    return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0';
  }
  // `substr` throws if `i_` lies beyond the end. A step that may overrun, such as `escape` on a
  // final backslash, must therefore fail at once without another test.
  [[nodiscard]] bool at(std::string_view word) const { return s_.substr(i_).starts_with(word); }
  bool eat(std::string_view word) {
    if (!at(word)) return false;
    i_ += word.size();
    return true;
  }
  void skip_ws() {
    while (peek() == ' ' || peek() == '\t') ++i_;
  }
  // A carriage return without a newline after it does not end a line.
  [[nodiscard]] bool at_eol() const { return done() || peek() == '\n' || at("\r\n"); }
  // Consumes a line ending; true at the end of the text too.
  bool eat_eol() { return eat("\n") || eat("\r\n") || done(); }
  void skip_comment() {
    if (peek() != '#') return;
    while (!at_eol()) ++i_;
  }
  // Used inside arrays and inline tables, where values may spread over lines. Each turn consumes a
  // line ending or returns, so the loop ends.
  void skip_ws_comments_newlines() {
    for (;;) {
      skip_ws();
      skip_comment();
      if (done() || !at_eol()) return;
      eat_eol();
    }
  }

  bool key_value(Path& path, std::size_t& value_begin, Scanned& value, std::size_t& value_end) {
    if (!key_path(path)) return false;
    skip_ws();
    if (!eat("=")) return false;
    skip_ws();
    value_begin = i_;
    if (!scan_value(value)) return false;
    value_end = i_;
    return true;
  }

  // Appends the decoded parts to `path`, so a quoted `"a.b"` is one part while a bare `a.b` is
  // two.
  bool key_path(Path& path) {
    std::string part;
    if (!simple_key(part)) return false;
    path.push_back(std::move(part));
    for (;;) {
      // Spaces before a dot belong to the key, but without a dot they do not; the position is put
      // back so that the caller sees them.
      const std::size_t mark = i_;
      skip_ws();
      if (!eat(".")) {
        i_ = mark;
        return true;
      }
      skip_ws();
      part.clear();
      if (!simple_key(part)) return false;
      path.push_back(std::move(part));
    }
  }

  // Multi-line strings are refused as keys. A quoted key may be empty, while a bare one needs at
  // least one character.
  bool simple_key(std::string& out) {
    if (peek() == '"') return !at("\"\"\"") && basic_string(out);
    if (peek() == '\'') return !at("'''") && literal_string(out);
    const std::size_t begin = i_;
    while (!done() && is_bare_key_char(peek())) ++i_;
    out.assign(s_.substr(begin, i_ - begin));
    return i_ > begin;
  }

  bool scan_value(Scanned& out) {
    switch (peek()) {
      case '"':
        out.kind = Kind::String;
        return basic_string(out.text);
      case '\'':
        out.kind = Kind::String;
        return literal_string(out.text);
      case '[':
        out.kind = Kind::Array;
        return array(out.elements);
      case '{':
        out.kind = Kind::InlineTable;
        return inline_table();
      default:
        out.kind = Kind::Other;
        return scalar();
    }
  }

  // Nested arrays recurse through `scan_value`. After a comma the loop tests for `]` again, which
  // is how a trailing comma and the empty array are both accepted.
  bool array(std::vector<Scanned>& elements) {
    ++i_;
    for (;;) {
      skip_ws_comments_newlines();
      if (eat("]")) return true;
      Scanned element;
      if (!scan_value(element)) return false;
      elements.push_back(std::move(element));
      skip_ws_comments_newlines();
      if (eat(",")) continue;
      return eat("]");
    }
  }

  // The pairs are read just to find the closing brace, since a brace inside a string must not
  // count. Newlines, comments and a trailing comma are accepted.
  bool inline_table() {
    ++i_;
    skip_ws_comments_newlines();
    if (eat("}")) return true;
    for (;;) {
      Path path;
      std::size_t begin = 0;
      std::size_t end = 0;
      Scanned value;
      if (!key_value(path, begin, value, end)) return false;
      skip_ws_comments_newlines();
      if (eat(",")) {
        skip_ws_comments_newlines();
        if (eat("}")) return true;
        continue;
      }
      return eat("}");
    }
  }

  // Numbers, booleans and date-times; a local date-time may have a space before its time.
  bool scalar() {
    const std::size_t begin = i_;
    for (;;) {
      const char c = peek();
      // In `2024-01-02 03:04:05` the space comes after exactly 10 characters, with hyphens at 4
      // and 7 and a digit next, so the scan goes on. In `2024-01-02 # note` no digit follows and
      // the value ends at the date. The minus sign is already covered by the bare key characters.
      if (is_bare_key_char(c) || c == '+' || c == '.' || c == ':') {
        ++i_;
      } else if (c == ' ' && i_ - begin == 10 && s_[begin + 4] == '-' && s_[begin + 7] == '-' &&
                 peek(1) >= '0' && peek(1) <= '9') {
        ++i_;
      } else {
        break;
      }
    }
    return i_ > begin;
  }

  // Counts the quotes at a closing delimiter: up to two of them may belong to the content.
  bool close_multiline(char quote, std::string& out) {
    // Five quotes in a row mean two quotes of content and then the delimiter: 5 - 3 = 2 are
    // appended and all five consumed. The check for fewer than three keeps the unsigned
    // subtraction from wrapping.
    std::size_t run = 0;
    while (peek(run) == quote) ++run;
    if (run < 3) return false;
    out.append(run - 3, quote);
    i_ += run;
    return true;
  }

  // A CRLF inside a multi-line string is decoded as a single `\n`, whatever the file's own line
  // ending is.
  void newline_in_multiline(std::string& out) {
    eat_eol();
    out += '\n';
  }

  // The triple quote must be tested first, or it would be taken for an empty string followed by a
  // stray quote.
  bool basic_string(std::string& out) {
    if (eat("\"\"\"")) {
      // A newline directly after the opening delimiter is not part of the content.
      if (at_eol() && !done()) eat_eol();
      for (;;) {
        if (done()) return false;
        if (at("\"\"\"")) return close_multiline('"', out);
        if (peek() == '\\') {
          // A backslash with nothing but spaces or tabs before the line end joins lines: all
          // whitespace up to the next visible character is dropped. `j` looks ahead without moving
          // `i_`, so that an ordinary escape is still read from its backslash.
          std::size_t j = i_ + 1;
          while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) ++j;
          if (j < s_.size() && (s_[j] == '\n' || s_[j] == '\r')) {
            i_ = j;
            while (!done() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
              ++i_;
            continue;
          }
          if (!escape(out)) return false;
          continue;
        }
        if (peek() == '\n' || at("\r\n")) {
          newline_in_multiline(out);
          continue;
        }
        out += peek();
        ++i_;
      }
    }
    ++i_;
    for (;;) {
      // A single-line string must close on its own line; this also catches the end of the text.
      if (at_eol()) return false;
      if (eat("\"")) return true;
      if (peek() == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      out += peek();
      ++i_;
    }
  }

  // Called with `i_` on the backslash and leaves it after the whole escape. An unknown escape
  // fails rather than being copied.
  bool escape(std::string& out) {
    ++i_;
    const char c = peek();
    ++i_;
    switch (c) {
      case 'b':
        out += '\b';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'r':
        out += '\r';
        return true;
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case 'u':
      case 'U': {
        const std::size_t digits = c == 'u' ? 4 : 8;
        if (i_ + digits > s_.size()) return false;
        char32_t code = 0;
        for (std::size_t k = 0; k < digits; ++k) {
          const char h = s_[i_ + k];
          if (!is_hex(h)) return false;
          code = code * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        i_ += digits;
        // Surrogates and values above 0x10FFFF are not characters that UTF-8 can encode.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        append_utf8(out, code);
        return true;
      }
      default:
        return false;
    }
  }

  // Backslashes are kept as they stand here, since literal strings have no escapes.
  bool literal_string(std::string& out) {
    if (eat("'''")) {
      if (at_eol() && !done()) eat_eol();
      for (;;) {
        if (done()) return false;
        if (at("'''")) return close_multiline('\'', out);
        if (peek() == '\n' || at("\r\n")) {
          newline_in_multiline(out);
          continue;
        }
        out += peek();
        ++i_;
      }
    }
    ++i_;
    for (;;) {
      if (at_eol()) return false;
      if (eat("'")) return true;
      out += peek();
      ++i_;
    }
  }

  // A view only: the text must outlive the scanner.
  std::string_view s_;
  std::size_t i_ = 0;
};

// Drops the failure position; `TomlDocument::parse` runs the scanner itself because it reports
// that position.
std::optional<Index> build_index(std::string_view text) {
  Index index;
  if (!Scanner(text).index(index)) return std::nullopt;
  return index;
}

// --- writing values ---

template <class Number>
std::string number_text(Number number) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, result.ptr);
  // `to_chars` writes 1.0 as "1", which would read back as an integer, so it becomes "1.0". The
  // 'n' in the set leaves "inf" and "nan" alone, and the 'e' does so for forms such as "1e+20".
  if constexpr (std::is_floating_point_v<Number>) {
    // A TOML float needs a fraction, an exponent, or to be inf or nan.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
  }
  return text;
}

// Arrays recurse and come out on one line. Whatever is not a string, a boolean or an array is
// written as a number.
std::string value_text(const TomlValue& value) {
  return std::visit(
      [](const auto& data) -> std::string {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return toml_string_text(data);
        } else if constexpr (std::is_same_v<T, bool>) {
          return data ? "true" : "false";
        } else if constexpr (std::is_same_v<T, TomlValue::Array>) {
          std::string text = "[";
          for (std::size_t k = 0; k < data.size(); ++k) {
            if (k > 0) text += ", ";
            text += value_text(data[k]);
          }
          return text + "]";
        } else {
          return number_text(data);
        }
      },
      value.data);
}

// Each part is quoted on its own where needed: a and b.c give `a."b.c"`. An empty first part is
// written as `""`, so the test for a separator still holds after it.
std::string path_key_text(const Path& path) {
  std::string text;
  for (const auto& part : path) {
    if (!text.empty()) text += '.';
    text += toml_key_text(part);
  }
  return text;
}

// --- lines of the text ---

bool is_comment_line(std::string_view text, std::size_t begin) {
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  return begin < text.size() && text[begin] == '#';
}

bool is_blank_line(std::string_view text, std::size_t begin) {
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  // The end of the text counts as a blank line, which lets `ends_with_blank_line` and
  // `remove_entry` treat it as a gap.
  return begin >= text.size() || text[begin] == '\n' || text.substr(begin).starts_with("\r\n");
}

// The start of the line before the line that starts at `begin` (> 0).
std::size_t previous_line(std::string_view text, std::size_t begin) {
  // The byte at `begin - 1` is the newline ending the previous line, so the search starts one
  // before it. In "a\nb\nc" with `begin` 4 it finds the newline at 1 and returns 2, the start of
  // "b".
  const auto nl = begin >= 2 ? text.rfind('\n', begin - 2) : std::string_view::npos;
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// Where the comment lines written directly above the line at `begin` start, not before `floor`.
std::size_t attached_comments(std::string_view text, std::size_t floor, std::size_t begin) {
  // A blank line ends the block, so a comment set apart by one is not taken along. The floor keeps
  // the walk out of the previous entry, whose multi-line string may hold a line that looks like a
  // comment.
  while (begin > floor) {
    const std::size_t before = previous_line(text, begin);
    if (before < floor || !is_comment_line(text, before)) break;
    begin = before;
  }
  return begin;
}

// Replaces the bytes from `begin` up to `end` with `text`: equal offsets make an insertion, an
// empty text a removal. The offsets refer to the text before any edit of the same batch.
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

// The lines as text to insert at a line start or at the end of the text.
Edit insert_lines(const Index& index, std::string_view text, std::size_t at,
                  const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) joined += index.eol;
    joined += lines[k];
  }
  // A last line without a newline needs one before the new lines, and the result again ends
  // without one. `at > index.start` also guards `back()` against an empty text.
  if (at == text.size() && at > index.start && text.back() != '\n') {
    return {at, at, index.eol + joined};
  }
  return {at, at, joined + index.eol};
}

bool ends_with_blank_line(const Index& index, std::string_view text) {
  // An empty document counts as already separated, so a new header does not get a blank line above
  // it at the top.
  if (text.size() <= index.start) return true;
  if (text.back() != '\n') return false;
  const std::size_t last = previous_line(text, text.size());
  return last >= index.start && is_blank_line(text, last);
}

}  // namespace

// The operations, written over the index of the current text.
struct DocumentEditor {
  // Serves one operation: `text` refers to the document's own string, so the index goes stale as
  // soon as `apply` has stored a change.
  TomlDocument& document;
  const std::string& text;
  Index index;

  explicit DocumentEditor(TomlDocument& doc, Index built)
      : document(doc), text(doc.text_), index(std::move(built)) {}

  static std::optional<Index> index_of(const TomlDocument& doc) { return build_index(doc.text_); }

  // The span an entry takes with the comments written directly above it; one blank line before
  // it goes too when a blank line follows, so that no double gap is left behind.
  [[nodiscard]] Edit remove_entry(const Entry& entry) const {
    std::size_t begin = attached_comments(text, entry.floor, entry.line_begin);
    if (begin > entry.floor) {
      const std::size_t before = previous_line(text, begin);
      if (before >= entry.floor && is_blank_line(text, before) &&
          (entry.line_end >= text.size() || is_blank_line(text, entry.line_end))) {
        // In "a = 1\n\nb = 2\n\nc = 3", removing b takes the bytes from 6 up to 13, its line and
        // the blank one above, and leaves a single gap.
        begin = before;
      }
    }
    return {begin, entry.line_end, {}};
  }

  [[nodiscard]] std::size_t section_begin(std::size_t k) const {
    const Section& section = index.sections[k];
    return attached_comments(text, section.floor, section.line_begin);
  }

  // A header with its comments, its entries and what follows up to the next header's comments.
  [[nodiscard]] Edit remove_section(std::size_t k) const {
    // The next header's comments stay with that header. Neighbouring sections meet at the same
    // offset, so removing both gives edits that touch but do not overlap.
    const std::size_t end = k + 1 < index.sections.size() ? section_begin(k + 1) : text.size();
    return {section_begin(k), end, {}};
  }

  // True for entries that vanish together with their section. Giving them an edit of their own as
  // well would overlap the section's, and `apply` would then refuse the whole batch.
  [[nodiscard]] bool section_removed(int section, const Path& target) const {
    return section >= 0 &&
           starts_with(index.sections[static_cast<std::size_t>(section)].path, target);
  }

  // Appends `key = value` to the entries of the table (the root when `table` is empty).
  [[nodiscard]] Edit append(const Path& table, const std::string& key,
                            const std::string& value) const {
    const std::string line = toml_key_text(key) + " = " + value;
    // A root key has to stand above the first header, or it would belong to that section. It goes
    // after the last root entry, else at the end of a text without headers, else above the first
    // header's comments with a blank line between.
    if (table.empty()) {
      const Entry* last = nullptr;
      for (const auto& entry : index.entries) {
        if (entry.section < 0) last = &entry;
      }
      if (last != nullptr) return insert_lines(index, text, last->line_end, {line});
      if (index.sections.empty()) return insert_lines(index, text, text.size(), {line});
      return insert_lines(index, text, section_begin(0), {line, ""});
    }
    // The table's own header, when it has one.
    for (std::size_t k = 0; k < index.sections.size(); ++k) {
      const Section& section = index.sections[k];
      if (section.path != table || section.array_of_tables) continue;
      // The position follows the section's last entry rather than its end, so trailing blank lines
      // and the next header's comments stay below the new line.
      std::size_t at = section.header_end;
      for (const auto& entry : index.entries) {
        if (entry.section == static_cast<int>(k)) at = entry.line_end;
      }
      return insert_lines(index, text, at, {line});
    }
    // A table made by dotted keys before the first header takes one more of them.
    const Entry* last_dotted = nullptr;
    for (const auto& entry : index.entries) {
      // TOML does not allow a `[t]` header for a table that dotted keys have already defined, so
      // `t.a = 1` is followed by `t.b = value` instead.
      if (entry.section < 0 && starts_with(entry.path, table)) last_dotted = &entry;
    }
    if (last_dotted != nullptr) {
      return insert_lines(index, text, last_dotted->line_end, {path_key_text(table) + "." + line});
    }
    // A table that only its sub-tables make gets its header above the first of them.
    const std::string header = "[" + path_key_text(table) + "]";
    for (std::size_t k = 0; k < index.sections.size(); ++k) {
      if (starts_with(index.sections[k].path, table)) {
        return insert_lines(index, text, section_begin(k), {header, line, ""});
      }
    }
    std::vector<std::string> lines;
    // The empty string becomes a blank line between the old contents and the new header.
    if (!ends_with_blank_line(index, text)) lines.emplace_back();
    lines.push_back(header);
    lines.push_back(line);
    return insert_lines(index, text, text.size(), lines);
  }

  // Sets `key` inside `table` to the value text (the rules of `edit_config_value`).
  [[nodiscard]] std::vector<Edit> set(const Path& table, std::string_view key,
                                      const std::string& value) const {
    Path target = table;
    target.emplace_back(key);
    // The key already holds a value: only the value's own bytes change, so the key's spelling, the
    // spacing and a trailing comment remain.
    if (const Entry* entry = index.value_entry(target))
      return {{entry->value_begin, entry->value_end, value}};
    // Otherwise the target may be a table that has to give way to a value. The first dotted entry
    // outside the sections to be removed is rewritten where it stands; the other entries and all
    // the sections go.
    std::vector<std::size_t> entries;
    std::vector<std::size_t> sections;
    index.table_definers(target, entries, sections);
    std::vector<Edit> edits;
    const Entry* in_place = nullptr;
    for (std::size_t k : entries) {
      const Entry& entry = index.entries[k];
      if (section_removed(entry.section, target)) continue;
      if (in_place == nullptr) {
        in_place = &entry;
        continue;
      }
      edits.push_back(remove_entry(entry));
    }
    for (std::size_t k : sections) edits.push_back(remove_section(k));
    if (in_place != nullptr) {
      // The dotted key is cut back to the key being set, as seen from its own section.
      const std::size_t depth =
          in_place->section < 0
              ? 0
              : index.sections[static_cast<std::size_t>(in_place->section)].path.size();
      // Under `[t]`, `k.x = 1` with the target t.k has depth 1, so one part is kept and the line
      // becomes `k = value`; at the root, `t.k.x = 1` keeps two. At least one part remains,
      // because a section as deep as the target was skipped above.
      const Path written(
          in_place->path.begin(),
          in_place->path.begin() + static_cast<std::ptrdiff_t>(target.size() - depth));
      edits.push_back(
          {in_place->key_begin, in_place->value_end, path_key_text(written) + " = " + value});
    } else {
      edits.push_back(append(table, std::string(key), value));
    }
    return edits;
  }

  // Takes away the key whether it is a value, a set of dotted keys or whole sections. An absent
  // key gives no edits, and `edit` then leaves the document alone.
  [[nodiscard]] std::vector<Edit> remove(const Path& table, std::string_view key) const {
    Path target = table;
    target.emplace_back(key);
    std::vector<Edit> edits;
    if (const Entry* entry = index.value_entry(target)) edits.push_back(remove_entry(*entry));
    std::vector<std::size_t> entries;
    std::vector<std::size_t> sections;
    index.table_definers(target, entries, sections);
    for (std::size_t k : entries) {
      if (!section_removed(index.entries[k].section, target))
        edits.push_back(remove_entry(index.entries[k]));
    }
    for (std::size_t k : sections) edits.push_back(remove_section(k));
    return edits;
  }

  // Applies edits that do not overlap, from the last to the first; a removal that starts where an
  // insertion is made goes first so the insertion survives it.
  void apply(std::vector<Edit> edits) {
    // Working from the back keeps the offsets of earlier edits valid. When a value replaces the
    // first section, the insertion and the removal begin at the same offset: the removal has the
    // larger end and sorts first, and the new line is then put in front of what is left.
    std::ranges::sort(edits, [](const Edit& a, const Edit& b) {
      if (a.begin != b.begin) return a.begin > b.begin;
      return a.end > b.end;
    });
    // Touching edits pass; a single overlap drops the whole batch, so the text is not left half
    // edited.
    for (std::size_t k = 1; k < edits.size(); ++k) {
      if (edits[k].end > edits[k - 1].begin) return;
    }
    // The work is done on a copy, so a dropped edit leaves the document exactly as it was.
    std::string changed = text;
    for (const auto& edit : edits) changed.replace(edit.begin, edit.end - edit.begin, edit.text);
    // A safety net: an edit that would leave the document unreadable is not made.
    bool readable = !toml_bound_fault(changed) && build_index(changed).has_value();
    try {
      (void)toml::parse(changed);
    } catch (const toml::parse_error&) {
      readable = false;
    }
    if (!readable) {
      log::write_log_line("config: an edit of a document was dropped: it would not read back");
      return;
    }
    document.text_ = std::move(changed);
  }
};

namespace {

// Builds a fresh index for each operation, since the previous edit may have moved everything. An
// operation refuses by returning no edits, and a text that cannot be indexed is left unchanged.
template <class Operation>
void edit(TomlDocument& document, Operation operation) {
  auto index = DocumentEditor::index_of(document);
  if (!index) return;
  DocumentEditor editor(document, std::move(*index));
  auto edits = operation(editor);
  if (!edits.empty()) editor.apply(std::move(edits));
}

}  // namespace

std::string TomlParseError::text() const {
  if (line == 0) {
    return message;  // a fault of the whole text, such as its size
  }
  return fmt::format("{} at line {}, column {}", message, line, column);
}

// The order matters: the bound check runs before toml++ sees the text, and the scanner relies on
// toml++ having accepted it. The parsed tree is thrown away; the document keeps the text itself,
// byte for byte.
std::expected<TomlDocument, TomlParseError> TomlDocument::parse(std::string_view text) {
  if (auto fault = toml_bound_fault(text)) {
    return std::unexpected(TomlParseError{std::move(fault->message), fault->line, fault->column});
  }
  try {
    (void)toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(TomlParseError{std::string(error.description()),
                                          error.source().begin.line, error.source().begin.column});
  }
  Index index;
  if (!Scanner(text).index(index)) {
    // toml++ accepted what the scanner could not follow: report where it stopped.
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    for (std::size_t k = 0; k < index.failed_at && k < text.size(); ++k) {
      if (text[k] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return std::unexpected(TomlParseError{"this layout cannot be edited", line, column});
  }
  TomlDocument document;
  document.text_ = std::string(text);
  return document;
}

// The key is one name, not a dotted path: `a.b` is written as `"a.b"`. It passes through
// `lossy_utf8` here and in the readers, so both look for the same name.
void edit_config_value(TomlDocument& document, std::string_view key, const TomlValue& value) {
  edit(document, [&](const DocumentEditor& editor) {
    return editor.set({}, lossy_utf8(key), value_text(value));
  });
}

// If the key names a table, its headers and entries go with it.
void remove_root_key(TomlDocument& document, std::string_view key) {
  edit(document, [&](const DocumentEditor& editor) { return editor.remove({}, lossy_utf8(key)); });
}

void set_root_string(TomlDocument& document, std::string_view key, std::string_view text) {
  edit_config_value(document, key, TomlValue(text));
}

// An existing array is replaced as a whole and written on one line, so comments inside it are
// lost.
void set_root_string_list(TomlDocument& document, std::string_view key,
                          const std::vector<std::string>& texts) {
  TomlValue::Array elements(texts.begin(), texts.end());
  edit_config_value(document, key, TomlValue(std::move(elements)));
}

// A missing key, a value of another kind and a text that cannot be indexed all give nullopt.
std::optional<std::string> root_string(const TomlDocument& document, std::string_view key) {
  const auto index = DocumentEditor::index_of(document);
  if (!index) return std::nullopt;
  const Entry* entry = index->value_entry({lossy_utf8(key)});
  if (entry == nullptr || entry->value.kind != Kind::String) return std::nullopt;
  return entry->value.text;
}

// A value that is not an array has no elements and so gives an empty list, the same as a missing
// key. Elements that are not strings are skipped, nested arrays included.
std::vector<std::string> root_string_list(const TomlDocument& document, std::string_view key) {
  std::vector<std::string> texts;
  const auto index = DocumentEditor::index_of(document);
  if (!index) return texts;
  if (const Entry* entry = index->value_entry({lossy_utf8(key)})) {
    for (const auto& element : entry->value.elements) {
      if (element.kind == Kind::String) texts.push_back(element.text);
    }
  }
  return texts;
}

void set_table_string(TomlDocument& document, std::string_view table, std::string_view key,
                      std::string_view text) {
  edit(document, [&](const DocumentEditor& editor) -> std::vector<Edit> {
    const std::string name = lossy_utf8(table);
    const auto kind = editor.index.root_kind(name);
    // A name that already holds a plain value, an inline table or an array of tables is left as it
    // is; an absent table is created by `append`.
    if (kind != Index::RootKind::Table && kind != Index::RootKind::Absent) return {};
    return editor.set({name}, lossy_utf8(key), toml_string_text(text));
  });
}

std::vector<std::pair<std::string, std::string>> table_string_pairs(const TomlDocument& document,
                                                                    std::string_view table) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::string name = lossy_utf8(table);
  const auto index = DocumentEditor::index_of(document);
  if (!index || index->root_kind(name) != Index::RootKind::Table) return pairs;
  for (const auto& entry : index->entries) {
    const Path full = index->full_path(entry);
    // Two parts mean a key directly in the table, whether written under `[table]` or as
    // `table.key`. Deeper keys and values that are not strings are left out; the pairs keep
    // document order.
    if (full.size() == 2 && full[0] == name && entry.value.kind == Kind::String) {
      pairs.emplace_back(full[1], entry.value.text);
    }
  }
  return pairs;
}

// Removing the last key leaves the `[table]` header in place.
void remove_table_key(TomlDocument& document, std::string_view table, std::string_view key) {
  edit(document, [&](const DocumentEditor& editor) -> std::vector<Edit> {
    const std::string name = lossy_utf8(table);
    if (editor.index.root_kind(name) != Index::RootKind::Table) return {};
    return editor.remove({name}, lossy_utf8(key));
  });
}

std::string document_text(const TomlDocument& document) { return document.text(); }

Error invalid_toml_error(const TomlParseError& error) {
  return Error("this is not valid TOML", {error.text()});
}

// Anything outside the ASCII bare characters is quoted, and so is the empty key, which TOML
// accepts only as `""`.
std::string toml_key_text(std::string_view key) {
  const std::string text = lossy_utf8(key);
  if (!text.empty() && std::ranges::all_of(text, is_bare_key_char)) return text;
  return toml_string_text(text);
}

// Produces a single-line basic string, so line breaks in the text come out as escapes and the
// value stays on one line.
std::string toml_string_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : lossy_utf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace drevik::config
