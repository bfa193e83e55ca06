// Regular expressions (RE2, linear time) with named captures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace re2 {
class RE2;
}

namespace drevik::regex {

/// How a pattern is compiled.
struct Options {
  /// Letters match either case.
  bool case_insensitive = false;
  /// A bound on the compiled program's memory in bytes; none keeps the engine's default.
  std::optional<std::int64_t> max_mem;
};

/// The message of a compile error for a pattern whose program would exceed `Options::max_mem`,
/// and no other.
inline constexpr std::string_view too_large_message = "pattern too large - compile failed";

/// The named groups that took part in a match, by name, each with the text it matched.
using Captures = std::map<std::string, std::string>;

/// Where a match lies in the searched text, in bytes, end exclusive.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const Span&, const Span&) = default;
};

/// One match: its span and the named groups that took part in it, with where each lies.
struct Match {
  Span span;
  Captures captures;
  std::map<std::string, Span> capture_spans;
};

/// A match's span and its named groups' spans, in the order of `Regex::group_names`.
struct GroupSpans {
  Span span;
  std::vector<std::optional<Span>> groups;
};

/// A compiled regular expression (linear time); copies share the compiled program, and one
/// regex may be used from several threads at once.
class Regex {
 public:
  /// Compiles a pattern after `rewrite_named_groups`; a fault is an error whose message is the
  /// engine's own description, `too_large_message` exactly when the program is over `max_mem`.
  [[nodiscard]] static Result<Regex> compile(std::string_view pattern, const Options& options = {});

  /// The pattern as it was given, before rewriting.
  [[nodiscard]] const std::string& pattern() const { return pattern_; }

  /// The first match anywhere in the text, with its named groups.
  [[nodiscard]] std::optional<Match> find(std::string_view text) const;

  /// The match that starts at the beginning of the text, if there is one.
  [[nodiscard]] std::optional<Match> match_start(std::string_view text) const;

  /// Whether the pattern matches anywhere in the text.
  [[nodiscard]] bool is_match(std::string_view text) const;

  /// Where the match that `match_start` finds ends, without reading its groups (much faster).
  [[nodiscard]] std::optional<std::size_t> match_start_end(std::string_view text) const;

  /// The names of the pattern's named groups, in name order: the order of
  /// `GroupSpans::groups`.
  [[nodiscard]] const std::vector<std::string>& group_names() const { return *names_; }

  /// `find`, or with `anchored` `match_start`, giving each named group's span (none for a group
  /// that took no part) in `group_names` order rather than copies of their texts.
  [[nodiscard]] bool match_groups(std::string_view text, bool anchored, GroupSpans& out) const;

  /// The spans of the successive matches that do not overlap, in order; an empty match
  /// moves the search on by one character, and one right at the end of the previous match is
  /// left out.
  [[nodiscard]] std::vector<Span> find_all(std::string_view text) const;

 private:
  [[nodiscard]] std::optional<Match> search(std::string_view text, bool anchored) const;

  std::string pattern_;
  std::shared_ptr<const re2::RE2> compiled_;
  // The named groups in name order, and the capture index of each.
  std::shared_ptr<const std::vector<std::string>> names_;
  std::shared_ptr<const std::vector<int>> indexes_;
};

/// The pattern with each "(?<name>" written as "(?P<name>", except inside a character class,
/// after a backslash, or inside \Q...\E.
[[nodiscard]] std::string rewrite_named_groups(std::string_view pattern);

/// A pattern that matches the text literally.
[[nodiscard]] std::string escape(std::string_view literal);

}  // namespace drevik::regex
