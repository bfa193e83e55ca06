/*
 * Turns an open draft into the place it is kept at, compares places, and describes kept drafts as
 * text, line marks and notes per file. place_of and same_place together tell which kept draft is
 * the open one; drafts_aside leaves that one out, and the line marks and file notes start from its
 * result. Nothing here changes the state. The pointers drafts_aside returns lead into
 * state.kept.drafts, so they hold only until that vector changes.
 */
#include "review/kept_places.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.hpp"
#include "review/access.hpp"

namespace drevik::review {
namespace {

using records::DraftScope;
using records::Side;

// Every scope but OldLines gives New, so callers check for a line scope first.
Side side_of(DraftScope scope) { return scope == DraftScope::OldLines ? Side::Old : Side::New; }

bool on_this_run(const ReviewState& state, const KeptDraft& draft) {
  return draft.run.first == state.run_first && draft.run.last == state.run_last;
}

// The draft's place without its file: "new line 25", "the file", "the commits".
std::string spot_text(const KeptDraft& draft) {
  switch (draft.scope) {
    case DraftScope::OldLines:
    case DraftScope::NewLines:
      return records::lines_text(side_of(draft.scope), draft.start, draft.end);
    case DraftScope::WholeFile:
      return "the file";
    case DraftScope::WholeCommits:
      return draft.run.first == draft.run.last ? "the commit" : "the commits";
  }
  return {};
}

// " of abc1234" for a draft kept on another run than the selected one.
std::string run_suffix(const ReviewState& state, const KeptDraft& draft) {
  const auto commits = loaded_commits(state);
  // A run is a pair of positions in the loaded commits; one that reaches past the list gets no
  // suffix, as its ids cannot be looked up.
  if (on_this_run(state, draft) || draft.run.last >= commits.size()) {
    return {};
  }
  return draft.run.first == draft.run.last
             ? fmt::format(" of {}", commits[draft.run.first].short_id)
             : fmt::format(" of {}–{}", commits[draft.run.first].short_id,
                           commits[draft.run.last].short_id);
}

}  // namespace

std::optional<KeptDraft> place_of(const ReviewState& state, const records::Draft& draft) {
  KeptDraft place{.run = {state.run_first, state.run_last},
                  .scope = draft.scope,
                  .edited_ident = draft.edited_ident};
  if (draft.scope == DraftScope::WholeCommits) {
    return place;
  }
  // A line draft takes its path from the ready diff; without one, and for a whole file, the picked
  // file gives it. With neither, the draft has no place.
  if (const model::FileDiff* diff = ready_diff(state);
      diff != nullptr && is_line_scope(draft.scope)) {
    place.path = diff->path;
  } else if (const model::FileChange* file = picked_file(state)) {
    place.path = file->path;
  } else {
    return std::nullopt;
  }
  // The anchors may stand in either order: 9 and 4 give start 4 and end 9.
  if (is_line_scope(draft.scope)) {
    place.start = std::min(draft.anchor_start, draft.anchor_end);
    place.end = std::max(draft.anchor_start, draft.anchor_end);
  }
  return place;
}

// The text takes no part, so a place still matches while its draft is typed; the edited ident
// does, so editing a remark and writing a new one on the same lines are two places.
bool same_place(const KeptDraft& a, const KeptDraft& b) {
  return std::tie(a.run, a.path, a.scope, a.start, a.end, a.edited_ident) ==
         std::tie(b.run, b.path, b.scope, b.start, b.end, b.edited_ident);
}

std::vector<const KeptDraft*> drafts_aside(const ReviewState& state) {
  const auto open = state.draft ? place_of(state, *state.draft) : std::nullopt;
  std::vector<const KeptDraft*> aside;
  for (const KeptDraft& draft : state.kept.drafts) {
    if ((!open || !same_place(draft, *open)) && !trim_white_space(draft.text).empty()) {
      aside.push_back(&draft);
    }
  }
  return aside;
}

std::string kept_place_text(const ReviewState& state, const KeptDraft& draft) {
  std::string where;
  switch (draft.scope) {
    case DraftScope::OldLines:
    case DraftScope::NewLines:
      where = fmt::format("{} · {}", draft.path.value_or(std::string()), spot_text(draft));
      break;
    case DraftScope::WholeFile:
      where = draft.path.value_or(std::string("a file"));
      break;
    case DraftScope::WholeCommits:
      where = spot_text(draft);
      break;
  }
  if (draft.edited_ident) {
    where = fmt::format("{} ({})", where, *draft.edited_ident);
  }
  return where + run_suffix(state, draft);
}

std::string kept_places_list(const ReviewState& state,
                             const std::vector<const KeptDraft*>& drafts) {
  std::vector<std::string> places;
  const std::optional<std::string>* last_path = nullptr;
  const progress::Span* last_run = nullptr;
  for (const KeptDraft* draft : drafts) {
    std::string place = spot_text(*draft);
    if (draft->edited_ident) {
      place = fmt::format("{} ({})", place, *draft->edited_ident);
    }
    // Only neighbours are compared: drafts on a.cpp, a.cpp, b.cpp, a.cpp of one run name a.cpp
    // twice, at the first and the last.
    const bool same_file = last_path != nullptr && *last_path == draft->path &&
                           last_run != nullptr && *last_run == draft->run;
    if (draft->path && !same_file) {
      place = fmt::format("{} {}", *draft->path, place);
    }
    places.push_back(place + (same_file ? std::string() : run_suffix(state, *draft)));
    last_path = &draft->path;
    last_run = &draft->run;
  }
  return fmt::format("{}", fmt::join(places, ", "));
}

std::vector<records::SideLine> kept_draft_lines(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  std::vector<records::SideLine> lines;
  if (diff == nullptr) {
    return lines;
  }
  for (const KeptDraft* draft : drafts_aside(state)) {
    if (!is_line_scope(draft->scope) || draft->path != diff->path || !on_this_run(state, *draft) ||
        draft->start == 0) {
      continue;
    }
    // A run of lines is marked on its first and last line; the lines between carry no mark.
    lines.push_back({side_of(draft->scope), draft->start});
    if (draft->end != draft->start) {
      lines.push_back({side_of(draft->scope), draft->end});
    }
  }
  std::ranges::sort(lines);
  const auto [from, to] = std::ranges::unique(lines);
  lines.erase(from, to);
  return lines;
}

std::vector<std::string> file_kept_drafts(const ReviewState& state) {
  const auto* files = listed_files(state);
  std::vector<std::string> shown;
  if (files == nullptr) {
    return shown;
  }
  // One entry for each listed file in the same order, left empty where no draft is kept, so an
  // index fits both lists.
  shown.resize(files->size());
  const auto aside = drafts_aside(state);
  for (std::size_t i = 0; i < files->size(); ++i) {
    std::vector<std::string> spots;
    for (const KeptDraft* draft : aside) {
      if (draft->path == (*files)[i].path && on_this_run(state, *draft)) {
        spots.push_back(spot_text(*draft));
      }
    }
    if (!spots.empty()) {
      shown[i] = fmt::format("{}: {}", spots.size() == 1 ? "draft kept" : "drafts kept",
                             fmt::join(spots, ", "));
    }
  }
  return shown;
}

}  // namespace drevik::review
