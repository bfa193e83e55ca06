/*
 * Turns a caller's pattern into an RE2 program and reports matches as byte offsets into the
 * searched text. Compiling first rewrites the named-group syntax, then records the named groups as
 * two parallel lists, names and capture numbers, that later calls index together. The searches
 * that need groups all go through `match_groups`; the others ask RE2 for the whole match at most,
 * which spares it locating the groups. Offsets come from subtracting the text's own pointer from
 * the pieces RE2 returns.
 */
#include "regex/regex.hpp"

#include <array>

#include <re2/re2.h>

namespace drevik::regex {
namespace {

// Tested on the byte after "(?<", this keeps the lookbehind forms "(?<=" and "(?<!" from being
// taken for named groups; they reach RE2 unchanged and are refused there.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The length of the UTF-8 character that starts with this byte (1 for a stray byte).
std::size_t char_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) {
    return 4;
  }
  // Bytes from 0xF8 up also land here and count as 1, as do the continuation bytes 0x80 to 0xBF at
  // the end.
  if (lead >= 0xE0) {
    return lead < 0xF0 ? 3 : 1;
  }
  if (lead >= 0xC0) {
    return 2;
  }
  return 1;
}

}  // namespace

// One pass from left to right, with `in_class` as the only state carried between characters. For
// example, "(?<y>a)[(?<b>]" becomes "(?P<y>a)[(?<b>]": the second "(?<" is only members of a
// class.
std::string rewrite_named_groups(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 8);
  bool in_class = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
        // Everything up to \E (or the end) is literal.
        const std::size_t end = pattern.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? pattern.size() : end + 2;
        out.append(pattern.substr(i, stop - i));
        i = stop;
        continue;
      }
      // The backslash and the byte after it are copied as a pair, so an escaped bracket or
      // parenthesis never opens or closes anything. A lone backslash at the end is copied by
      // itself, and `i` then passes the size, which ends the loop.
      out.append(pattern.substr(i, std::min<std::size_t>(2, pattern.size() - i)));
      i += 2;
      continue;
    }
    if (in_class) {
      if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
        // A named class such as [:alpha:] holds a ']' of its own.
        const std::size_t end = pattern.find(":]", i + 2);
        // Without a closing ":]" the '[' is an ordinary member and falls through to the plain copy
        // below.
        if (end != std::string_view::npos) {
          out.append(pattern.substr(i, end + 2 - i));
          i = end + 2;
          continue;
        }
      }
      if (c == ']') {
        in_class = false;
      }
      out += c;
      ++i;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out += c;
      ++i;
      // A ']' first in the class (after an optional '^') is a literal member.
      if (i < pattern.size() && pattern[i] == '^') {
        out += '^';
        ++i;
      }
      // In "[]a]" the class ends at the second ']'; taking the first as the end would let a later
      // "(?<" inside the class be rewritten.
      if (i < pattern.size() && pattern[i] == ']') {
        out += ']';
        ++i;
      }
      continue;
    }
    if (c == '(' && pattern.substr(i, 3) == "(?<" && i + 3 < pattern.size() &&
        is_name_start(pattern[i + 3])) {
      out += "(?P<";
      // Only the opening is consumed; the name and the '>' are copied by the following rounds.
      i += 3;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::string escape(std::string_view literal) {
  return RE2::QuoteMeta(re2::StringPiece(literal.data(), literal.size()));
}

Result<Regex> Regex::compile(std::string_view pattern, const Options& options) {
  RE2::Options settings;
  settings.set_log_errors(false);
  settings.set_case_sensitive(!options.case_insensitive);
  if (options.max_mem) {
    settings.set_max_mem(*options.max_mem);
  }
  const std::string rewritten = rewrite_named_groups(pattern);
  auto compiled = std::make_shared<const RE2>(rewritten, settings);
  if (!compiled->ok()) {
    if (compiled->error_code() == RE2::ErrorPatternTooLarge) {
      return fail(Error(std::string(too_large_message)));
    }
    return fail(Error(compiled->error()));
  }
  std::vector<std::string> names;
  std::vector<int> indexes;
  // The map is ordered by name, not by position: "(?<b>x)(?<a>y)" gives the names a, b and the
  // indexes 2, 1. Both lists must keep this shared order.
  for (const auto& [name, index] : compiled->NamedCapturingGroups()) {
    names.push_back(name);
    indexes.push_back(index);
  }
  Regex regex;
  regex.pattern_ = std::string(pattern);
  regex.compiled_ = std::move(compiled);
  regex.names_ = std::make_shared<const std::vector<std::string>>(std::move(names));
  regex.indexes_ = std::make_shared<const std::vector<int>>(std::move(indexes));
  return regex;
}

std::optional<Match> Regex::find(std::string_view text) const { return search(text, false); }

std::optional<Match> Regex::match_start(std::string_view text) const { return search(text, true); }

std::optional<Match> Regex::search(std::string_view text, bool anchored) const {
  GroupSpans spans;
  if (!match_groups(text, anchored, spans)) {
    return std::nullopt;
  }
  Match match;
  match.span = spans.span;
  for (std::size_t g = 0; g < spans.groups.size(); ++g) {
    // A group that took no part is absent from both maps, while one that matched nothing is
    // present with an empty string.
    if (const auto& span = spans.groups[g]) {
      const std::string& name = (*names_)[g];
      match.captures.emplace(name, std::string(text.substr(span->start, span->end - span->start)));
      match.capture_spans.emplace(name, *span);
    }
  }
  return match;
}

bool Regex::match_groups(std::string_view text, bool anchored, GroupSpans& out) const {
  if (text.data() == nullptr) {
    text = std::string_view("", 0);  // a null piece would read as a group that did not take part
  }
  const RE2& re = *compiled_;
  const int groups = re.NumberOfCapturingGroups();
  // Most patterns have few groups: their pieces stay on the stack.
  std::array<re2::StringPiece, 24> few;
  std::vector<re2::StringPiece> many;
  re2::StringPiece* pieces = few.data();
  // Piece 0 is the whole match, so 23 groups fill the 24 stack slots and a 24th group moves the
  // pieces to the heap.
  if (static_cast<std::size_t>(groups) + 1 > few.size()) {
    many.resize(static_cast<std::size_t>(groups) + 1);
    pieces = many.data();
  }
  const re2::StringPiece whole(text.data(), text.size());
  // On failure this returns before `out` is written, so it keeps whatever it held.
  if (!re.Match(whole, 0, whole.size(), anchored ? RE2::ANCHOR_START : RE2::UNANCHORED, pieces,
                groups + 1)) {
    return false;
  }
  auto span_of = [&](const re2::StringPiece& piece) {
    const auto start = static_cast<std::size_t>(piece.data() - text.data());
    return Span{start, start + piece.size()};
  };
  out.span = span_of(pieces[0]);
  // Resets every entry, so a `GroupSpans` reused from an earlier match carries no old spans over.
  out.groups.assign(indexes_->size(), std::nullopt);
  for (std::size_t g = 0; g < indexes_->size(); ++g) {
    const re2::StringPiece& piece = pieces[static_cast<std::size_t>((*indexes_)[g])];
    // A group that did not take part has no data at all; an empty match has an empty piece.
    if (piece.data() != nullptr) {
      out.groups[g] = span_of(piece);
    }
  }
  return true;
}

std::optional<std::size_t> Regex::match_start_end(std::string_view text) const {
  if (text.data() == nullptr) {
    text = std::string_view("", 0);
  }
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece found;
  if (!compiled_->Match(whole, 0, whole.size(), RE2::ANCHOR_START, &found, 1)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found.data() - text.data()) + found.size();
}

bool Regex::is_match(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *compiled_);
}

// For "a*" on "baac" the result is {0,0}, {1,3}, {4,4}: the empty match at 3 touches the end of
// the previous one and is dropped.
std::vector<Span> Regex::find_all(std::string_view text) const {
  std::vector<Span> spans;
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece found;
  std::size_t at = 0;
  while (at <= text.size()) {
    // The whole text is passed with a start offset, not a shortened view, so "^" does not match
    // anew at `at` and "\b" still sees the byte before it.
    if (!compiled_->Match(whole, at, whole.size(), RE2::UNANCHORED, &found, 1)) {
      break;
    }
    const auto start = static_cast<std::size_t>(found.data() - text.data());
    const std::size_t end = start + found.size();
    // An empty match right where the previous match ended is not a match of its own.
    if (end > start || spans.empty() || spans.back().end != start) {
      spans.push_back({start, end});
    }
    if (end > start) {
      at = end;
    } else if (end < text.size()) {
      // An empty match would be found again at the same place, so the search steps over one whole
      // character: 2 bytes for a lead byte of 0xC3, which avoids starting inside it.
      at = end + char_length(static_cast<unsigned char>(text[end]));
    } else {
      break;
    }
  }
  return spans;
}

}  // namespace drevik::regex
