#pragma once

// The records a review holds while it is written: the line selection, the remark being written,
// the filed remarks and the find bar. The submitted review itself is core's (review/review.hpp).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/review.hpp"

namespace drevik::records {

using review::CommitRef;
using review::Location;
using review::QuotedLines;
using review::Side;

/// A line of one side of a file.
struct SideLine {
  Side side = Side::New;
  std::uint32_t line = 0;

  friend auto operator<=>(const SideLine&, const SideLine&) = default;
};

/// The picked run of diff lines.
struct Selection {
  /// In the order picked: start may exceed end.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  /// None: nothing is selected.
  std::optional<Side> side;
  /// An open run (started by `select`) follows the cursor; a click or a comment makes a closed one.
  bool closed = true;

  friend bool operator==(const Selection&, const Selection&) = default;
};

/// What a draft is about; the two line scopes are the lines' side.
enum class DraftScope : std::uint8_t { OldLines, NewLines, WholeFile, WholeCommits };

/// The remark being written.
struct Draft {
  /// The editor's text as typed.
  std::string text;
  /// The remark being edited; none for a new remark.
  std::optional<std::string> edited_ident;
  /// In the order picked; used by the line scopes only.
  std::uint32_t anchor_start = 0;
  std::uint32_t anchor_end = 0;
  DraftScope scope = DraftScope::WholeCommits;

  friend bool operator==(const Draft&, const Draft&) = default;
};

/// A filed remark.
struct Remark {
  /// "c" and a decimal number, unique in the review.
  std::string ident;
  /// The commits of the run it was written on, first to last.
  std::vector<CommitRef> commits;
  /// None: the commits as a whole. Lines have start <= end.
  std::optional<Location> location;
  /// Trimmed of white space at both ends.
  std::string body;
  /// The stamp of its first sending, as stored; none for a new remark and after an edit.
  std::optional<std::string> sent;
  /// Written on an earlier version of the range's commits and not placed on their new version:
  /// the scope key it stays stored under. Its commits are those it was written on.
  std::optional<std::string> earlier_scope;

  friend bool operator==(const Remark&, const Remark&) = default;
};

/// A line of the shown diff: the `DiffRow` position and the side.
struct RowLine {
  std::size_t row = 0;
  Side side = Side::New;

  friend auto operator<=>(const RowLine&, const RowLine&) = default;
};

/// A match as byte offsets [start, end) into a side's text.
struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

/// The find bar of the diff panel.
struct SearchState {
  /// As typed; kept when the bar closes.
  std::string text;
  /// Why the text did not compile.
  std::optional<std::string> error;
  /// The matches of each line that has at least one, leftmost first.
  std::map<RowLine, std::vector<ByteSpan>> matches;
  /// Raised at every recompile.
  std::uint64_t generation = 0;
  bool open = false;
  /// The ".*" toggle: off searches for the text literally.
  bool expression = false;
  /// The "Aa" toggle: off matches letters whatever their case.
  bool match_case = false;

  friend bool operator==(const SearchState&, const SearchState&) = default;
};

/// "old line 5" when first equals last, else "new lines 9–12" (smaller first).
[[nodiscard]] std::string lines_text(Side side, std::uint32_t first, std::uint32_t last);

}  // namespace drevik::records
