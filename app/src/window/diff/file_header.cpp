/*
 * Turns the review state into a plain description of the diff panel's header and brings the
 * header's widgets in line with it. Data goes one way: file_header_look reads the window into a
 * FileHeaderLook, FileHeader::set compares that with the look last shown and updates texts,
 * colours and visibility. Clicks and language picks change nothing here by themselves; they go out
 * through send as messages, built from the look kept in shown_. The title line has its own row
 * widget, which keeps a rename's whole paths apart from the texts displayed, so that they can be
 * cut and restored as the width changes.
 */
#include "window/diff/file_header.hpp"

#include <fmt/format.h>

#include <QAbstractItemView>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <variant>

#include "base/escape.hpp"
#include "progress/progress.hpp"
#include "render/highlight.hpp"
#include "review/access.hpp"
#include "session/session.hpp"
#include "window/kit/paint.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window {
namespace {

using kit::qt_text;
using palette::ButtonKind;
using palette::Role;

// Starts with an empty label. The comment button gets its text in the constructor of the header,
// the others on each changed pass of set().
kit::Button* small_toggle(const kit::Look& look, QWidget* parent) {
  return new kit::Button(look, ButtonKind::Secondary, {1, 5}, {{}, kit::sizes::fine, false},
                         parent);
}

}  // namespace

// The title on one line: a rename's old path, the arrow and the path, then the letter 12 apart.
// Where the room is short the two paths share it (kit::share_room), each cut in its own middle,
// so that neither name is lost to the other; the arrow and the letter stay whole.
class TitleRow : public QWidget {
 public:
  // Takes the four texts over as children, so they live as long as the row. The look is kept by
  // reference and must outlive the row too.
  TitleRow(const kit::Look& look, kit::Text* old_path, kit::Text* arrow, kit::Text* path,
           kit::Text* letter)
      : look_(look), parts_{old_path, arrow, path, letter} {
    for (kit::Text* part : parts_) {
      part->setParent(this);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // Asks for the room the whole paths need even while they are displayed cut; a hint taken from
  // the cut texts would keep the row narrow once it had shrunk. Widths are rounded up: paths of
  // 80.4 and 90.2 count as 81 and 91. Hidden parts add nothing.
  QSize sizeHint() const override {
    int width = 0;
    int height = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      const kit::Text* part = parts_[i];
      if (!part->isHidden()) {
        // A rename's paths as they are, not as cut for the last width.
        const bool path = (i == 0 || i == 2) && !full_.first.isEmpty() && !full_.second.isEmpty();
        width +=
            path
                ? static_cast<int>(std::ceil(full_width(i == 0 ? full_.first : full_.second, part)))
                : part->sizeHint().width();
        height = std::max(height, part->sizeHint().height());
      }
    }
    return {width + letter_gap(), height};
  }
  // The paths count as nothing here, so the row may shrink until only the arrow, the letter and
  // its gap are left.
  QSize minimumSizeHint() const override {
    return {fixed_width() + letter_gap(), sizeHint().height()};
  }

  /// The rename's two paths as they are; cut around what differs where they do not fit.
  void set_paths(const QString& old_path, const QString& path) {
    // Either one empty means there is no rename to fit, and place() then leaves the texts as they
    // were set. The new path's own text is set by the caller beforehand; call refit() afterwards.
    full_ = {old_path, path};
    parts_[0]->set_text(old_path);
  }

  /// Lays the parts out again: a text or what is shown changed.
  void refit() {
    updateGeometry();
    place();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

 private:
  // Measures a text in the part's own size and style by swapping the text in a copy of its
  // wording, so the part on screen is not touched.
  [[nodiscard]] double full_width(const QString& text, const kit::Text* part) const {
    kit::Wording wording = part->wording();
    wording.text = text;
    return kit::text_size(wording, look_).width();
  }
  [[nodiscard]] int shown_width(const kit::Text* part) const {
    return part->isHidden() ? 0 : part->sizeHint().width();
  }
  [[nodiscard]] int fixed_width() const { return shown_width(parts_[1]) + shown_width(parts_[3]); }
  [[nodiscard]] int letter_gap() const { return parts_[3]->isHidden() ? 0 : look_.ipx(12); }

  // Picks the texts first and the positions second, since the widths shared out below are read
  // from the size hints of the texts just set. With a width of 300, an arrow of 20, a letter of 10
  // and a gap of 12, the paths have 258: two of 150 and 140 need 290 and are cut.
  void place() {
    // A rename too wide for the row shows what its paths do not share, each part whole.
    if (!parts_[0]->isHidden() && !full_.first.isEmpty() && !full_.second.isEmpty()) {
      const auto wide = [&](const QString& text, const kit::Text* part) {
        return full_width(text, part);
      };
      // Held at 0 when the row is narrower than the arrow, the letter and the gap together.
      const double room = std::max(0, width() - fixed_width() - letter_gap());
      if (wide(full_.first, parts_[0]) + wide(full_.second, parts_[2]) > room) {
        auto [old_cut, new_cut] = kit::around_difference(full_.first, full_.second);
        if (wide(old_cut, parts_[0]) + wide(new_cut, parts_[2]) > room) {
          // The second attempt, with 0 as the last argument, replaces both cuts. Its result is not
          // measured again; share_room below settles the widths whatever comes out.
          std::tie(old_cut, new_cut) = kit::around_difference(full_.first, full_.second, 0);
        }
        parts_[0]->set_text(old_cut);
        parts_[2]->set_text(new_cut);
      } else {
        // An earlier, narrower pass may have left cut texts in the parts, so the whole paths are
        // put back once they fit.
        parts_[0]->set_text(full_.first);
        parts_[2]->set_text(full_.second);
      }
    }
    const auto [old_width, path_width] =
        kit::share_room(shown_width(parts_[0]), shown_width(parts_[2]),
                        std::max(0, width() - fixed_width() - letter_gap()));
    // Rounded down, so that the two paths together never exceed the shares they were given: 80.6
    // and 77.4 become 80 and 77.
    const std::array<int, 4> widths{static_cast<int>(std::floor(old_width)), shown_width(parts_[1]),
                                    static_cast<int>(std::floor(path_width)),
                                    shown_width(parts_[3])};
    int x = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i]->isHidden()) {
        continue;
      }
      // Only the letter has a gap before it. Widths of 100, 20, 90 and 10 with a gap of 12 put the
      // parts at 0, 100, 120 and 222.
      x += i == 3 ? letter_gap() : 0;
      const int h = parts_[i]->sizeHint().height();
      // Centred in the height: a part 18 high in a row of 24 starts at 3.
      parts_[i]->setGeometry(x, (height() - h) / 2, widths[i], h);
      x += widths[i];
    }
  }

  const kit::Look& look_;
  // Addressed by index throughout: 0 the old path, 1 the arrow, 2 the path, 3 the letter.
  std::array<kit::Text*, 4> parts_;
  std::pair<QString, QString> full_;
};

// The switch has no default, so a compiler can warn when a status is added without a letter. The
// return after it covers values outside the enumeration.
char status_letter(model::ChangeStatus status) {
  switch (status) {
    case model::ChangeStatus::Added:
      return 'A';
    case model::ChangeStatus::Deleted:
      return 'D';
    case model::ChangeStatus::Modified:
      return 'M';
    case model::ChangeStatus::Renamed:
      return 'R';
    case model::ChangeStatus::TypeChanged:
      return 'T';
  }
  return 'M';
}

// Takes the first binding of the action when there are several. An action without a binding gives
// the bare label, with no empty brackets.
std::string label_with_chord(const keymap::KeyMap& keymap, std::string_view label,
                             keymap::Action action) {
  const auto binding = std::ranges::find(keymap.bindings, action, &keymap::KeyBinding::action);
  if (binding == keymap.bindings.end()) {
    return std::string(label);
  }
  return fmt::format("{}  ({})", label, keymap::chord_text(*binding));
}

// Fills the look in stages and returns as soon as the rest does not apply: after a failure,
// without a ready diff, and for a picture diff. Fields not reached keep their defaults, so a new
// field for text diffs belongs after the last of these returns.
FileHeaderLook file_header_look(const ReviewWindow& window) {
  const review::ReviewState& review = window.review;
  FileHeaderLook look;
  look.focused = review.focus == review::Panel::DiffPanel;
  // Goes behind the letter when a file is shown ("M •") and behind the title otherwise, so a path
  // is never altered by it.
  const std::string mark = look.focused ? " •" : "";
  const model::FileChange* file = review::picked_file(review);
  const auto commits = review::loaded_commits(review);
  if (file != nullptr) {
    look.title_is_path = true;
    // A name's control characters as escapes: a line feed must not cut it in two.
    look.title = qt_text(escape_control(file->path));
    if (file->old_path && *file->old_path != file->path) {
      look.old_path = qt_text(escape_control(*file->old_path));
    }
    look.letter = qt_text(fmt::format("{}{}", status_letter(file->status), mark));
    look.file_buttons = true;
    look.copy_path =
        qt_text(label_with_chord(review.keymap, "copy path", keymap::Action::copy_path));
  } else if (!review.selected_file && !commits.empty()) {
    // The bounds check matters when the run points past the commits loaded so far; the plural
    // title is used then.
    const bool one = review.run_first == review.run_last && review.run_last < commits.size();
    look.title =
        qt_text(fmt::format("{}{}", one ? "commit description" : "commit descriptions", mark));
  } else {
    look.title = qt_text(fmt::format("diff{}", mark));
  }

  const auto& view = static_cast<const review::FileView::variant&>(review.file_view);
  if (const auto* failed = std::get_if<review::FileView::Failed>(&view);
      failed != nullptr && file != nullptr) {
    look.second_row = true;
    look.failure = qt_text(failed->message);
    return look;
  }
  const model::FileDiff* diff = review::ready_diff(review);
  if (diff == nullptr) {
    return look;
  }
  look.text_diff = !diff->pictures.has_value();
  // A text diff always has its second row, for the hunk count and the toggles; a picture diff has
  // one only when there is a note or a notice to show.
  look.second_row = look.text_diff || diff->note.has_value() || !diff->notices.empty();
  if (diff->note) {
    look.note = qt_text(*diff->note);
  }
  std::string notices;
  for (const std::string& notice : diff->notices) {
    notices += (notices.empty() ? "" : " · ") + notice;
  }
  look.notices = qt_text(notices);
  if (!look.text_diff) {
    return look;
  }
  look.hunks = diff->hunks.size();
  // Counts the hunks whose key the progress holds as read, afresh on each pass, so it cannot drift
  // from the hunks now in the diff.
  look.hunks_read =
      static_cast<std::size_t>(std::ranges::count_if(diff->hunks, [&](const model::DiffHunk& hunk) {
        return progress::is_key_read(review.progress, hunk);
      }));
  const bool unified = review::layout_in_force(review) == layout::LayoutView::Unified;
  // Names the layout in force, not the one a click would lead to.
  look.layout_label = qt_text(label_with_chord(review.keymap, unified ? "unified" : "side by side",
                                               keymap::Action::toggle_split));
  look.wrap_label = qt_text(label_with_chord(review.keymap, "wrap", keymap::Action::toggle_wrap));
  look.wrap = review.wrap;
  if (file != nullptr) {
    look.picker = true;
    look.languages.reserve(window.language_names.size());
    for (const auto& name : window.language_names) {
      look.languages.push_back(qt_text(name));
    }
    look.language_key = render::language_key(file->path);
    if (window.session && window.session->highlighter) {
      // The language stays unset unless one was chosen for this path. The picker then shows its
      // placeholder and the "guess" button is hidden.
      if (const auto chosen = window.session->highlighter->language_override(file->path)) {
        look.language = qt_text(*chosen);
      }
    }
  }
  return look;
}

// Builds every widget once and wires the handlers; texts that depend on the state wait for the
// first set(). The handlers read shown_ when they run, so they need no new wiring when another
// file is shown.
FileHeader::FileHeader(const kit::Look& look, Post post, QWidget* parent)
    : kit::Box(look, {}, {4, 8}, parent),
      old_title(new kit::Text(look, {{}, kit::sizes::body, true}, Role::Dim)),
      arrow(new kit::Text(look, {QString::fromUtf16(kit::rename_arrow), kit::sizes::body, true},
                          Role::Dim)),
      title(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Dim)),
      letter(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Dim)),
      copy_path(small_toggle(look, nullptr)),
      comment(small_toggle(look, nullptr)),
      buttons(new QWidget),
      second(new QWidget),
      read(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Text)),
      meter(new kit::Meter(look)),
      layout(small_toggle(look, nullptr)),
      wrap(small_toggle(look, nullptr)),
      picker(new QComboBox),
      guess(new kit::Button(look, ButtonKind::Text, {0, 5},
                            {QStringLiteral("guess"), kit::sizes::fine, false})),
      note(new kit::Text(look, {{}, kit::sizes::body, false}, Role::WarningBase)),
      notices(new kit::Text(look, {{}, kit::sizes::body, false}, Role::WarningBase)),
      failure(new kit::Text(look, {{}, kit::sizes::body, false}, Role::DangerBase)),
      post_(std::move(post)) {
  line()->set_spacing(8);
  // The buttons at the row's right end; where the panel is too narrow for the whole title
  // beside them, they go onto a line of their own, and a title wider than the panel is cut in
  // its middle.
  auto* first = new QWidget;
  auto* first_line = new kit::FlowRow(look, 12, 5, {}, first);
  first_line->set_last_at_end(true);
  old_title->set_fill(true);
  title->set_fill(true);
  named_ = new TitleRow(look, old_title, arrow, title, letter);
  first_line->addWidget(named_);
  auto* buttons_line = new kit::FlowRow(look, 8, 5, {}, buttons);
  buttons_line->addWidget(copy_path);
  buttons_line->addWidget(comment);
  first_line->addWidget(buttons);
  comment->label()->set_text(QStringLiteral("comment on this file"));
  line()->addWidget(first);

  // Onto a further line where the panel is too narrow, the note wrapped within it.
  auto* second_line = new kit::FlowRow(look, 12, 5, {}, second);
  second_line->addWidget(read);
  second_line->addWidget(meter);
  second_line->addWidget(layout);
  second_line->addWidget(wrap);
  // Neither a click nor the tab key gives the picker the keyboard focus, so key presses keep going
  // to the widget that had it.
  picker->setFocusPolicy(Qt::NoFocus);
  kit::pass_wheel_on(picker);
  picker->setPlaceholderText(QStringLiteral("as guessed"));
  picker->setAccessibleName(QStringLiteral("language"));
  // The list it opens reads as what it offers, not as an unnamed list.
  picker->view()->setAccessibleName(QStringLiteral("languages"));
  picker->view()->window()->setAccessibleName(QStringLiteral("languages"));
  picker->setFixedWidth(look.ipx(150));
  picker->setFont(look.font(kit::sizes::fine));
  second_line->addWidget(picker);
  second_line->addWidget(guess);
  note->set_wrap(true);
  second_line->addWidget(note);
  notices->set_wrap(true);
  second_line->addWidget(notices);
  failure->set_wrap(true);
  second_line->addWidget(failure);
  line()->addWidget(second);
  // set() does not touch the picker's width and font, so they are renewed here when the look
  // changes. With the picker as context, Qt drops the connection when the picker is destroyed.
  connect(&look, &kit::Look::changed, picker, [this, &look] {
    picker->setFixedWidth(look.ipx(150));
    picker->setFont(look.font(kit::sizes::fine));
  });

  // Makes a handler that holds its own copy of the action, since it runs long after the
  // constructor has returned. The buttons thus send the same keymap actions their labels name the
  // chords of.
  const auto key = [this](keymap::Action action) {
    return [this, action] { send(Message::Apply{review::ReviewChange::Key{action}}); };
  };
  copy_path->on_click = key(keymap::Action::copy_path);
  comment->on_click = key(keymap::Action::comment_file);
  layout->on_click = key(keymap::Action::toggle_split);
  wrap->on_click = key(keymap::Action::toggle_wrap);
  // Qt emits activated only for a choice by the user, so filling the picker in set() sends
  // nothing. The index is looked up in shown_.languages, which must therefore keep the order of
  // the picker's items.
  connect(picker, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < shown_.languages.size()) {
      send(Message::PickLanguage{shown_.language_key,
                                 shown_.languages[static_cast<std::size_t>(index)].toStdString()});
    }
  });
  // No language in the message means none is chosen for this key.
  guess->on_click = [this] { send(Message::PickLanguage{shown_.language_key, std::nullopt}); };
}

void FileHeader::send(Message message) const {
  // Without a receiver the message is dropped.
  if (post_) {
    post_(std::move(message));
  }
}

// Does nothing when the look equals the last one. built_ lets the first call through even if its
// look equals the default one in shown_, as the widgets have not been filled by then.
void FileHeader::set(const FileHeaderLook& look) {
  if (built_ && look == shown_) {
    return;
  }
  built_ = true;
  const auto show = [](QWidget* w, bool shown) {
    // Compares the widget's own hidden flag; isVisible() would also be false while a parent is
    // hidden, and would lead to needless calls.
    if (w->isHidden() == shown) {
      w->setVisible(shown);
    }
  };
  // The whole title goes in first; for a rename, place() may cut it afterwards. A title that is no
  // path is passed on as an empty path, so it is never treated as half of a rename.
  title->set_wording({look.title, kit::sizes::body, look.title_is_path});
  named_->set_paths(look.old_path, look.title_is_path ? look.title : QString());
  letter->set_text(look.letter);
  for (kit::Text* part : {old_title, arrow, title, letter}) {
    part->set_role(look.focused ? Role::PrimaryStrong : Role::Dim);
  }
  show(old_title, !look.old_path.isEmpty());
  show(arrow, !look.old_path.isEmpty());
  show(letter, !look.letter.isEmpty());
  // Has to follow the texts and the show calls above, because the row measures the texts and skips
  // hidden parts.
  named_->refit();
  copy_path->label()->set_text(look.copy_path);
  show(buttons, look.file_buttons);

  show(second, look.second_row);
  read->set_text(QStringLiteral("%1/%2 hunk(s) read").arg(look.hunks_read).arg(look.hunks));
  meter->set(look.hunks_read, look.hunks);
  layout->label()->set_text(look.layout_label);
  wrap->label()->set_text(look.wrap_label);
  wrap->set_kind(look.wrap ? ButtonKind::Primary : ButtonKind::Secondary);
  for (QWidget* w :
       {static_cast<QWidget*>(read), static_cast<QWidget*>(layout), static_cast<QWidget*>(wrap)}) {
    show(w, look.text_diff);
  }
  // A text diff without hunks still reads "0/0 hunk(s) read", but has no meter.
  show(meter, look.text_diff && look.hunks > 0);
  // Refilled only when the names differ, as clearing also loses the current item. The count is
  // compared as well, so the picker is filled even if the names match those in shown_ while it
  // holds other items.
  if (look.languages != shown_.languages ||
      picker->count() != static_cast<int>(look.languages.size())) {
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (const auto& name : look.languages) {
      picker->addItem(name);
    }
  }
  {
    const QSignalBlocker blocker(picker);
    // Comes after the refill, which resets the index. findText gives -1 for a name not in the
    // list, which shows the placeholder just as no choice does.
    picker->setCurrentIndex(look.language ? picker->findText(*look.language) : -1);
  }
  show(picker, look.picker);
  show(guess, look.picker && look.language.has_value());
  note->set_text(look.note);
  show(note, !look.note.isEmpty());
  notices->set_text(look.notices);
  show(notices, !look.notices.isEmpty());
  failure->set_text(look.failure);
  show(failure, !look.failure.isEmpty());
  // Stored last, because the language comparison above still needs the previous look.
  shown_ = look;
}

}  // namespace drevik::window
