#pragma once

// The whole state of one review, free of window code, and the messages around it: the changes the
// window hands in, the effects it carries out, the background queries and their answers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "config/records.hpp"
#include "document/review.hpp"
#include "keymap/keymap.hpp"
#include "layout/layout.hpp"
#include "model/commit.hpp"
#include "model/file_diff.hpp"
#include "model/file_keying.hpp"
#include "model/progress_store.hpp"
#include "progress/progress.hpp"
#include "records/records.hpp"

namespace drevik::review {

using config::View;
using layout::UnfoldDirection;
using records::Draft;
using records::DraftScope;
using records::Remark;
using records::SearchState;
using records::Selection;

/// The panel the keyboard is on.
enum class Panel : std::uint8_t { CommitsPanel, FilesPanel, DiffPanel, ReviewPanel };

/// How a changed picture is compared.
enum class PictureMode : std::uint8_t { SideBySide, Blend, Difference };

/// How the shown file was reached by an unread step, so that it opens on the first or last unread
/// hunk.
enum class UnreadStep : std::uint8_t { NoStep, Next, Previous };

/// What a read checkbox ticks.
enum class TickTarget : std::uint8_t { Commit, File, Hunk, Messages };

/// The find bar's toggles: ".*" and "Aa".
enum class SearchOption : std::uint8_t { Expression, MatchCase };

/// The text boxes the keyboard can be given to.
enum class TextBox : std::uint8_t { RemarkDraft, Summary, Search };

// The alternatives of the sum types below, named through their type: `FileList::Listed`,
// `Query::RenderDiff`, `Effect::Reveal` ...

namespace file_list {
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Loading {
  friend bool operator==(const Loading&, const Loading&) = default;
};
struct Listed {
  std::vector<model::FileChange> files;
  friend bool operator==(const Listed&, const Listed&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace file_list

/// The files of the selected run: not asked yet, loading, listed or failed.
struct FileList
    : std::variant<file_list::Idle, file_list::Loading, file_list::Listed, file_list::Failed> {
  using Idle = file_list::Idle;
  using Loading = file_list::Loading;
  using Listed = file_list::Listed;
  using Failed = file_list::Failed;
  using variant::variant;
};

namespace file_view {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
struct Rendering {
  friend bool operator==(const Rendering&, const Rendering&) = default;
};
struct Ready {
  /// Shared read-only with the view and later merges.
  std::shared_ptr<const model::FileDiff> diff;
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace file_view

/// What the diff panel holds: nothing (the commits as a whole), a diff on its way, ready, or
/// failed.
struct FileView
    : std::variant<file_view::None, file_view::Rendering, file_view::Ready, file_view::Failed> {
  using None = file_view::None;
  using Rendering = file_view::Rendering;
  using Ready = file_view::Ready;
  using Failed = file_view::Failed;
  using variant::variant;
};

namespace commit_list {
struct Resolving {
  friend bool operator==(const Resolving&, const Resolving&) = default;
};
struct Loaded {
  model::RevsetLog log;
  /// Per commit row: the commit of the row before is one of this row's parents.
  std::vector<bool> links;
  std::vector<std::size_t> heads;
  friend bool operator==(const Loaded&, const Loaded&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace commit_list

/// The commits of the review.
struct CommitList : std::variant<commit_list::Resolving, commit_list::Loaded, commit_list::Failed> {
  using Resolving = commit_list::Resolving;
  using Loaded = commit_list::Loaded;
  using Failed = commit_list::Failed;
  using variant::variant;
};

/// Where an opened remark is to be shown once its run's files and diff have arrived.
struct PendingTarget {
  enum class Kind : std::uint8_t { None, Commits, File };
  Kind kind = Kind::None;
  /// For `File`.
  std::string path;
  /// The remark whose draft is to be reopened there.
  std::optional<std::string> ident;
  /// The line to put the diff cursor on; no side: none.
  std::optional<Side> side;
  std::uint32_t line = 0;

  friend bool operator==(const PendingTarget&, const PendingTarget&) = default;
};

/// One keyed file of a keying answer.
struct KeyedFile {
  model::FileChange change;
  model::FileKeying keying;
  friend bool operator==(const KeyedFile&, const KeyedFile&) = default;
};

/// One drawn file of a `DrawFiles` answer.
struct DrawnFile {
  std::string path;
  std::vector<model::DiffHunk> hunks;
  friend bool operator==(const DrawnFile&, const DrawnFile&) = default;
};

/// A read-only copy of the read-key set, shared with a background job.
using SharedKeys = std::shared_ptr<const progress::KeySet>;

// From and to are the commit ids of the two ends of a run; the job diffs from the first commit's
// parent to the last commit.
namespace query {
struct ResolveRevset {
  /// None: the profile's default.
  std::optional<std::string> revset;
  /// Resolved again before a submit, to compare with the commits shown: nothing is loaded.
  bool again = false;
  friend bool operator==(const ResolveRevset&, const ResolveRevset&) = default;
};
struct ListFiles {
  std::string from;
  std::string to;
  std::uint64_t span_generation = 0;
  /// `from` names no parent: when listing from its parent fails, the run is listed from nothing.
  bool from_root = false;
  friend bool operator==(const ListFiles&, const ListFiles&) = default;
};
struct RenderDiff {
  std::string from;
  std::string to;
  model::FileChange change;
  std::uint64_t file_generation = 0;
  friend bool operator==(const RenderDiff&, const RenderDiff&) = default;
};
/// A commit the keying chain is to key later: the job may fetch its files' sides meanwhile.
struct ChainCommit {
  std::string commit_id;
  std::vector<model::FileChange> files;
  friend bool operator==(const ChainCommit&, const ChainCommit&) = default;
};
struct KeyCommit {
  std::string commit_id;
  std::vector<model::FileChange> files;
  SharedKeys known;
  std::size_t index = 0;
  /// The commits the chain keys next, in order, as far as `chain_ahead_files` files.
  std::vector<ChainCommit> ahead;
  friend bool operator==(const KeyCommit&, const KeyCommit&) = default;
};
struct KeySpan {
  std::string from;
  std::string to;
  std::vector<model::FileChange> files;
  SharedKeys known;
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const KeySpan&, const KeySpan&) = default;
};
struct DrawFiles {
  std::string from;
  std::string to;
  std::vector<model::FileChange> files;
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const DrawFiles&, const DrawFiles&) = default;
};
struct RenderNext {
  std::string from;
  std::string to;
  model::FileChange change;
  friend bool operator==(const RenderNext&, const RenderNext&) = default;
};
}  // namespace query

/// A background job for the window to run on a worker thread of its own.
struct Query : std::variant<query::ResolveRevset, query::ListFiles, query::RenderDiff,
                            query::KeyCommit, query::KeySpan, query::DrawFiles, query::RenderNext> {
  using ResolveRevset = query::ResolveRevset;
  using ListFiles = query::ListFiles;
  using RenderDiff = query::RenderDiff;
  using KeyCommit = query::KeyCommit;
  using KeySpan = query::KeySpan;
  using DrawFiles = query::DrawFiles;
  using RenderNext = query::RenderNext;
  using variant::variant;
};

// A failed job carries its failure text in place of its result.
struct SearchTexts;

namespace answer {
struct ResolveRevset {
  std::expected<model::RevsetLog, std::string> log;
  /// The answer to a query resolved `again`.
  bool again = false;
  /// The log's `graph::graph_links` and `graph::graph_heads` when the job made them beside it:
  /// the window then takes a long list in without walking it. None: made as it is taken in.
  std::optional<std::vector<bool>> links;
  std::optional<std::vector<std::size_t>> heads;
  friend bool operator==(const ResolveRevset&, const ResolveRevset&) = default;
};
struct ListFiles {
  std::uint64_t span_generation = 0;
  std::expected<std::vector<model::FileChange>, std::string> files;
  friend bool operator==(const ListFiles&, const ListFiles&) = default;
};
struct RenderDiff {
  std::uint64_t file_generation = 0;
  std::expected<std::shared_ptr<const model::FileDiff>, std::string> diff;
  /// The diff's line texts for the search, made by the job beside it; none: made at the first
  /// search.
  std::shared_ptr<const SearchTexts> search_texts;
  friend bool operator==(const RenderDiff&, const RenderDiff&) = default;
};
struct KeyCommit {
  std::size_t index = 0;
  std::vector<KeyedFile> files;
  /// Every file of the commit was keyed.
  bool complete = false;
  /// The commits right after it that the job keyed too, in order, each without commits of its
  /// own here: those whose keys a run before kept, or those the chain reached reading sides
  /// before its time to answer, so that one answer brings many of them.
  std::vector<KeyCommit> later;
  friend bool operator==(const KeyCommit&, const KeyCommit&) = default;
};
struct KeySpan {
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<KeyedFile> files;
  friend bool operator==(const KeySpan&, const KeySpan&) = default;
};
struct DrawFiles {
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<DrawnFile> files;
  friend bool operator==(const DrawFiles&, const DrawFiles&) = default;
};
struct RenderNext {
  friend bool operator==(const RenderNext&, const RenderNext&) = default;
};
}  // namespace answer

/// A background job's answer, of the same kind as its query.
struct QueryResult
    : std::variant<answer::ResolveRevset, answer::ListFiles, answer::RenderDiff, answer::KeyCommit,
                   answer::KeySpan, answer::DrawFiles, answer::RenderNext> {
  using ResolveRevset = answer::ResolveRevset;
  using ListFiles = answer::ListFiles;
  using RenderDiff = answer::RenderDiff;
  using KeyCommit = answer::KeyCommit;
  using KeySpan = answer::KeySpan;
  using DrawFiles = answer::DrawFiles;
  using RenderNext = answer::RenderNext;
  using variant::variant;
};

namespace change {
struct Key {
  keymap::Action action = keymap::Action::panel_next;
  friend bool operator==(const Key&, const Key&) = default;
};
struct ClickCommit {
  std::size_t row = 0;
  bool shift = false;
  friend bool operator==(const ClickCommit&, const ClickCommit&) = default;
};
struct ClickFile {
  std::size_t file = 0;
  friend bool operator==(const ClickFile&, const ClickFile&) = default;
};
struct ShowCommits {
  friend bool operator==(const ShowCommits&, const ShowCommits&) = default;
};
struct TickOff {
  TickTarget target = TickTarget::Commit;
  /// Unused for `TickTarget::Messages`.
  std::size_t index = 0;
  friend bool operator==(const TickOff&, const TickOff&) = default;
};
struct ClickLine {
  /// The `DiffRow` position.
  std::size_t row = 0;
  Side side = Side::New;
  bool shift = false;
  friend bool operator==(const ClickLine&, const ClickLine&) = default;
};
struct Unfold {
  std::size_t fold = 0;
  UnfoldDirection direction = UnfoldDirection::Down;
  friend bool operator==(const Unfold&, const Unfold&) = default;
};
struct FocusPanel {
  Panel panel = Panel::CommitsPanel;
  friend bool operator==(const FocusPanel&, const FocusPanel&) = default;
};
struct OpenRemark {
  std::size_t remark = 0;
  friend bool operator==(const OpenRemark&, const OpenRemark&) = default;
};
struct CommentOnSelection {
  friend bool operator==(const CommentOnSelection&, const CommentOnSelection&) = default;
};
struct FileDraft {
  friend bool operator==(const FileDraft&, const FileDraft&) = default;
};
struct RemoveRemark {
  std::size_t remark = 0;
  friend bool operator==(const RemoveRemark&, const RemoveRemark&) = default;
};
struct EditRemark {
  std::size_t remark = 0;
  friend bool operator==(const EditRemark&, const EditRemark&) = default;
};
struct Decide {
  Decision decision = Decision::Comment;
  friend bool operator==(const Decide&, const Decide&) = default;
};
struct DraftEdited {
  std::string text;
  friend bool operator==(const DraftEdited&, const DraftEdited&) = default;
};
struct SummaryEdited {
  std::string text;
  friend bool operator==(const SummaryEdited&, const SummaryEdited&) = default;
};
struct Submit {
  friend bool operator==(const Submit&, const Submit&) = default;
};
/// The open draft's "Cancel": the draft is discarded, not kept.
struct DiscardDraft {
  friend bool operator==(const DiscardDraft&, const DiscardDraft&) = default;
};
struct SetPictureMode {
  PictureMode mode = PictureMode::SideBySide;
  friend bool operator==(const SetPictureMode&, const SetPictureMode&) = default;
};
struct SetBlend {
  std::uint8_t percent = 50;
  friend bool operator==(const SetBlend&, const SetBlend&) = default;
};
struct SearchEdited {
  std::string text;
  friend bool operator==(const SearchEdited&, const SearchEdited&) = default;
};
struct ToggleSearchOption {
  SearchOption option = SearchOption::Expression;
  friend bool operator==(const ToggleSearchOption&, const ToggleSearchOption&) = default;
};
struct CloseSearch {
  friend bool operator==(const CloseSearch&, const CloseSearch&) = default;
};
/// The diff panel's width changed: how many columns of the diff font it holds.
struct PanelColumns {
  std::size_t columns = 0;
  friend bool operator==(const PanelColumns&, const PanelColumns&) = default;
};
}  // namespace change

/// One change the window hands to the reducer: a key action, a click, an edit, a button.
struct ReviewChange
    : std::variant<change::Key, change::ClickCommit, change::ClickFile, change::ShowCommits,
                   change::TickOff, change::ClickLine, change::Unfold, change::FocusPanel,
                   change::OpenRemark, change::CommentOnSelection, change::FileDraft,
                   change::RemoveRemark, change::EditRemark, change::Decide, change::DraftEdited,
                   change::SummaryEdited, change::Submit, change::SetPictureMode, change::SetBlend,
                   change::SearchEdited, change::ToggleSearchOption, change::CloseSearch,
                   change::PanelColumns, change::DiscardDraft> {
  using Key = change::Key;
  using ClickCommit = change::ClickCommit;
  using ClickFile = change::ClickFile;
  using ShowCommits = change::ShowCommits;
  using TickOff = change::TickOff;
  using ClickLine = change::ClickLine;
  using Unfold = change::Unfold;
  using FocusPanel = change::FocusPanel;
  using OpenRemark = change::OpenRemark;
  using CommentOnSelection = change::CommentOnSelection;
  using FileDraft = change::FileDraft;
  using RemoveRemark = change::RemoveRemark;
  using EditRemark = change::EditRemark;
  using Decide = change::Decide;
  using DraftEdited = change::DraftEdited;
  using SummaryEdited = change::SummaryEdited;
  using Submit = change::Submit;
  using SetPictureMode = change::SetPictureMode;
  using SetBlend = change::SetBlend;
  using SearchEdited = change::SearchEdited;
  using ToggleSearchOption = change::ToggleSearchOption;
  using CloseSearch = change::CloseSearch;
  using PanelColumns = change::PanelColumns;
  using DiscardDraft = change::DiscardDraft;
  using variant::variant;
};

namespace effect {
struct RunQuery {
  Query query;
  friend bool operator==(const RunQuery&, const RunQuery&) = default;
};
/// Scroll the panel so that its cursor row shows.
struct Reveal {
  Panel panel = Panel::CommitsPanel;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};
/// As `Reveal`, after a jump in the diff.
struct RevealJump {
  Panel panel = Panel::DiffPanel;
  friend bool operator==(const RevealJump&, const RevealJump&) = default;
};
/// How a key scrolls the text of two cut sides sideways: a step left or right, or to the start
/// or the end of the cursor's line.
enum class SidewaysMotion : std::uint8_t { Left, Right, LineStart, LineEnd };
/// Scroll the diff's sides sideways.
struct Sideways {
  SidewaysMotion motion = SidewaysMotion::Right;
  friend bool operator==(const Sideways&, const Sideways&) = default;
};
struct Focus {
  TextBox box = TextBox::RemarkDraft;
  friend bool operator==(const Focus&, const Focus&) = default;
};
/// Put the text on the clipboard.
struct Copy {
  std::string text;
  friend bool operator==(const Copy&, const Copy&) = default;
};
/// Hand the review to the program's end and close the window.
struct Submitted {
  Review review;
  friend bool operator==(const Submitted&, const Submitted&) = default;
};
/// End without a review, with this message, and close the window.
struct EndReview {
  std::string message;
  friend bool operator==(const EndReview&, const EndReview&) = default;
};
/// Write to the progress store, after the writes asked before; the answer goes to
/// `merge_store_answer`.
struct Store {
  progress::StoreWrite write;
  friend bool operator==(const Store&, const Store&) = default;
};
}  // namespace effect

/// What the window carries out after a change or an answer, in order.
struct Effect : std::variant<effect::RunQuery, effect::Reveal, effect::RevealJump, effect::Focus,
                             effect::Copy, effect::Submitted, effect::EndReview, effect::Store,
                             effect::Sideways> {
  using RunQuery = effect::RunQuery;
  using Reveal = effect::Reveal;
  using RevealJump = effect::RevealJump;
  using Sideways = effect::Sideways;
  using Focus = effect::Focus;
  using Copy = effect::Copy;
  using Submitted = effect::Submitted;
  using EndReview = effect::EndReview;
  using Store = effect::Store;
  using variant::variant;
};

/// The rows a search generation found in one layout: what the search steps and its counter read.
struct FoundRows {
  std::uint64_t generation = 0;
  layout::LayoutView view = layout::LayoutView::SideBySide;
  layout::SearchRows rows;
};

/// The shown file's line texts as the search reads them, made once per file: each side's runs
/// joined, and a lower-cased copy of the lines that are all ASCII.
struct SearchTexts {
  std::shared_ptr<const model::FileDiff> diff;
  /// Per row, old side then new side (row * 2 + side); empty where a row has no such side.
  std::vector<std::string> plain;
  /// The lower-cased line where it is all ASCII, else none.
  std::vector<std::optional<std::string>> folded;
};

/// What the matches in force were found for, so that a longer literal looks only at their lines.
struct SearchDone {
  const model::FileDiff* diff = nullptr;
  std::uint64_t generation = 0;
  std::string text;
  bool match_case = false;
  friend bool operator==(const SearchDone&, const SearchDone&) = default;
};

/// Why the open draft was not filed when the person asked, as it was then: the notice stands
/// while the draft and the picked file stay as they were.
struct UnfiledDraft {
  std::string why;
  Draft draft;
  std::optional<std::size_t> selected_file;

  friend bool operator==(const UnfiledDraft&, const UnfiledDraft&) = default;
};

/// Where a `submit` press stands after the one that filed a remark: the press right after it asks
/// on the key-hint bar first, and only the one after that sends the review.
/// An approve with files never shown asks once too (`Unshown`), and the next press sends it.
/// A press that would send first resolves the range again (`Checking`); when its commits are not
/// those shown, it asks (`RangeMoved`), and the press after sends the review of what was shown.
enum class SubmitGuard : std::uint8_t { Open, JustFiled, Asked, Unshown, Checking, RangeMoved };

/// How the range's commits, resolved again before a submit, differ from those shown.
struct RangeMove {
  /// Full ids, in the order of the range.
  std::vector<std::string> added;
  std::vector<std::string> removed;
  friend bool operator==(const RangeMove&, const RangeMove&) = default;
};

/// A draft's text kept at its place: the open draft's as it is typed, and one that was put aside
/// by another draft, another file or run, or a cancel, until it is filed. Opening a draft at the
/// same place brings the text back.
struct KeptDraft {
  progress::Span run;
  /// The file of a draft about a file or its lines.
  std::optional<std::string> path;
  DraftScope scope = DraftScope::WholeCommits;
  /// The smaller and the larger anchor line of a line draft; 0 otherwise.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::optional<std::string> edited_ident;
  std::string text;
  /// The progress store holds the text as it stands.
  bool stored = false;
  /// A write of the text as it stands is on its way.
  bool writing = false;
  /// The scope the stored text (or the write on its way) is under: the key of the run's commit
  /// ids until they are keyed, then the scope key it moves to.
  std::optional<std::string> kept_under;
  /// The text at its place as this review last read or asked it written: a write finding
  /// another there keeps both.
  std::string base;

  friend bool operator==(const KeptDraft&, const KeptDraft&) = default;
};

/// What the review keeps in the progress store until it is sent: the drafts, the summary and the
/// decision, so that a closed window, a signal or a crash loses none of them.
struct KeptTexts {
  std::vector<KeptDraft> drafts;
  /// The last draft with text discarded on purpose: opening a draft at its place brings the
  /// text back, once, until another is discarded.
  std::optional<KeptDraft> discarded;
  /// The scope key of the whole range, once every commit is keyed; until then the key of the
  /// range's commit ids, and `range_by_ids`.
  std::optional<std::string> range_scope;
  bool range_by_ids = false;
  /// The runs whose drafts kept under their commit ids were looked for.
  std::set<progress::Span> ids_looked;
  /// The summary and the decision as the store holds them under `range_scope`.
  std::string summary;
  Decision decision = Decision::Comment;
  /// The stored summary and decision were looked for under `range_scope`.
  bool restored = false;
  /// The store holds a decision under `range_scope`, read or written.
  bool decision_kept = false;
  /// The summary came back from the store: the window refills its box once.
  bool summary_restored = false;
  /// The open draft's text took in another window's text at its place: the window refills its
  /// box once.
  bool draft_merged = false;
  /// What the last write that found another window's text at its place did with it, told on
  /// the key-hint bar until the person does something else.
  std::optional<std::string> taken_in;
  /// The last write of a kept text failed; the next failure is not told again.
  bool failing = false;
  /// The summary and the decision last asked to be written, while on their way.
  std::optional<std::string> summary_asked;
  std::optional<Decision> decision_asked;

  friend bool operator==(const KeptTexts&, const KeptTexts&) = default;
};

/// The whole state of one review. The window changes it only through the reducer and the merging
/// of answers; the view only reads it.
/// The rows stored under a scope whose commits were since rewritten, as they are brought onto
/// the commits that stand in their place.
struct EarlierRows {
  /// A line remark placed on the new version by its lines' keys, and not yet on the lines
  /// themselves: it is moved to them once its file's diff is shown, and stays stored under the
  /// earlier scope until then.
  struct Moved {
    std::string ident;
    /// The commits it was written on.
    std::vector<records::CommitRef> commits;

    friend bool operator==(const Moved&, const Moved&) = default;
  };
  /// Every stored scope was looked for among the commits.
  bool looked = false;
  std::vector<Moved> moved;

  friend bool operator==(const EarlierRows&, const EarlierRows&) = default;
};

struct ReviewState {
  /// The picked file, an index into the listed files; none: the commits are shown as a whole.
  std::optional<std::size_t> selected_file;
  /// The selected run of commits, inclusive; run_first <= run_last.
  std::size_t run_first = 0;
  std::size_t run_last = 0;
  /// The commits panel's cursor, the anchor a Shift-click extends the run from.
  std::size_t commit_cursor = 0;
  /// A diff-cursor position the next rendered diff of the selected file opens on.
  std::optional<std::size_t> kept_cursor;
  /// The rows the diff cursor can stand on in the shown file.
  std::vector<layout::CursorRow> diff_rows;
  layout::Unfolded unfolded;
  /// A position in `diff_rows`.
  std::size_t diff_cursor = 0;
  bool wrap = false;
  bool nav_shown = true;
  bool review_shown = true;
  View view = View::Auto;
  PictureMode picture_mode = PictureMode::SideBySide;
  Panel focus = Panel::CommitsPanel;
  /// Percent of the new picture over the old in `Blend` mode, at most 100.
  std::uint8_t blend = 50;
  FileList file_list;
  keymap::KeyMap keymap;
  std::string summary;
  /// Every remark filed or brought in from the store, for all runs visited.
  std::vector<Remark> remarks;
  std::size_t remark_cursor = 0;
  /// The highest number in use in a remark ident.
  std::uint64_t last_remark_number = 0;
  Decision decision = Decision::Comment;
  SearchState search;
  /// The search's rows in the layout in force, made once per search and layout.
  std::shared_ptr<const FoundRows> found_rows;
  /// The shown file's texts for the search, made at its first search.
  std::shared_ptr<const SearchTexts> search_texts;
  /// The literal search the matches in force came from; none after an expression or an error.
  std::optional<SearchDone> search_done;
  progress::Progress progress;
  /// None: the profile's default.
  std::optional<std::string> revset;
  std::optional<Draft> draft;
  /// The file generation whose diff the open draft waits for: `comment` came before the rows
  /// did, and the draft takes its lines (the cursor line) once they arrive.
  std::optional<std::uint64_t> draft_awaits_diff;
  SubmitGuard submit_guard = SubmitGuard::Open;
  /// How the range moved, while a submit asks about it.
  std::optional<RangeMove> range_move;
  /// The ident of the filed remark a remove was asked for once: the next remove of it takes it
  /// back, anything else keeps it.
  std::optional<std::string> removal_asked;
  /// The paths whose diff was shown whole in this run (rows that were not cut, or pictures), or
  /// that were ticked read on purpose.
  std::set<std::string> shown_paths;
  /// The files a tick read besides the one ticked (the same lines elsewhere), until the next
  /// thing the person does: the key-hint bar says so.
  std::vector<std::string> also_read;
  /// The drafts, the summary and the decision as they are kept for a later run.
  KeptTexts kept;
  EarlierRows earlier;
  /// The last ask to file the open draft that could not be carried out.
  std::optional<UnfiledDraft> unfiled;
  PendingTarget pending_target;
  FileView file_view;
  CommitList commit_list;
  std::optional<keymap::Leader> pending_leader;
  /// Counts every request for the files of a run.
  std::uint64_t span_generation = 0;
  /// Counts every pick of a file or of the commits as a whole.
  std::uint64_t file_generation = 0;
  /// Counts every commit list taken in, or failed: the commits of one generation never change.
  std::uint64_t list_generation = 0;
  /// Files keyed by the commit-keying answers so far.
  std::uint64_t keyed_files = 0;
  Selection selection;
  /// The shown file has no row with both an old and a new side.
  bool one_sided = false;
  /// The display columns of the shown file's widest changed line (`layout::widest_change`).
  std::size_t widest_change = 0;
  /// How many columns of the diff font the diff panel holds, once it said.
  std::optional<std::size_t> panel_columns;
  /// The diff panel is too narrow for two sides of the shown file (`layout::is_narrow`).
  bool narrow_panel = false;
  UnreadStep unread_step = UnreadStep::NoStep;
};

/// A new review state and its first effects.
struct ReviewStart {
  ReviewState state;
  std::vector<Effect> effects;
};

/// Commit keying stops being asked for once this many files were keyed.
inline constexpr std::uint64_t max_keyed_files = 4000;
/// How many files of the commits after the one being keyed a keying job is told of, so that it
/// can fetch their sides while the chain's answers travel, or answer them at once when a run
/// before kept their keys.
inline constexpr std::size_t chain_ahead_files = 256;

/// The state of a review about to start, read from the progress store, and its one effect: the
/// query that resolves the revset.
[[nodiscard]] ReviewStart new_review_state(keymap::KeyMap keymap, View view,
                                           std::optional<std::string> revset,
                                           std::shared_ptr<model::ProgressStore> store);

}  // namespace drevik::review
