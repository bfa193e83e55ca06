/*
 * Turns the review's state into what the diff panel shows: a note, the commit descriptions, the
 * text diff or a picture. Free functions first work out plain values from the window's state;
 * `DiffPanel::apply` compares most of them with what it showed last and touches only the widgets
 * that differ. Presses travel the other way, as messages through `send`, without changing the
 * panel's state here. Within a pass the order matters: the canvas gets its content, then the row
 * widgets their heights, and only then are the canvas's targets read for the registry. `shown_`,
 * `built_commits_` and `canvas_key_` remember earlier passes and must be updated along with the
 * widgets they describe.
 */
#include "window/diff/diff_panel.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>

#include <fmt/format.h>

#include <algorithm>

#include "base/escape.hpp"
#include "base/overloaded.hpp"
#include "layout/layout.hpp"
#include "log/log.hpp"
#include "progress/progress.hpp"
#include "review/access.hpp"
#include "review/actions.hpp"
#include "review/cursors.hpp"
#include "review/drafts.hpp"
#include "review/kept_places.hpp"
#include "window/diff/diff_access.hpp"
#include "window/kit/paint.hpp"
#include "window/kit/palette.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window {
namespace {

using kit::qt_text;
using palette::Role;
using review::ReviewChange;

const palette::Palette& palette_of(const ReviewWindow& window) {
  return palette::palette_for(window.theme == ToolkitTheme::Dark);
}

// Leading and trailing blanks cut off.
std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Text of nothing but blanks ends up empty, which `commits_view` and `build_commits` rely on: an
  // empty body gets no widget.
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// A subject on one line, at most as long as a description is shown.
std::string shown_subject(std::string_view subject) {
  return escape_control(cut_description(subject, " "));
}

// Needs a run that lies within the loaded commits, since it indexes them unchecked;
// `diff_panel_look` tests that before calling. For a run of several only the title and entries are
// filled, for a single commit only the subject, refs, body, id and byline.
CommitsViewLook commits_view(const ReviewWindow& window) {
  const review::ReviewState& review = window.review;
  const auto commits = review::loaded_commits(review);
  CommitsViewLook look;
  look.ink = palette::message_ink(window.settings.message_color, palette_of(window));
  look.font_size = window.settings.font_size;
  look.several = review.run_first != review.run_last;
  if (look.several) {
    // Both ends of the run belong to it, hence the added one: first 2 and last 4 give "3 commits".
    look.title = qt_text(fmt::format("{} commits", review.run_last - review.run_first + 1));
    for (std::size_t i = review.run_first; i <= review.run_last; ++i) {
      const model::Commit& c = commits[i];
      look.entries.push_back({qt_text(c.short_id), qt_text(shown_subject(c.subject)),
                              qt_text(cut_description(trimmed(c.body), "\n"))});
    }
    return look;
  }
  const model::Commit& c = commits[review.run_first];
  look.subject = qt_text(shown_subject(c.subject));
  for (const auto& ref : c.refs) {
    look.refs.push_back(qt_text(escape_control(ref)));
  }
  look.body = qt_text(cut_description(trimmed(c.body), "\n"));
  look.full_id = qt_text(c.id);
  look.byline = qt_text(fmt::format("{} · {}", c.author, c.timestamp));
  return look;
}

// Unknown leaves the switch by `break`, so the last return serves it as well as a value outside
// the enumeration.
kit::TickState messages_tick(const review::ReviewState& review) {
  switch (review::messages_read_state(review)) {
    case review::MessagesRead::Unread:
      return kit::TickState::Unticked;
    case review::MessagesRead::Read:
      return kit::TickState::Ticked;
    case review::MessagesRead::Unknown:
      break;
  }
  return kit::TickState::Unknown;
}

}  // namespace

// Chooses the panel's page without touching a widget. With no file selected and a non-empty list
// of commits loaded, the commits page or its note is returned early; otherwise the state of the
// file view decides. The header look is filled in either way.
DiffPanelLook diff_panel_look(const ReviewWindow& window) {
  const review::ReviewState& review = window.review;
  DiffPanelLook look;
  look.header = file_header_look(window);
  const auto commits = review::loaded_commits(review);
  const bool file_mode =
      review.selected_file.has_value() || !review::commits_loaded(review) || commits.empty();
  if (!file_mode) {
    // Rejects a run that ends past the list or is reversed: first 3 with last 2 gives 3 <= 3. The
    // first test also keeps the addition from wrapping, as the largest index never gets past it.
    if (review.run_last >= commits.size() || review.run_last + 1 <= review.run_first) {
      look.note = QStringLiteral("no commit selected");
    } else {
      look.content = DiffContent::Commits;
      look.commits = commits_view(window);
      look.messages_tick = messages_tick(review);
    }
    return look;
  }
  // Reached only in file mode, so the commit descriptions show no find bar even while a search is
  // open.
  if (review.search.open) {
    look.find = find_bar_look(review);
  }
  std::visit(
      [&](const auto& view) {
        using T = std::decay_t<decltype(view)>;
        if constexpr (std::is_same_v<T, review::FileView::None>) {
          look.note = QStringLiteral("pick a file to read");
        } else if constexpr (std::is_same_v<T, review::FileView::Rendering>) {
          look.note = QStringLiteral("rendering the diff…");
        } else if constexpr (std::is_same_v<T, review::FileView::Failed>) {
          look.note = qt_text(view.message);
          look.note_danger = true;
        } else {
          // A ready view whose diff is null counts as text; `canvas_content` then hands the canvas
          // empty content.
          look.content =
              view.diff && view.diff->pictures ? DiffContent::Picture : DiffContent::Text;
        }
      },
      static_cast<const review::FileView::variant&>(review.file_view));
  return look;
}

// Gathers everything the canvas draws for the file in view, or default content when no diff is
// ready. The colour generation and the child heights are not set here: `update_canvas` adds them,
// since they come from the panel and the canvas rather than the review.
CanvasContent canvas_content(const ReviewWindow& window) {
  const review::ReviewState& review = window.review;
  CanvasContent content;
  const auto* ready = std::get_if<review::FileView::Ready>(&review.file_view);
  if (ready == nullptr || !ready->diff) {
    return content;
  }
  content.file = ready->diff;
  content.rows = review::panel_rows(review);
  content.view = review::layout_in_force(review);
  content.style =
      lines::diff_style(palette_of(window), window.colours, window.settings.font_size, review.wrap);
  // The cursor can lie outside the rows, for one when there are none; the content then has no
  // cursor instead of reading past the end.
  if (review.diff_cursor < review.diff_rows.size()) {
    const layout::CursorRow& at = review.diff_rows[review.diff_cursor];
    content.cursor = records::RowLine{at.row, at.side};
  }
  content.selection = review.selection;
  // One flag per hunk in the file's order, so that a hunk's index finds its flag.
  content.hunks_read.reserve(content.file->hunks.size());
  for (const auto& hunk : content.file->hunks) {
    content.hunks_read.push_back(progress::is_key_read(review.progress, hunk));
  }
  content.search = review.search;
  const model::FileChange* picked = review::picked_file(review);
  // Only kept drafts on lines of the picked file, written for exactly the run now selected, become
  // notes. The same path under another run is passed over, as its line numbers belong to a
  // different diff.
  for (const review::KeptDraft& kept : review.kept.drafts) {
    const bool lines =
        kept.scope == records::DraftScope::OldLines || kept.scope == records::DraftScope::NewLines;
    if (lines && picked != nullptr && kept.path == picked->path &&
        kept.run == progress::Span{review.run_first, review.run_last}) {
      content.kept_notes.push_back({.side = kept.scope == records::DraftScope::OldLines
                                                ? records::Side::Old
                                                : records::Side::New,
                                    .line = std::max(kept.start, kept.end),
                                    .text = kept.text});
    }
  }
  content.kept_drafts = review::kept_draft_lines(review);
  return content;
}

// What the canvas's content is made from; a pass that leaves it equal leaves the canvas alone.
struct DiffPanel::CanvasKey {
  // Compared by pointer, not by content, so a diff made anew counts as a change even if its text
  // is the same. Holding the shared pointer also keeps the old diff alive, so a new one cannot
  // turn up at the same address and pass for it.
  std::shared_ptr<const model::FileDiff> file;
  layout::LayoutView view = layout::LayoutView::SideBySide;
  layout::Unfolded unfolded;
  std::vector<records::Remark> remarks;
  std::vector<std::string> run_ids;
  records::Selection selection;
  std::optional<layout::CursorRow> cursor;
  /// The draft without its text.
  std::optional<records::Draft> draft;
  lines::DiffStyle style;
  std::vector<bool> hunks_read;
  std::vector<records::SideLine> kept_drafts;
  // Compares member by member, so a field added here takes part by itself. The search is left out
  // on purpose: `update_canvas` follows it separately, to spare the rows on each keystroke.
  friend bool operator==(const CanvasKey&, const CanvasKey&) = default;
};

// Members are initialised in the order of their declaration, whatever the order of this list.
// `rows` dereferences `canvas`, and `post_` takes `post` by move, so `canvas` has to be declared
// before `rows`, and the widgets given `post` before `post_`.
DiffPanel::DiffPanel(const kit::Look& look, Post post, QWidget* parent)
    : QWidget(parent),
      header(new FileHeader(look, post)),
      find(new FindBar(look, post)),
      stack(new QStackedWidget),
      note(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Dim)),
      commits(new QScrollArea),
      canvas(new DiffCanvas(look)),
      rows(std::make_unique<RowWidgets>(*canvas, look, post)),
      look_(look),
      post_(std::move(post)),
      note_page_(new kit::Box(look, {}, {12, 12})),
      commit_remarks_(new QWidget(this)) {
  auto* column = new kit::Line(look, QBoxLayout::TopToBottom);
  setLayout(column);
  column->addWidget(header);
  column->addWidget(find);
  // The stretch gives the pages all the height the header and the find bar leave over.
  column->addWidget(stack, 1);
  find->hide();
  note->set_wrap(true);
  auto* note_box = static_cast<kit::Box*>(note_page_);
  note_box->line()->addWidget(note);
  // The stretch holds the note at the top. `update_note_editor` counts on this order: it inserts
  // its box at index 1, between the note and the stretch.
  note_box->line()->addStretch(1);
  commits->setFrameShape(QFrame::NoFrame);
  commits->setFocusPolicy(Qt::NoFocus);
  commits->setWidgetResizable(true);
  commits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  commits->viewport()->setAutoFillBackground(false);
  // Its items stand in the commits view's column as if they were the column's own.
  commit_remarks_->setLayout(new kit::Line(look, QBoxLayout::TopToBottom, 8));
  commit_remarks_->hide();
  stack->addWidget(note_page_);
  stack->addWidget(commits);
  stack->addWidget(canvas);
  canvas->setAccessibleName(QStringLiteral("diff"));
  commits->setAccessibleName(QStringLiteral("commit descriptions"));
  // A press changes nothing in the canvas or the panel here; it becomes a message, and its effect
  // shows once the changed state is applied.
  canvas->on_action = [this](const CanvasAction& action) {
    std::visit(Overloaded{
                   [&](const LineClicked& click) {
                     send(Message::RowClicked{.row = click.row, .side = click.side});
                   },
                   [&](const HunkTicked& tick) {
                     send(Message::Apply{ReviewChange::TickOff{.target = review::TickTarget::Hunk,
                                                               .index = tick.hunk}});
                   },
                   [&](const FoldOpened& fold) {
                     send(Message::Apply{
                         ReviewChange::Unfold{.fold = fold.fold, .direction = fold.direction}});
                   },
               },
               action);
  };
  canvas->on_scrolled = [this] { send(Message::DiffScrolled{}); };
}

// Defined here because `CanvasKey` is complete only in this file, and the unique pointer to it
// needs the complete type to delete it.
DiffPanel::~DiffPanel() = default;

void DiffPanel::send(Message message) const {
  if (post_) {
    post_(std::move(message));
  }
}

// Brings the commits page to `look` in one of two ways: new texts in the widgets already there, or
// a new column that replaces the old one. The remarks below the descriptions outlive both, since
// they are moved from column to column and not built again.
void DiffPanel::build_commits(const CommitsViewLook& look) {
  // Stepping from commit to commit mostly shows one of the same shape: its texts change in place,
  // which costs a key press no new widgets.
  const CommitsViewLook& built = built_commits_;
  // What the short way cannot alter must be equal: the ref chips are not rewritten, a body has a
  // widget only when it isn't empty, and text sizes are given at construction. A page of several
  // commits has no `one_commit_` and is always built anew.
  if (one_commit_ && !look.several && !built.several && look.refs == built.refs &&
      look.body.isEmpty() == built.body.isEmpty() && look.font_size == built.font_size) {
    one_commit_->subject->set_text(look.subject);
    if (one_commit_->body != nullptr) {
      one_commit_->body->set_text(look.body);
      one_commit_->body->set_color(look.ink);
    }
    one_commit_->full_id->set_text(look.full_id);
    one_commit_->byline->set_text(look.byline);
    built_commits_ = look;
    return;
  }
  // These pointers lead into the column that `setWidget` deletes below. For a run of several the
  // value stays empty, which sends the next single commit through the full build.
  one_commit_.reset();
  auto* column = new QWidget;
  column->setAutoFillBackground(false);
  auto* line = new kit::Line(look_, QBoxLayout::TopToBottom, 8, {12, 12});
  column->setLayout(line);
  // Without a role the text takes its colour from `set_color` afterwards, as the commit bodies do
  // with the ink from the settings.
  const auto text = [this](QLayout* into, const QString& t, double size, std::optional<Role> role,
                           bool mono = false) {
    auto* w = new kit::Text(look_, {t, size, mono}, role);
    w->set_wrap(true);
    into->addWidget(w);
    return w;
  };
  const auto small_button = [this](const char* label, keymap::Action action) {
    auto* b = new kit::Button(look_, palette::ButtonKind::Secondary, {1, 5},
                              {QString::fromUtf8(label), kit::sizes::fine, false});
    b->on_click = [this, action] { send(Message::Apply{ReviewChange::Key{action}}); };
    return b;
  };
  if (look.several) {
    text(line, look.title, kit::sizes::body, Role::Dim);
    for (const auto& entry : look.entries) {
      auto* item = new kit::Line(look_, QBoxLayout::TopToBottom, 5);
      auto* head = new kit::Line(look_, QBoxLayout::LeftToRight, 8);
      head->addWidget(new kit::Text(look_, {entry.short_id, kit::sizes::body, true}, Role::Dim), 0,
                      Qt::AlignTop);
      auto* subject = new kit::Text(look_, {entry.subject, kit::sizes::body, false}, Role::Text);
      subject->set_wrap(true);
      head->addWidget(subject, 1);
      item->addLayout(head);
      if (!entry.body.isEmpty()) {
        text(item, entry.body, look.font_size - 1, std::nullopt)->set_color(look.ink);
      }
      line->addLayout(item);
    }
  } else {
    OneCommitTexts texts;
    texts.subject = text(line, look.subject, 15, Role::Text);
    if (!look.refs.empty()) {
      auto* chips = new QWidget;
      auto* flow = new kit::FlowRow(look_, 5, 5, {}, chips);
      for (const auto& ref : look.refs) {
        flow->addWidget(new kit::Chip(look_, ref));
      }
      line->addWidget(chips);
    }
    if (!look.body.isEmpty()) {
      texts.body = text(line, look.body, look.font_size, std::nullopt);
      texts.body->set_color(look.ink);
    }
    texts.full_id = text(line, look.full_id, kit::sizes::fine, Role::Dim, true);
    texts.byline = text(line, look.byline, kit::sizes::fine, Role::Dim);
    one_commit_ = texts;
  }
  built_commits_ = look;
  auto* row = new kit::Line(look_, QBoxLayout::LeftToRight, 12);
  row->addStretch(1);
  // Each full build makes a new tick, and the old one goes with its column. It starts without the
  // review's state, which `apply` sets right after this method.
  messages_tick_ = new kit::Tick(look_);
  messages_tick_->on_toggle = [this] {
    send(Message::Apply{ReviewChange::TickOff{.target = review::TickTarget::Messages}});
  };
  auto* tick_line = new kit::Line(look_, QBoxLayout::LeftToRight, 0);
  tick_line->addWidget(messages_tick_, 0, Qt::AlignVCenter);
  const QString reviewed =
      look.several ? QStringLiteral("all reviewed") : QStringLiteral("reviewed");
  messages_tick_->setAccessibleName(reviewed);
  tick_line->addWidget(new kit::Text(look_, {reviewed, kit::sizes::body, false}, Role::Text), 0,
                       Qt::AlignVCenter);
  row->addLayout(tick_line);
  row->addWidget(small_button(look.several ? "comment on these commits" : "comment on this commit",
                              keymap::Action::comment_commit),
                 0, Qt::AlignVCenter);
  row->addStretch(1);
  line->addLayout(row);
  // The remarks move out of the column built before, which goes; moving drops the keyboard,
  // which the draft box gets back.
  QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr && !commit_remarks_->isAncestorOf(focused)) {
    focused = nullptr;
  }
  if (QWidget* before = commits->widget()) {
    before->layout()->removeWidget(commit_remarks_);
  }
  // The column already has its layout, so this makes it the parent of the remarks at once. It has
  // to come before `setWidget`: still under the old column, the cards and an open draft's editor
  // would be deleted with it.
  line->addWidget(commit_remarks_);
  line->addStretch(1);
  commits->setWidget(column);  // deletes the column built before
  // setWidget turns the fill on; the panel is drawn in the page colour, not the stock one.
  column->setAutoFillBackground(false);
  if (focused != nullptr) {
    focused->setFocus(Qt::OtherFocusReason);
  }
}

// Ends in one of three ways: new content when the key differs, new matches when only the search
// moved, or the content left alone. The pinned header is worked out in each case. The first pass
// has no key and so always sets content, which is why `canvas_key_` can be dereferenced further
// down.
void DiffPanel::update_canvas(const ReviewWindow& window) {
  const review::ReviewState& review = window.review;
  const auto* ready = std::get_if<review::FileView::Ready>(&review.file_view);
  CanvasKey key;
  key.file = ready != nullptr ? ready->diff : nullptr;
  key.view = review::layout_in_force(review);
  key.unfolded = review.unfolded;
  key.remarks = review.remarks;
  key.run_ids = review::run_ids(review);
  key.selection = review.selection;
  if (review.diff_cursor < review.diff_rows.size()) {
    key.cursor = review.diff_rows[review.diff_cursor];
  }
  // Where the draft's editor stands, not its text: typing in the draft box changes no row.
  if (review.draft) {
    key.draft = records::Draft{.text = {},
                               .edited_ident = review.draft->edited_ident,
                               .anchor_start = review.draft->anchor_start,
                               .anchor_end = review.draft->anchor_end,
                               .scope = review.draft->scope};
  }
  key.style =
      lines::diff_style(palette_of(window), window.colours, window.settings.font_size, review.wrap);
  if (key.file) {
    key.hunks_read.reserve(key.file->hunks.size());
    for (const auto& hunk : key.file->hunks) {
      key.hunks_read.push_back(progress::is_key_read(review.progress, hunk));
    }
  }
  key.kept_drafts = review::kept_draft_lines(review);
  const bool content_changed = !canvas_key_ || !(*canvas_key_ == key);
  if (key.file &&
      (!canvas_key_ || canvas_key_->file != key.file || canvas_key_->view != key.view)) {
    log::debug_line("diff of {} laid out {} (widest change {} columns, panel {} columns)",
                    escape_control(key.file->path),
                    key.view == layout::LayoutView::Unified ? "unified" : "side by side",
                    review.widest_change, review.panel_columns.value_or(0));
  }
  if (content_changed) {
    // Any difference in style raises the number, be it palette, colours, font size or wrap. The
    // first pass has nothing to compare with and leaves it as it is.
    if (canvas_key_ && !(canvas_key_->style == key.style)) {
      ++colour_generation_;
    }
    CanvasContent content = canvas_content(window);
    content.colour_generation = colour_generation_;
    // The row widgets are measured only later in the pass, by `rows->apply`. Until then the
    // heights known so far stand in, so rows with widgets don't lose their room and jump.
    content.child_heights = canvas->content().child_heights;
    const bool telling = QAccessible::isActive();
    // Has to be read before `set_content` replaces what it describes. Without an active
    // accessibility client the marks are not gathered at all.
    const CanvasMarks before = telling ? canvas_marks(*canvas) : CanvasMarks{};
    canvas->set_content(std::move(content));
    if (telling) {
      tell_canvas_change(*canvas, before);
    }
    canvas_key_ = std::make_unique<CanvasKey>(std::move(key));
    ++canvas_updates_;
  } else if (canvas_search_ != std::pair(review.search.generation, review.search.open)) {
    // A keystroke in the find box changes no row: the rows stay, only the matches are new.
    canvas->set_search(review.search);
  }
  // Remembered after either branch: new content already carries the search, so the next pass need
  // not set the same matches again.
  canvas_search_ = {review.search.generation, review.search.open};
  std::optional<std::size_t> pinned;
  // The sticky hunk may be left over from another file; it is pinned only when the file now shown
  // has lines for it.
  if (window.sticky_hunk && canvas_key_->file &&
      layout::hunk_lines(*canvas_key_->file, *window.sticky_hunk)) {
    pinned = window.sticky_hunk;
  }
  canvas->set_pinned(pinned);
  // The row widgets keep out from under the pinned header; its height is looked up only when
  // the header or the rows change.
  if (pinned != pinned_told_ || (pinned && content_changed)) {
    // Measured after the new content and pin are set, so the height belongs to the rows now laid
    // out. With nothing pinned it is 0 and the row widgets may use the full view.
    const auto band = pinned ? canvas->hunk_rect(*pinned) : std::nullopt;
    rows->set_pinned_height(band ? band->height() : 0);
    pinned_told_ = pinned;
  }
}

// Shared by the editor under the commits and the one under the note. `box` refers to the caller's
// own pointer: the first look creates the editor and `place` puts it in its layout once; after
// that it is only hidden and shown again. Without a look nothing is registered.
void DiffPanel::show_editor(RemarkEditorBox*& box, const std::optional<RemarkEditorLook>& look,
                            const ReviewWindow& window, WidgetRegistry& registry,
                            const std::function<void(RemarkEditorBox*)>& place) {
  if (!look) {
    if (box != nullptr && !box->isHidden()) {
      box->hide();
    }
    return;
  }
  if (box == nullptr) {
    box = new RemarkEditorBox(look_, post_);
    place(box);
  }
  box->set(*look, window);
  // `isHidden` tells whether the box itself was hidden. `isVisible` would also be false while its
  // page is not the current one, and would ask for a needless `show`.
  if (box->isHidden()) {
    box->show();
  }
  // Both editors use the same ids. They don't clash, because the commits page and the note page
  // are never the content of the same pass.
  registry.add("draft card", box);
  registry.add("draft", box->box->editor());
  registry.add("draft file", box->file);
}

// Keeps one card per remark shown and reuses cards by position: the list is cut or grown to the
// right length, then each card is given its remark. A card is thus not tied to a remark, and gets
// a new index when an earlier one goes.
void DiffPanel::update_commit_remarks(const ReviewWindow& window, WidgetRegistry& registry) {
  const review::ReviewState& review = window.review;
  // The remarks on the run, but the one the open draft edits.
  const std::optional<std::string> editing =
      review.draft ? review.draft->edited_ident : std::nullopt;
  std::vector<std::size_t> shown;
  for (const std::size_t index : review::commit_remark_indices(review)) {
    if (!editing || review.remarks[index].ident != *editing) {
      shown.push_back(index);
    }
  }
  auto* line = static_cast<QBoxLayout*>(commit_remarks_->layout());
  while (commit_cards_.size() > shown.size()) {
    // Later: the press of its "remove" may be what brought this pass.
    commit_cards_.back()->hide();
    commit_cards_.back()->deleteLater();
    commit_cards_.pop_back();
  }
  while (commit_cards_.size() < shown.size()) {
    auto* card = new RemarkCardBox(look_, post_);
    // Inserted right after the cards in use, so the editor, which was appended to the layout,
    // stays below them.
    line->insertWidget(static_cast<int>(commit_cards_.size()), card);
    commit_cards_.push_back(card);
  }
  for (std::size_t k = 0; k < shown.size(); ++k) {
    if (const auto card = remark_card(review, shown[k])) {
      commit_cards_[k]->set(*card, shown[k]);
    }
  }
  std::optional<RemarkEditorLook> editor;
  if (review.draft && review.draft->scope == records::DraftScope::WholeCommits) {
    editor = remark_editor(review);
  }
  show_editor(commit_editor_, editor, window, registry,
              [&](RemarkEditorBox* made) { line->addWidget(made); });
  const bool any = !shown.empty() || editor.has_value();
  // True exactly when the visibility is wrong: hidden with something to show, or showing with
  // nothing. `setVisible` is called only then.
  if (commit_remarks_->isHidden() == any) {
    commit_remarks_->setVisible(any);
  }
}

// Called on every pass, whatever the content; with `shown` false it hides the editor left from an
// earlier note page.
void DiffPanel::update_note_editor(const ReviewWindow& window, WidgetRegistry& registry,
                                   bool shown) {
  const review::ReviewState& review = window.review;
  // A draft about the file or its lines has no diff to stand in: it stands under the note.
  std::optional<RemarkEditorLook> editor;
  if (shown && review.selected_file && review.draft &&
      review.draft->scope != records::DraftScope::WholeCommits) {
    editor = remark_editor(review);
  }
  show_editor(note_editor_, editor, window, registry, [&](RemarkEditorBox* made) {
    static_cast<kit::Box*>(note_page_)->line()->insertWidget(1, made);
  });
}

void DiffPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  report_columns();
}

// Tells the review how many columns of the diff font fit the panel. It runs on resizing and on a
// new font size, and sends only when the count differs from the one told before.
void DiffPanel::report_columns() {
  // Before the first `apply` the font size has not been taken from the settings, so an early
  // resize is ignored; `apply` reports by itself.
  if (!built_ || width() <= 0) {
    return;
  }
  // The canvas's own font: Liberation Mono at the diff's font size in pixels.
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::Monospace);
  // From pixels to points: 14 px at 96 dpi is 14 × 72 / 96 = 10.5 pt. The lower bound of 1 keeps a
  // dpi of zero from dividing.
  font.setPointSizeF(font_size_ * 72.0 / std::max(1, logicalDpiY()));
  const double advance = QFontMetricsF(font, this).horizontalAdvance(QLatin1Char('0'));
  // Rounded down, so a column that fits only in part isn't counted: 1000 px with an advance of 8.4
  // px gives 119.
  const auto columns = static_cast<std::size_t>(std::max(0.0, width() / std::max(1.0, advance)));
  // Told at every change of the count: whether two sides fit depends on the file shown.
  if (columns_told_ == columns) {
    return;
  }
  // Stored before sending, so that if the message leads straight back here, the same count is not
  // sent twice.
  columns_told_ = columns;
  log::debug_line("diff panel: {} px, {} columns of the diff font", width(), columns);
  send(Message::Apply{review::ReviewChange::PanelColumns{.columns = columns}});
}

void DiffPanel::apply(const ReviewWindow& window, WidgetRegistry& registry) {
  apply(diff_panel_look(window), window, registry);
}

// Only the page named by `look.content` is brought up to date; the others keep their old state
// until they are shown again. Ids are registered on every pass, also for widgets that did not
// change.
void DiffPanel::apply(const DiffPanelLook& look, const ReviewWindow& window,
                      WidgetRegistry& registry) {
  const bool first = !built_;
  // Set before `report_columns`, which returns at once while this is false.
  built_ = true;
  if (first || font_size_ != window.settings.font_size) {
    font_size_ = window.settings.font_size;
    // Forgetting the last count makes the new font size report even if the number of columns comes
    // out the same.
    columns_told_.reset();
    report_columns();
  }
  header->set(look.header);
  if (look.find) {
    find->set(*look.find);
  }
  if (find->isHidden() == look.find.has_value()) {
    find->setVisible(look.find.has_value());
  }
  // `shown_` says nothing yet on the first pass, so `first` forces the note and its colour to be
  // set then.
  if (first || look.note != shown_.note || look.note_danger != shown_.note_danger) {
    note->set_text(look.note);
    note->set_role(look.note_danger ? Role::DangerBase : Role::Dim);
    // The page takes the keyboard while the note is all the panel shows.
    note_page_->setAccessibleName(look.note);
  }
  switch (look.content) {
    case DiffContent::Note:
      stack->setCurrentWidget(note_page_);
      break;
    case DiffContent::Commits:
      // The null test covers a page never built, where the tick used just below would not exist.
      // On returning from another page with an equal look, a single commit still takes the short
      // way in `build_commits`.
      if (shown_.content != DiffContent::Commits || !(look.commits == shown_.commits) ||
          messages_tick_ == nullptr) {
        build_commits(look.commits);
      }
      // The tick's state is not part of `look.commits`, so ticking the messages rebuilds nothing
      // and has to be set on each pass.
      messages_tick_->set_state(look.messages_tick);
      stack->setCurrentWidget(commits);
      registry.add("diff", commits);
      update_commit_remarks(window, registry);
      break;
    case DiffContent::Text:
      update_canvas(window);
      // The row widgets' heights go into the canvas before its targets are read.
      rows->apply(window);
      stack->setCurrentWidget(canvas);
      registry.add("diff", canvas);
      for (const auto& target : canvas->targets()) {
        // The aligned rectangle rounds outwards to whole pixels: a row from 10.4 to 20.2 is
        // registered as 10 to 21, so none of it is cut off.
        registry.add(target.id, canvas, target.rect.toAlignedRect(), target.hunk);
      }
      rows->register_ids(registry);
      break;
    case DiffContent::Picture:
      // Made at the first picture and kept in the stack from then on.
      if (picture == nullptr) {
        picture = make_picture_view(look_, post_);
        stack->addWidget(picture);
      }
      picture->show_state(window, registry);
      stack->setCurrentWidget(picture);
      break;
  }
  update_note_editor(window, registry, look.content == DiffContent::Note);
  if (look.find) {
    registry.add("search", find->box);
    registry.add("search close", find->close);
  }
  // Has to come last: the comparisons above need the look of the pass before.
  shown_ = look;
}

}  // namespace drevik::window
