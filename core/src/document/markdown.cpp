/*
 * Writes a review as Markdown, appending to one string from top to bottom: decision, scope,
 * summary, then the remarks. Remarks keep the order they have in the review, and a commit heading
 * is put in whenever the commits differ from those of the remark before. Each block ends with a
 * blank line of its own, so the next one can start without looking back. Paths, ids, subjects and
 * quoted lines pass through `repo`, which keeps each on one line.
 */
#include "document/markdown.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/utf8.hpp"

namespace drevik::review {

namespace {

// Text from the repository on one line: a line feed in it cannot start a heading of its own, no
// escape sequence reaches the agent's terminal, and a character that reverses or breaks the line
// where it is read shows as the window's marker. A tab is harmless and stays a tab.
std::string repo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // The call moves `at` past the character it returns, so the loop has no step of its own.
    const char32_t c = next_code_point(text, at);
    if (c == '\t') {
      out += '\t';
    } else if (is_invisible_char(c)) {
      out += invisible_marker(c);
    } else {
      out += escape_char(c);
    }
  }
  return out;
}

// The full ids joined by commas, in their stored order: the same commits in another order make a
// different key.
std::string commit_key(const ReviewComment& comment) {
  std::string key;
  for (std::size_t i = 0; i < comment.commits.size(); ++i) {
    if (i > 0) {
      key += ',';
    }
    key += comment.commits[i].id;
  }
  return key;
}

void append_group_heading(std::string& out, const std::vector<CommitRef>& commits) {
  if (commits.empty()) {
    out += "## (no commit)\n\n";
  } else if (commits.size() == 1) {
    const auto& commit = commits.front();
    out += fmt::format("## {} `{}` — {}\n\n", repo(commit.short_id), repo(commit.id),
                       repo(commit.subject));
  } else {
    // The heading names the first and last commit of the list, as in "a1..c3 — 3 commits reviewed
    // together", and the list below it names them all.
    out +=
        fmt::format("## {}..{} — {} commits reviewed together\n\n", repo(commits.front().short_id),
                    repo(commits.back().short_id), commits.size());
    for (const auto& commit : commits) {
      out += fmt::format("- {} `{}` — {}\n", repo(commit.short_id), repo(commit.id),
                         repo(commit.subject));
    }
    out += '\n';
  }
}

// The quoted text as block-quote lines: cut at each newline, a carriage return before it
// dropped, and no line after a final newline.
void append_quote(std::string& out, std::string_view quoted) {
  // "a\r\n\nb\n" becomes "> a", "> " and "> b": the empty line in the middle keeps its marker so
  // the quote is not split, and the final newline leaves nothing to loop on. An empty quote adds
  // only the blank line after the loop.
  while (!quoted.empty()) {
    const auto end = quoted.find('\n');
    // Without a newline `end` is npos, and substr then takes all that is left.
    std::string_view line = quoted.substr(0, end);
    quoted = end == std::string_view::npos ? std::string_view() : quoted.substr(end + 1);
    // A carriage return at the end of a last line without a newline is part of the text and goes
    // on to `repo`.
    if (end != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    out += "> ";
    out += repo(line);
    out += '\n';
  }
  out += '\n';
}

void append_remark_heading(std::string& out, const ReviewComment& comment) {
  if (!comment.location) {
    out += fmt::format("### [{}] on the commit itself\n\n", comment.id);
    return;
  }
  const Location& location = *comment.location;
  if (!location.lines) {
    out += fmt::format("### [{}] {} — the file itself\n\n", comment.id, repo(location.path));
    return;
  }
  const QuotedLines& lines = *location.lines;
  // Both ends are inclusive, so equal ends are one line: 7 and 7 print "7", 7 and 9 print "7-9".
  const std::string range = lines.start == lines.end ? fmt::format("{}", lines.start)
                                                     : fmt::format("{}-{}", lines.start, lines.end);
  const bool old_side = lines.side == Side::Old;
  out += fmt::format("### [{}] {}:{}\n\n", comment.id, repo(location.path), range);
  // The numbers alone do not tell which version of the file they count in, so the side is spelled
  // out before the quote.
  out += fmt::format("`{}` line numbers, {}:\n\n", side_word(lines.side),
                     old_side ? "before the commit" : "after the commit");
  append_quote(out, lines.quoted);
}

}  // namespace

std::string review_markdown(const Review& review) {
  std::string out = fmt::format("# Review: {}\n\n", decision_word(review.decision));
  out += fmt::format("Reviewed `{}` ({}) in {}\n\n", repo(review.revset), repo(review.vcs),
                     repo(review.repo_root));
  // No line is written when the list is empty, which also keeps front() and back() off an empty
  // vector.
  if (review.commit_ids.size() == 1) {
    out += fmt::format("Covers 1 commit: `{}`\n\n", repo(review.commit_ids.front()));
  } else if (!review.commit_ids.empty()) {
    out += fmt::format("Covers {} commits: `{}` (oldest) to `{}` (newest)\n\n",
                       review.commit_ids.size(), repo(review.commit_ids.front()),
                       repo(review.commit_ids.back()));
  }
  if (review.summary) {
    out += *review.summary;
    out += "\n\n";
  }
  if (review.comments.empty()) {
    out += "No line comments.\n";
    return out;
  }
  // Counted before any remark is written, because the notice stands above them all and is left out
  // when the count is zero.
  const auto sent =
      std::count_if(review.comments.begin(), review.comments.end(),
                    [](const ReviewComment& comment) { return comment.first_sent.has_value(); });
  if (sent > 0) {
    out += fmt::format(
        "{} of {} remark(s) were already sent in an earlier review and are marked below; the "
        "reviewer saw them come back and let them stand.\n\n",
        sent, review.comments.size());
  }
  std::string previous_key;
  for (const auto& comment : review.comments) {
    std::string key = commit_key(comment);
    // Only the previous remark is compared, so remarks on the same commits share a heading just
    // when they are neighbours: keys A, A, B, A print three headings.
    if (key != previous_key) {
      append_group_heading(out, comment.commits);
      previous_key = std::move(key);
    }
    append_remark_heading(out, comment);
    if (comment.first_sent) {
      out += fmt::format("*Already sent on {}; still standing.*\n\n", *comment.first_sent);
    }
    out += comment.body;
    out += "\n\n";
  }
  return out;
}

}  // namespace drevik::review
