#include "progress/writes.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "remarks/remarks.hpp"

namespace drevik::progress {
namespace {

std::optional<std::string> error_of(const Result<void>& done) {
  if (done) {
    return std::nullopt;
  }
  return done.error().one_line();
}

// What matches two stored remarks across reviews: everything but the ident (two reviews at once
// number their remarks alike) and the sent stamp.
bool same_content(const model::NoteRow& a, const model::NoteRow& b) {
  return std::tie(a.path, a.side, a.start, a.finish, a.quoted, a.body) ==
         std::tie(b.path, b.side, b.start, b.finish, b.quoted, b.body);
}

bool holds(std::span<const model::NoteRow> rows, const model::NoteRow& row) {
  return std::ranges::any_of(rows, [&](const model::NoteRow& r) { return same_content(r, row); });
}

bool holds_as_is(std::span<const model::NoteRow> rows, const model::NoteRow& row) {
  return std::ranges::any_of(
      rows, [&](const model::NoteRow& r) { return r.ident == row.ident && same_content(r, row); });
}

std::uint64_t number_of(std::string_view ident) {
  return remarks::remark_number(ident).value_or(0);
}

bool same_place(const model::DraftRow& a, const model::DraftRow& b) {
  return std::tie(a.scope, a.kind, a.path, a.start, a.finish, a.ident) ==
         std::tie(b.scope, b.kind, b.path, b.start, b.finish, b.ident);
}

// The part of `base` that `text` changed, as [first, base_end) of base and [first, text_end) of
// text: what lies outside is the same in both.
struct Edit {
  std::size_t first = 0;
  std::size_t base_end = 0;
  std::size_t text_end = 0;
};

Edit edit_of(std::string_view base, std::string_view text) {
  std::size_t first = 0;
  while (first < base.size() && first < text.size() && base[first] == text[first]) {
    ++first;
  }
  std::size_t tail = 0;
  while (tail < base.size() - first && tail < text.size() - first &&
         base[base.size() - 1 - tail] == text[text.size() - 1 - tail]) {
    ++tail;
  }
  return {first, base.size() - tail, text.size() - tail};
}

// Both edits in one text, when the first ends before the second starts (two insertions at one
// point have no order, so they do not merge).
std::optional<std::string> both_edits(std::string_view base, std::string_view one, Edit a,
                                      std::string_view two, Edit b) {
  if (a.base_end > b.first ||
      (a.first == a.base_end && b.first == b.base_end && a.first == b.first)) {
    return std::nullopt;
  }
  std::string text(base.substr(0, a.first));
  text += one.substr(a.first, a.text_end - a.first);
  text += base.substr(a.base_end, b.first - a.base_end);
  text += two.substr(b.first, b.text_end - b.first);
  text += base.substr(b.base_end);
  return text;
}

}  // namespace

std::string merge_kept_text(std::string_view base, std::string_view theirs, std::string_view mine) {
  if (theirs == base || theirs.empty() || theirs == mine) {
    return std::string(mine);
  }
  if (mine == base) {
    return std::string(theirs);
  }
  if (!base.empty()) {
    // Text put before all of it (as a merge puts the other's): the other edit follows it.
    if (theirs.ends_with(base)) {
      return std::string(theirs.substr(0, theirs.size() - base.size())) + std::string(mine);
    }
    if (mine.ends_with(base)) {
      return std::string(mine.substr(0, mine.size() - base.size())) + std::string(theirs);
    }
    const Edit ours = edit_of(base, mine);
    const Edit other = edit_of(base, theirs);
    if (auto text = both_edits(base, mine, ours, theirs, other)) {
      return *text;
    }
    if (auto text = both_edits(base, theirs, other, mine, ours)) {
      return *text;
    }
  }
  return fmt::format("{}\n\n{}", theirs, mine);
}

namespace {}  // namespace

std::optional<StoreAnswer> StoreCarrier::carry_out(StoreWrite write) {
  return std::visit(
      [&](auto& asked) -> std::optional<StoreAnswer> {
        using W = std::decay_t<decltype(asked)>;
        if constexpr (std::is_same_v<W, write::Marks>) {
          return written::Marks{error_of(store_->set_marks(asked.changes, asked.repo))};
        } else if constexpr (std::is_same_v<W, write::Touch>) {
          // Only keeps marks in use from being pruned; a failure loses nothing of the review.
          (void)store_->touch_marks(asked.keys);
          return std::nullopt;
        } else if constexpr (std::is_same_v<W, write::Scope>) {
          return write_scope(std::move(asked));
        } else if constexpr (std::is_same_v<W, write::Draft>) {
          return write_draft(std::move(asked));
        } else if constexpr (std::is_same_v<W, write::ClearDrafts>) {
          return written::ClearDrafts{error_of(store_->clear_drafts(asked.scopes))};
        } else {
          auto error = error_of(store_->save_origin(asked.origin));
          return written::Origin{std::move(asked.origin.scope), std::move(error)};
        }
      },
      static_cast<StoreWrite::variant&>(write));
}

StoreAnswer StoreCarrier::write_draft(write::Draft asked) {
  written::Draft answer{.row = asked.row};
  if (!asked.read) {
    answer.error = error_of(store_->save_draft(asked.row, asked.repo));
    return answer;
  }
  const auto wrote =
      std::ranges::find_if(wrote_, [&](const Wrote& w) { return same_place(w.row, asked.row); });
  model::DraftRow put = asked.row;
  std::string expected = *asked.read;
  // A few tries: another review may write again between the look and the next write.
  for (int attempt = 0; attempt < 4; ++attempt) {
    Result<std::optional<std::string>> held = store_->save_draft_over(put, asked.repo, expected);
    if (!held) {
      answer.error = held.error().one_line();
      return answer;
    }
    if (!*held) {
      if (put.body != asked.row.body) {
        answer.now = put.body;
      }
      const bool merged = put.body != asked.row.body;
      if (wrote != wrote_.end()) {
        *wrote = {std::move(put), merged};
      } else {
        wrote_.push_back({std::move(put), merged});
      }
      return answer;
    }
    std::string theirs = std::move(**held);
    expected = theirs;
    // Nothing there (a sent review cleared it), or this review's own plain write: no one else's.
    const bool own = wrote != wrote_.end() && wrote->row.body == theirs;
    if (theirs.empty() || (own && !wrote->merged)) {
      put.body = asked.row.body;
      continue;
    }
    // A merge this review wrote, which the text asked for was typed before it heard of: the
    // text is merged into it again, without a word.
    if (!own) {
      answer.theirs = theirs;
    }
    if (asked.row.kind == "decision") {
      put.body = asked.row.body;
    } else if (asked.row.body.empty()) {
      answer.now = std::move(theirs);
      return answer;
    } else {
      put.body = merge_kept_text(*asked.read, theirs, asked.row.body);
    }
  }
  answer.error = "another window keeps writing the same place";
  return answer;
}

StoreAnswer StoreCarrier::write_scope(write::Scope scope) {
  written::Scope answer{.key = scope.key};
  for (model::NoteRow& row : scope.rows) {
    for (const auto& [was, now] : renamed_) {
      if (row.ident == was.ident && same_content(row, was)) {
        row.ident = now;
      }
    }
  }
  Result<model::StoredNotes> current = store_->read_scope_notes(scope.key);
  if (!current) {
    answer.error = current.error().one_line();
    return answer;
  }
  if (!current->unread.empty()) {
    answer.unreadable = current->unread.front().reason;
    return answer;
  }
  for (const model::NoteRow& row : current->rows) {
    if (!holds(scope.known, row) && !holds(scope.rows, row)) {
      answer.taken_in.push_back(row);
    }
  }
  // The idents the store holds for remarks that are not this review's rows of the scope. A store
  // that cannot be read now leaves the numbers known already.
  std::set<std::string, std::less<>> taken;
  std::uint64_t highest = scope.floor;
  if (Result<model::StoredNotes> all = store_->read_notes()) {
    for (const model::NoteRow& row : all->rows) {
      highest = std::max(highest, number_of(row.ident));
      if (row.scope != scope.key) {
        taken.insert(row.ident);
      }
    }
    for (const model::UnreadNote& unread : all->unread) {
      highest = std::max(highest, number_of(unread.ident));
      taken.insert(unread.ident);
    }
  }
  for (const model::NoteRow& row : answer.taken_in) {
    taken.insert(row.ident);
  }
  for (const model::NoteRow& row : scope.rows) {
    highest = std::max(highest, number_of(row.ident));
  }
  for (model::NoteRow& row : scope.rows) {
    if (holds_as_is(scope.known, row) || !taken.contains(row.ident)) {
      continue;
    }
    std::string fresh = fmt::format("c{}", ++highest);
    renamed_.emplace_back(row, fresh);
    answer.renamed.emplace_back(row.ident, fresh);
    row.ident = std::move(fresh);
  }
  std::vector<model::NoteRow> rows = std::move(scope.rows);
  rows.insert(rows.end(), answer.taken_in.begin(), answer.taken_in.end());
  if (Result<void> saved = store_->save_scope_notes(scope.key, scope.repo, rows); !saved) {
    answer.error = saved.error().one_line();
    return answer;
  }
  answer.rows = std::move(rows);
  answer.highest = highest;
  return answer;
}

}  // namespace drevik::progress
