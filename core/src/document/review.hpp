// The records of a submitted review: decision, summary and remarks with where they were written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drevik::review {

/// What a remark remembers of a commit it was written on.
struct CommitRef {
  std::string id;
  std::string short_id;
  std::string subject;

  friend bool operator==(const CommitRef&, const CommitRef&) = default;
};

/// The side of a diff a remark's lines stand on: before or after the commit.
enum class Side { Old, New };

/// The reviewer's decision; a review starts as `Comment`.
enum class Decision { Approve, RequestChanges, Comment };

/// Lines a remark quotes: counted from 1, both ends inclusive, and their text joined by newlines.
struct QuotedLines {
  Side side = Side::New;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string quoted;

  friend bool operator==(const QuotedLines&, const QuotedLines&) = default;
};

/// Where a remark stands: a file, and lines of it unless the remark is on the whole file.
struct Location {
  std::string path;
  std::optional<QuotedLines> lines;

  friend bool operator==(const Location&, const Location&) = default;
};

/// One remark of a submitted review.
struct ReviewComment {
  std::string id;
  std::vector<CommitRef> commits;
  /// None for a remark on the commits themselves.
  std::optional<Location> location;
  std::string body;
  /// The stamp of this remark's first sending in an earlier review, as stored.
  std::optional<std::string> first_sent;

  friend bool operator==(const ReviewComment&, const ReviewComment&) = default;
};

/// A submitted review.
struct Review {
  Decision decision = Decision::Comment;
  /// The trimmed summary; none when nothing was left.
  std::optional<std::string> summary;
  /// The profile that resolved the revset.
  std::string vcs;
  /// The revset that resolved.
  std::string revset;
  /// The full ids of the commits the window showed for it, oldest first: what the review covers,
  /// whatever the revset selects later.
  std::vector<std::string> commit_ids;
  /// The repository root as display text.
  std::string repo_root;
  std::vector<ReviewComment> comments;

  friend bool operator==(const Review&, const Review&) = default;
};

/// "approve", "request_changes" or "comment".
[[nodiscard]] std::string_view decision_word(Decision decision);

/// "old" or "new".
[[nodiscard]] std::string_view side_word(Side side);

}  // namespace drevik::review
