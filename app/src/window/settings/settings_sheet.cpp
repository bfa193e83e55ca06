/*
 * Builds the settings sheet's widgets and keeps them in step with a `SettingsSheetLook`. The
 * constructor lays out the fixed parts; `set` then applies a look, making the setting rows from
 * the first look that has some and rebuilding the tag and language lists when they change. User
 * actions go the other way, as messages through `post_`, and the result comes back with a later
 * `set`. Handlers read `shown_` or their row's stored look when they fire, so both must hold the
 * new look before widgets are filled. Where filling a widget could be mistaken for a user's
 * action, its signals are blocked.
 */
#include "window/settings/settings_sheet.hpp"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSignalBlocker>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "window/input/key_binding.hpp"
#include "window/kit/style.hpp"
#include "window/kit/text_sizes.hpp"
#include "window/settings/settings_edit.hpp"
#include "window/settings/settings_file.hpp"

namespace drevik::window {
namespace {

using palette::ButtonKind;
using palette::Role;

// A left press on the groove sets the handle there, as a press on the handle would.
class JumpingStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    // The answer is the set of mouse buttons that jump to the pressed place instead of moving by a
    // page. Other hints keep the base style's answer.
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) {
      return Qt::LeftButton;
    }
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

QString qt(const std::string& text) { return QString::fromStdString(text); }

QStringList qt_list(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(static_cast<int>(texts.size()));
  for (const auto& text : texts) {
    list.push_back(qt(text));
  }
  return list;
}

// The combo box's options, replaced only when they differ; then the selection.
void set_options(QComboBox& box, const std::vector<std::string>& options,
                 std::optional<std::size_t> selected) {
  // Clearing and refilling the box moves its current index, which would otherwise be signalled as
  // a change.
  const QSignalBlocker blocker(&box);
  const QStringList wanted = qt_list(options);
  QStringList have;
  for (int i = 0; i < box.count(); ++i) {
    have.push_back(box.itemText(i));
  }
  if (have != wanted) {
    box.clear();
    box.addItems(wanted);
  }
  // An index of -1 selects nothing, and the placeholder shows where one is set. A selection past
  // the end, such as 3 among 3 options, also becomes -1.
  const int index = selected && *selected < options.size() ? static_cast<int>(*selected) : -1;
  if (box.currentIndex() != index) {
    box.setCurrentIndex(index);
  }
}

void set_visible(QWidget* widget, bool visible) {
  // `isHidden` tells whether the widget itself was hidden, whereas `isVisible` is also false while
  // a parent is hidden. Equality with the wanted visibility therefore means that the state has to
  // change.
  if (widget != nullptr && widget->isHidden() == visible) {
    widget->setVisible(visible);
  }
}

// The new widget has no parent until the caller adds it to a layout, which the caller must do. The
// layout is handed out through `line` when the caller needs to add to it with stretch or
// alignment.
QWidget* line_widget(const kit::Look& look, QBoxLayout::Direction direction, double spacing,
                     kit::Line** line = nullptr) {
  auto* widget = new QWidget;
  auto* layout = new kit::Line(look, direction, spacing);
  widget->setLayout(layout);
  if (line != nullptr) {
    *line = layout;
  }
  return widget;
}

}  // namespace

// `QSlider` holds whole numbers, so this one counts in halves: 13.5 is kept as step 27. Whoever
// reads `value()` or listens to `valueChanged` must divide by two.
HalfStepSlider::HalfStepSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  auto* style = new JumpingStyle;
  // `setStyle` does not take ownership, so the slider is made the style's parent and deletes it.
  style->setParent(this);
  setStyle(style);
  setFocusPolicy(Qt::NoFocus);
  setSingleStep(1);
  setPageStep(1);
  // With tracking on, `valueChanged` fires during the drag and not just at its end, so the text
  // follows the handle.
  setTracking(true);
}

void HalfStepSlider::set_range(double minimum, double maximum) {
  // Bounds are doubled like the value: a range of 8 to 32.5 becomes steps 16 to 65.
  const int low = static_cast<int>(std::lround(minimum * 2));
  const int high = static_cast<int>(std::lround(maximum * 2));
  if (this->minimum() != low || this->maximum() != high) {
    setRange(low, high);
  }
}

void HalfStepSlider::set_position(double value) {
  // Rounds to the nearest half, with ties away from zero: 13.3 gives 26.6 and so step 27, shown as
  // 13.5, and 12.25 gives 24.5 and so step 25.
  const int steps = static_cast<int>(std::lround(value * 2));
  if (this->value() != steps) {
    setValue(steps);
  }
}

// `look` is kept by reference and must outlive the sheet. Which blocks are visible is not settled
// here but by the first `set`.
SettingsSheet::SettingsSheet(const kit::Look& look, Post post, QWidget* parent)
    : QScrollArea(parent), look_(look), post_(std::move(post)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  viewport()->setAutoFillBackground(false);

  auto* column = new QWidget;
  column->setAutoFillBackground(false);
  auto* line = new kit::Line(look_, QBoxLayout::TopToBottom, 8, {0, 8});
  column->setLayout(line);

  kit::Line* tab_line = nullptr;
  auto* tab_row = line_widget(look_, QBoxLayout::LeftToRight, 8, &tab_line);
  for (const SettingsFile file :
       {SettingsFile::Yours, SettingsFile::RepoShared, SettingsFile::RepoYours}) {
    auto* tab =
        new kit::Button(look_, ButtonKind::Secondary, {2, 8},
                        {qt(std::string(settings_file_label(file))), kit::sizes::body, false});
    tab->on_click = [this, file] { send(SettingsMessage::ChooseFile{file}); };
    // The slot is the enum's value, not the loop's position, because `set` finds the open tab by
    // comparing that value with the index.
    tabs_[static_cast<std::size_t>(file)] = tab;
    tab_line->addWidget(tab);
  }
  tab_line->addStretch(1);
  line->addWidget(tab_row);

  // Takes the place of the whole body when the look has no file line; `set` shows one or the
  // other.
  nowhere_ = new kit::Text(
      look_,
      {QStringLiteral("no repository, so there is nowhere to put this"), kit::sizes::body, false},
      Role::Dim);
  line->addWidget(nowhere_);

  kit::Line* body = nullptr;
  body_ = line_widget(look_, QBoxLayout::TopToBottom, 8, &body);
  line->addWidget(body_);
  file_line_ = new kit::Text(look_, {{}, kit::sizes::fine, false}, Role::Dim);
  file_line_->set_wrap(true);
  body->addWidget(file_line_);

  kit::Line* error_line = nullptr;
  // Takes the controls' place while the raw text does not parse. The raw editor further down stays
  // visible, so the text can be corrected there.
  error_block_ = line_widget(look_, QBoxLayout::TopToBottom, 5, &error_line);
  error_ = new kit::Text(look_, {{}, kit::sizes::body, false}, Role::DangerBase);
  error_->set_wrap(true);
  error_line->addWidget(error_);
  auto* waiting = new kit::Text(
      look_,
      {QStringLiteral("the controls are waiting for this to parse"), kit::sizes::fine, false},
      Role::Dim);
  error_line->addWidget(waiting);
  body->addWidget(error_block_);

  kit::Line* controls = nullptr;
  controls_ = line_widget(look_, QBoxLayout::TopToBottom, 12, &controls);
  // Left empty here, since the rows are not known until a look brings them; `build_rows` fills it.
  rows_block_ = line_widget(look_, QBoxLayout::TopToBottom, 5);
  controls->addWidget(rows_block_);
  tags_block_ = line_widget(look_, QBoxLayout::TopToBottom, 5);
  controls->addWidget(tags_block_);

  kit::Line* languages = nullptr;
  auto* languages_column = line_widget(look_, QBoxLayout::TopToBottom, 5, &languages);
  languages->addWidget(
      new kit::Text(look_, {QStringLiteral("Languages"), kit::sizes::body, false}, Role::Text));
  languages->addWidget(
      new kit::Text(look_,
                    {QStringLiteral("what a file is highlighted as, whatever its name suggests"),
                     kit::sizes::fine, false},
                    Role::Dim));
  languages_block_ = line_widget(look_, QBoxLayout::TopToBottom, 5);
  languages->addWidget(languages_block_);
  kit::Line* entry = nullptr;
  auto* entry_row = line_widget(look_, QBoxLayout::LeftToRight, 8, &entry);
  new_language_ = new QLineEdit;
  leave_on_tab(*new_language_, true);
  new_language_->setPlaceholderText(QStringLiteral("name or extension"));
  // Widths are noted unscaled and turned into pixels by `apply_look`, so a change of scale can set
  // them again.
  widths_.emplace_back(new_language_, 190);
  // `textEdited` fires for the user's typing and not for `setText`, so showing a look does not
  // send the name back.
  QObject::connect(new_language_, &QLineEdit::textEdited, this, [this](const QString& text) {
    send(SettingsMessage::LanguageNameTyped{text.toStdString()});
  });
  entry->addWidget(new_language_);
  language_picker_ = new QComboBox;
  kit::pass_wheel_on(language_picker_);
  language_picker_->setPlaceholderText(QStringLiteral("pick a language"));
  widths_.emplace_back(language_picker_, 230);
  // `activated` fires for a user's choice, even of the entry already selected, and not when the
  // program changes the index.
  QObject::connect(
      language_picker_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        // The name is taken from the last look and not from the field. Typing reached the state
        // through `LanguageNameTyped` and came back with `set`. The index is checked against the
        // same look's list.
        const auto& names = shown_.language_names;
        if (index >= 0 && static_cast<std::size_t>(index) < names.size()) {
          send(SettingsMessage::SetLanguage{std::string(trim_white_space(shown_.new_language)),
                                            names[static_cast<std::size_t>(index)]});
        }
      });
  entry->addWidget(language_picker_);
  language_hint_ = new kit::Text(
      look_,
      {QStringLiteral("name a file or an extension, then say what it is"), kit::sizes::fine, false},
      Role::Dim);
  entry->addWidget(language_hint_);
  entry->addStretch(1);
  languages->addWidget(entry_row);
  controls->addWidget(languages_column);
  body->addWidget(controls_);

  auto* itself = new kit::Text(
      look_,
      {QStringLiteral("the file itself — everything else lives here"), kit::sizes::fine, false},
      Role::Dim);
  body->addWidget(itself);
  raw_ = new TextBoxEditor;
  // Pasted text arrives without its formatting, as the file is plain text.
  raw_->setAcceptRichText(false);
  raw_->setLineWrapMode(QTextEdit::NoWrap);
  raw_->set_action_handler(
      [this](const EditorAction& action) { send(SettingsMessage::RawAction{action}); });
  // `keymap_` is read when a key is pressed, so a new keymap given to `set` applies without
  // installing the handler again.
  raw_->set_key_handler([this](const QKeyEvent& event) {
    return editor_key_answer(keymap_, BoxRole::RawText, event);
  });
  body->addWidget(raw_);

  kit::Line* save_line = nullptr;
  auto* save_row = line_widget(look_, QBoxLayout::LeftToRight, 8, &save_line);
  save_ = new kit::Button(look_, ButtonKind::Primary, {2, 8},
                          {QStringLiteral("Save"), kit::sizes::body, false});
  save_->on_click = [this] { send(SettingsMessage::Save{}); };
  save_line->addWidget(save_, 0, Qt::AlignVCenter);
  status_ = new kit::Text(look_, {{}, kit::sizes::fine, false}, Role::Dim);
  status_->set_wrap(true);
  // The stretch gives the status the rest of the row, which is the width its long messages wrap
  // to.
  save_line->addWidget(status_, 1, Qt::AlignVCenter);
  body->addWidget(save_row);
  // Takes up spare height, so that the content stays at the top of a tall sheet.
  line->addStretch(1);
  setWidget(column);
  // setWidget turns the fill on; the sheet is drawn in its box's page colour, not the stock one.
  column->setAutoFillBackground(false);

  connect(&look_, &kit::Look::changed, this, [this] { apply_look(); });
  apply_look();
}

SettingsSheet::~SettingsSheet() = default;

// Without a receiver the message is dropped, and the sheet stays as it was last set.
void SettingsSheet::send(SettingsMessage message) const {
  if (post_) {
    post_(Message::Settings{std::move(message)});
  }
}

void SettingsSheet::mousePressEvent(QMouseEvent* event) {
  // A press inside the sheet's box is no press on the backdrop.
  event->accept();
}

void SettingsSheet::apply_look() {
  for (const auto& [widget, width] : widths_) {
    widget->setFixedWidth(look_.ipx(width));
  }
  const QFont font = look_.font(kit::sizes::body);
  // The search covers the widgets that exist now. Rows are made later, which is why `build_rows`
  // calls this function again.
  for (QWidget* widget : findChildren<QWidget*>()) {
    if (qobject_cast<QCheckBox*>(widget) != nullptr ||
        qobject_cast<QComboBox*>(widget) != nullptr ||
        qobject_cast<QLineEdit*>(widget) != nullptr) {
      widget->setFont(font);
    }
  }
  raw_->setFont(look_.font(kit::sizes::body, true));
  raw_->setFixedHeight(look_.ipx(260));
  // The padding is in pixels, so the style sheet has to be written anew for the current scale.
  raw_->setStyleSheet(QStringLiteral("QTextEdit { padding: %1px; }").arg(look_.ipx(5)));
}

// Searches by key and gives null when no row has it. The pointer stays good while `rows_` grows,
// since the rows are held by `unique_ptr`.
const SettingsSheet::Row* SettingsSheet::row(std::string_view key) const {
  for (const auto& row : rows_) {
    if (row->look.key == key) {
      return row.get();
    }
  }
  return nullptr;
}

// Runs once, for the first look that has rows. The kind of control is fixed here, so later looks
// must list the same settings in the same order.
void SettingsSheet::build_rows(const std::vector<SettingRowLook>& rows) {
  auto* layout = rows_block_->layout();
  for (const auto& look : rows) {
    // The handlers below capture the raw pointer. It stays valid because moving the `unique_ptr`
    // into `rows_` does not move the row itself.
    auto owned = std::make_unique<Row>();
    Row* row = owned.get();
    row->look = look;
    kit::Line* line = nullptr;
    auto* widget = line_widget(look_, QBoxLayout::LeftToRight, 8, &line);
    row->check = new QCheckBox(qt(look.label));
    row->check->setFocusPolicy(Qt::NoFocus);
    // Its box drawn as the window's other tick boxes are, at the window's scale.
    row->check->setStyle(kit::style_of(look_));
    widths_.emplace_back(row->check, 190);
    // `clicked` is not sent by `setChecked`, so this is the user's doing. Ticking writes the
    // current look's `tick_value`; unticking sends no value, which takes the key out of the file.
    QObject::connect(row->check, &QCheckBox::clicked, this, [this, row](bool checked) {
      send(SettingsMessage::Toggle{row->look.key,
                                   checked ? std::optional(row->look.tick_value) : std::nullopt});
    });
    line->addWidget(row->check, 0, Qt::AlignVCenter);
    kit::Line* control_line = nullptr;
    auto* control = line_widget(look_, QBoxLayout::LeftToRight, 5, &control_line);
    widths_.emplace_back(control, 230);
    // A row gets the widgets of its own kind, and `set_row` uses them without a null check,
    // relying on the kind staying the same.
    switch (look.control) {
      case SettingRowLook::Control::PickList:
        row->pick = new QComboBox;
        row->pick->setFocusPolicy(Qt::NoFocus);
        kit::pass_wheel_on(row->pick);
        QObject::connect(
            row->pick, QOverload<int>::of(&QComboBox::activated), this, [this, row](int index) {
              const auto& choices = row->look.choices;
              if (index >= 0 && static_cast<std::size_t>(index) < choices.size()) {
                send(
                    SettingsMessage::Pick{row->look.key, choices[static_cast<std::size_t>(index)]});
              }
            });
        control_line->addWidget(row->pick, 1);
        break;
      case SettingRowLook::Control::Number:
        row->slider = new HalfStepSlider;
        row->slider->setFixedHeight(look_.ipx(16));
        // Turns steps back into the value, 27 into 13.5. Dividing by 2.0 matters, as whole-number
        // division would lose the half.
        QObject::connect(row->slider, &QSlider::valueChanged, this, [this, row](int steps) {
          send(SettingsMessage::Slide{row->look.key, steps / 2.0});
        });
        // The slides before this changed just the text; releasing the handle asks for the save.
        QObject::connect(row->slider, &QSlider::sliderReleased, this,
                         [this] { send(SettingsMessage::Commit{}); });
        control_line->addWidget(row->slider, 1);
        row->number = new QLineEdit;
        leave_on_tab(*row->number, true);
        widths_.emplace_back(row->number, 56);
        QObject::connect(
            row->number, &QLineEdit::textEdited, this, [this, row](const QString& text) {
              // The bounds come from the row's latest look. Text that does not read as a number is
              // sent too, so that the state can keep it.
              send(SettingsMessage{parse_number_field(row->look.key, row->look.minimum,
                                                      row->look.maximum, text.toStdString())});
            });
        control_line->addWidget(row->number);
        break;
      case SettingRowLook::Control::Dictionaries:
        // This box adds a dictionary and holds no setting of its own. It is filled with no
        // selection, so it returns to its placeholder after a pick.
        row->pick = new QComboBox;
        row->pick->setFocusPolicy(Qt::NoFocus);
        kit::pass_wheel_on(row->pick);
        row->pick->setPlaceholderText(QStringLiteral("add a dictionary"));
        dictionary_picker_ = row->pick;
        QObject::connect(
            row->pick, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
              const auto& tags = shown_.installed_dictionaries;
              if (index >= 0 && static_cast<std::size_t>(index) < tags.size()) {
                send(SettingsMessage::SpellCheck{tags[static_cast<std::size_t>(index)], true});
              }
            });
        control_line->addWidget(row->pick, 1);
        // Shares the place with the picker; `set_row` shows whichever fits the installed
        // dictionaries.
        row->nothing_installed =
            new kit::Text(look_,
                          {QStringLiteral("nothing installed for this to check against"),
                           kit::sizes::fine, false},
                          Role::Dim);
        row->nothing_installed->set_wrap(true);
        control_line->addWidget(row->nothing_installed, 1);
        break;
    }
    line->addWidget(control, 0, Qt::AlignVCenter);
    row->in_force = new kit::Text(look_, {{}, kit::sizes::fine, false}, Role::Dim);
    row->in_force->set_wrap(true);
    line->addWidget(row->in_force, 1, Qt::AlignVCenter);
    layout->addWidget(widget);
    rows_.push_back(std::move(owned));
  }
  // The new check boxes, pickers and fields came after the constructor's call, so they still lack
  // their font and width.
  apply_look();
}

void SettingsSheet::set_row(Row& row, const SettingRowLook& look) {
  // Stored first, so that the row's handlers work with the values about to be shown.
  row.look = look;
  if (row.check->isChecked() != look.ticked) {
    const QSignalBlocker blocker(row.check);
    row.check->setChecked(look.ticked);
  }
  switch (look.control) {
    case SettingRowLook::Control::PickList:
      set_options(*row.pick, look.choices, look.selected);
      break;
    case SettingRowLook::Control::Number:
      // A handle being dragged is left to the user. Otherwise the signals must be blocked, since
      // `valueChanged` would send a `Slide` and edit the text merely because a look was shown.
      if (!row.slider->isSliderDown()) {
        const QSignalBlocker blocker(row.slider);
        // The range goes first, because Qt clamps a value to the current range: a position of 60
        // is step 120, which a new slider's default maximum of 99 would cut off.
        row.slider->set_range(look.minimum, look.maximum);
        row.slider->set_position(look.position);
      }
      // A box with the focus keeps what the user is typing, even where the state would spell the
      // number differently.
      if (!row.number->hasFocus() && row.number->text() != qt(look.number_text)) {
        const QSignalBlocker blocker(row.number);
        row.number->setText(qt(look.number_text));
      }
      break;
    case SettingRowLook::Control::Dictionaries: {
      // Reads `shown_` and not the row's look, so `set` must have stored the new look before it
      // gets here.
      const bool any = !shown_.installed_dictionaries.empty();
      set_visible(row.pick, any);
      set_visible(row.nothing_installed, !any);
      set_options(*row.pick, shown_.installed_dictionaries, std::nullopt);
      break;
    }
  }
  row.in_force->set_text(qt(look.in_force));
}

void SettingsSheet::set_tags(const SettingsSheetLook& look) {
  auto* layout = tags_block_->layout();
  // `takeAt` hands over the item but deletes nothing, and deleting an item leaves its widget
  // alive, so both are deleted.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& tag : look.tags) {
    kit::Line* line = nullptr;
    auto* widget = line_widget(look_, QBoxLayout::LeftToRight, 8, &line);
    auto* name = new kit::Text(look_, {qt(tag.tag), kit::sizes::body, false}, Role::Text);
    // Sized directly and not listed in `widths_`: these widgets are deleted on the next rebuild,
    // and that list would be left with dangling pointers.
    name->setFixedWidth(look_.ipx(190));
    line->addWidget(name, 0, Qt::AlignVCenter);
    if (tag.missing) {
      line->addWidget(
          new kit::Text(look_, {QStringLiteral("not on this machine"), kit::sizes::fine, false},
                        Role::Dim),
          0, Qt::AlignVCenter);
    }
    auto* remove = new kit::Button(look_, ButtonKind::Secondary, {2, 8},
                                   {QStringLiteral("take out"), kit::sizes::body, false});
    // The tag is copied into the handler, because the look it comes from may be gone by the time
    // of the click.
    remove->on_click = [this, t = tag.tag] { send(SettingsMessage::SpellCheck{t, false}); };
    line->addWidget(remove, 0, Qt::AlignVCenter);
    line->addStretch(1);
    layout->addWidget(widget);
  }
  // An empty block is hidden, so that the column leaves no gap for it.
  set_visible(tags_block_, !look.tags.empty());
}

void SettingsSheet::set_languages(const SettingsSheetLook& look) {
  auto* layout = languages_block_->layout();
  // The old rows go completely, widgets and layout items alike, before the new ones are made.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& [name, language] : look.languages) {
    kit::Line* line = nullptr;
    auto* widget = line_widget(look_, QBoxLayout::LeftToRight, 8, &line);
    auto* key = new kit::Text(look_, {qt(name), kit::sizes::body, true}, Role::Text);
    key->setFixedWidth(look_.ipx(190));
    line->addWidget(key, 0, Qt::AlignVCenter);
    auto* value = new kit::Text(look_, {qt(language), kit::sizes::body, false}, Role::Text);
    value->setFixedWidth(look_.ipx(230));
    line->addWidget(value, 0, Qt::AlignVCenter);
    auto* remove = new kit::Button(look_, ButtonKind::Secondary, {2, 8},
                                   {QStringLiteral("take out"), kit::sizes::body, false});
    // Holds its own copy of the name, which is the key that `RemoveLanguage` takes out of the
    // languages table.
    remove->on_click = [this, n = name] { send(SettingsMessage::RemoveLanguage{n}); };
    line->addWidget(remove, 0, Qt::AlignVCenter);
    line->addStretch(1);
    layout->addWidget(widget);
  }
  set_visible(languages_block_, !look.languages.empty());
}

void SettingsSheet::set(const SettingsSheetLook& look) {
  // On the first call the previous look is a default one, whose empty lists would equal empty new
  // ones. Forcing the rebuild then makes sure that the empty blocks get hidden.
  const bool first = !applied_;
  applied_ = true;
  // Swapped in before any widget is touched, since `set_row` and the handlers read `shown_`. The
  // old look is kept for the comparisons below.
  const SettingsSheetLook before = std::exchange(shown_, look);
  keymap_ = look.keymap;

  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    tabs_[i]->set_kind(static_cast<std::size_t>(look.open_file) == i ? ButtonKind::Primary
                                                                     : ButtonKind::Secondary);
  }
  set_visible(nowhere_, !look.file_line);
  set_visible(body_, look.file_line.has_value());
  if (look.file_line) {
    file_line_->set_text(qt(*look.file_line));
  }
  set_visible(error_block_, look.parse_error.has_value());
  // The controls need both a file and a text that parses, as their edits go through the parsed
  // document.
  set_visible(controls_, !look.parse_error && look.file_line);
  if (look.parse_error) {
    error_->set_text(qt(*look.parse_error));
  }
  // A look without rows leaves the existing ones as they are, so they need not be built again when
  // rows come back.
  if (!look.rows.empty()) {
    if (rows_.empty()) {
      build_rows(look.rows);
    }
    // Rows are matched by position, not by key, and the shorter of the two lists ends the loop.
    for (std::size_t i = 0; i < rows_.size() && i < look.rows.size(); ++i) {
      set_row(*rows_[i], look.rows[i]);
    }
  }
  // The list is rebuilt just for a change, so an unrelated update does not destroy and remake its
  // buttons.
  if (first || look.tags != before.tags) {
    set_tags(look);
  }
  if (first || look.languages != before.languages) {
    set_languages(look);
  }
  // `setText` moves the cursor to the end, so it is skipped when the text already agrees;
  // otherwise typing in the middle of a name would lose its place.
  if (new_language_->text() != qt(look.new_language)) {
    const QSignalBlocker blocker(new_language_);
    new_language_->setText(qt(look.new_language));
  }
  set_visible(language_picker_, look.language_picker);
  set_visible(language_hint_, !look.language_picker);
  // With no selection given, the picker goes back to its placeholder after a choice and is ready
  // for the next name.
  set_options(*language_picker_, look.language_names, std::nullopt);

  // A look without a document leaves the editor's content as it is.
  if (look.raw_text) {
    raw_->show_content(
        TextContent{.document = look.raw_text, .caret = look.caret, .anchor = look.anchor});
  }
  status_->set_text(qt(look.status.text));
  status_->set_role(look.status.kind == SettingsStatus::Kind::Failed ? Role::DangerBase
                                                                     : Role::Dim);
}

}  // namespace drevik::window
