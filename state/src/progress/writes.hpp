#pragma once

// The writes a review asks of the progress store, as plain values, and their answers. The review
// model only makes them; the window carries them out off its own thread, in the order asked, and
// hands each answer back to the model.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/progress_store.hpp"

namespace drevik::progress {

namespace write {
/// Set and clear read marks, all or nothing.
struct Marks {
  std::vector<model::MarkChange> changes;
  std::string repo;
  friend bool operator==(const Marks&, const Marks&) = default;
};
/// Keep marks still in use from being pruned. Nothing comes back.
struct Touch {
  std::vector<std::string> keys;
  friend bool operator==(const Touch&, const Touch&) = default;
};
/// Replace the stored remarks of a scope with `rows`, keeping the rows another review stored
/// there meanwhile: those like none of `known` (what this review stored or asked to store) and
/// none of `rows`. A row of `rows` not among `known` whose ident the store holds for another
/// remark gets a fresh ident, above `floor` and every stored number.
struct Scope {
  std::string key;
  std::string repo;
  std::vector<model::NoteRow> rows;
  std::vector<model::NoteRow> known;
  std::uint64_t floor = 0;
  friend bool operator==(const Scope&, const Scope&) = default;
};
/// Keep a draft, the summary or the decision at its place; an empty body removes it. With `read`,
/// the body this review last read or asked for at the place: when another review wrote there
/// since, its text is not lost (see `written::Draft`).
struct Draft {
  model::DraftRow row;
  std::string repo;
  std::optional<std::string> read;
  friend bool operator==(const Draft&, const Draft&) = default;
};
/// Remove every kept text of those scopes: their review was sent.
struct ClearDrafts {
  std::vector<std::string> scopes;
  friend bool operator==(const ClearDrafts&, const ClearDrafts&) = default;
};
/// Keep what a scope stands for: its commits and the range, so its rows are found again once
/// the commits were rewritten.
struct Origin {
  model::ScopeOrigin origin;

  friend bool operator==(const Origin&, const Origin&) = default;
};

}  // namespace write

/// One write of the progress store, as the review asks for it.
struct StoreWrite : std::variant<write::Marks, write::Touch, write::Scope, write::Draft,
                                 write::ClearDrafts, write::Origin> {
  using Marks = write::Marks;
  using Touch = write::Touch;
  using Scope = write::Scope;
  using Draft = write::Draft;
  using ClearDrafts = write::ClearDrafts;
  using Origin = write::Origin;
  using variant::variant;
};

namespace written {
/// Marks written, or why not.
struct Marks {
  std::optional<std::string> error;
  friend bool operator==(const Marks&, const Marks&) = default;
};
/// A scope's remarks written, or why not.
struct Scope {
  std::string key;
  /// The store failed; nothing is known of what it holds.
  std::optional<std::string> error;
  /// A row of the scope cannot be read, so the scope was not written over: why.
  std::optional<std::string> unreadable;
  /// The rows the scope holds now: those asked for, renamed where told, and `taken_in`.
  std::vector<model::NoteRow> rows;
  /// The rows another review had stored in the scope, kept.
  std::vector<model::NoteRow> taken_in;
  /// Idents of this review given up for fresh ones, (old, new), in order.
  std::vector<std::pair<std::string, std::string>> renamed;
  /// The largest remark number the store holds.
  std::uint64_t highest = 0;
  friend bool operator==(const Scope&, const Scope&) = default;
};
/// A kept text written, or why not. When another review had written its own text at the place
/// since this one read it, `theirs` holds it: a draft or the summary then holds both texts, its
/// own edits in theirs where they do not overlap, otherwise theirs first, a blank line, then this
/// one (`now`); a removal leaves theirs in place (`now`); a decision is replaced by this one.
struct Draft {
  model::DraftRow row;
  std::optional<std::string> error;
  std::optional<std::string> theirs;
  /// What the place holds after the write, when it is not the body asked for.
  std::optional<std::string> now;
  friend bool operator==(const Draft&, const Draft&) = default;
};
/// Kept texts removed, or why not.
struct ClearDrafts {
  std::optional<std::string> error;
  friend bool operator==(const ClearDrafts&, const ClearDrafts&) = default;
};
/// What a scope stands for kept, or why not.
struct Origin {
  std::string scope;
  std::optional<std::string> error;

  friend bool operator==(const Origin&, const Origin&) = default;
};

/// A store that could only be read takes writes now: no write's answer, but the news.
struct Writable {
  friend bool operator==(const Writable&, const Writable&) = default;
};
}  // namespace written

/// The answer of one write, for the review model.
struct StoreAnswer : std::variant<written::Marks, written::Scope, written::Draft,
                                  written::ClearDrafts, written::Origin, written::Writable> {
  using Marks = written::Marks;
  using Scope = written::Scope;
  using Draft = written::Draft;
  using ClearDrafts = written::ClearDrafts;
  using Origin = written::Origin;
  using Writable = written::Writable;
  using variant::variant;
};

/// One text as two reviews changed it from `base`: both edits where they touch different parts of
/// it (text put before the whole of it, as this merge puts the other's, stays before), otherwise
/// `theirs`, a blank line and `mine`.
[[nodiscard]] std::string merge_kept_text(std::string_view base, std::string_view theirs,
                                          std::string_view mine);

/// Carries out one review's store writes, one after another in the order asked; it remembers the
/// idents it renamed, so that writes asked before the review heard of a rename follow it.
class StoreCarrier {
 public:
  explicit StoreCarrier(std::shared_ptr<model::ProgressStore> store) : store_(std::move(store)) {}

  /// Carries out the write; its answer, none for a touch.
  [[nodiscard]] std::optional<StoreAnswer> carry_out(StoreWrite write);

 private:
  [[nodiscard]] StoreAnswer write_scope(write::Scope scope);
  [[nodiscard]] StoreAnswer write_draft(write::Draft draft);

  std::shared_ptr<model::ProgressStore> store_;
  /// Each row given a fresh ident, as it was asked for, and that ident.
  std::vector<std::pair<model::NoteRow, std::string>> renamed_;
  /// What this review last wrote at a kept place, and whether that took in another's text.
  struct Wrote {
    model::DraftRow row;
    bool merged = false;
  };
  std::vector<Wrote> wrote_;
};

}  // namespace drevik::progress
