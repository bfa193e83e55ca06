#pragma once

// Where the drafts kept aside stand: the place of a draft in the review, the drafts other than
// the open one, and how they are named and marked for the person.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "records/records.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Whether a draft of that scope is about lines of one side.
[[nodiscard]] inline bool is_line_scope(records::DraftScope scope) {
  return scope == records::DraftScope::OldLines || scope == records::DraftScope::NewLines;
}

/// Where a draft stands in the review as it is now: its run, its file and its lines; none for a
/// draft about a file while no file is picked. The text is left empty.
[[nodiscard]] std::optional<KeptDraft> place_of(const ReviewState& state,
                                                const records::Draft& draft);

/// Whether two kept drafts stand at one place (their texts aside).
[[nodiscard]] bool same_place(const KeptDraft& a, const KeptDraft& b);

/// The kept drafts other than the open one, oldest first: what a submit would leave unfiled.
[[nodiscard]] std::vector<const KeptDraft*> drafts_aside(const ReviewState& state);

/// A kept draft's place in words: "mod0.py · new line 25", "the commits of abc1234".
[[nodiscard]] std::string kept_place_text(const ReviewState& state, const KeptDraft& draft);

/// The places of the drafts aside, shortest first: the path once for a run of drafts on one file
/// ("mod0.py new line 25, new line 28, util.py the file").
[[nodiscard]] std::string kept_places_list(const ReviewState& state,
                                           const std::vector<const KeptDraft*>& drafts);

/// The lines of the shown diff that hold a draft kept aside, on this run.
[[nodiscard]] std::vector<records::SideLine> kept_draft_lines(const ReviewState& state);

/// Per listed file: what of the drafts kept aside stands on it under this run, in words
/// ("draft kept: new line 25"); empty where none does, and an empty list when the files are not
/// listed.
[[nodiscard]] std::vector<std::string> file_kept_drafts(const ReviewState& state);

}  // namespace drevik::review
