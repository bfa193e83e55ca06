/*
 * Sizes, paints and lays out the small widgets that the window is built from. Each one holds a
 * reference to a shared look, which must outlive it, keeps its measures in logical units and
 * converts them to pixels again when the look signals a change. Setters store a value and then ask
 * for a new layout or a repaint, so drawing happens later in the paint events. Buttons and ticks
 * show the state their owner gives them: a user's toggle is put back, reported through a callback,
 * and shown once the owner sets it. A button and its label work out the status from the same style
 * option, so background and ink agree.
 */
#include "window/kit/widgets.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

#include "window/kit/style.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window::kit {
namespace {

// Rounds up, so that a text measured at 12.2 pixels gets 13 and its last fraction is not cut off.
int whole(double v) { return static_cast<int>(std::ceil(v)); }

}  // namespace

// ---- Text

Text::Text(const Look& look, Wording wording, std::optional<palette::Role> role, QWidget* parent)
    : QWidget(parent), look_(look), wording_(std::move(wording)), role_(role) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A new look can change both the measured size and the ink, so the text is measured again and
  // not just repainted.
  connect(&look_, &Look::changed, this, [this] { relayout(); });
  relayout();
}

void Text::set_text(const QString& text) {
  if (text != wording_.text) {
    wording_.text = text;
    relayout();
  }
}

void Text::set_wording(const Wording& wording) {
  if (!(wording == wording_)) {
    wording_ = wording;
    relayout();
  }
}

// The colour has no part in the measured size, so a repaint is enough here, as it is in set_color.
void Text::set_role(std::optional<palette::Role> role) {
  if (role != role_) {
    role_ = role;
    update();
  }
}

void Text::set_color(std::optional<QColor> color) {
  if (color != color_) {
    color_ = color;
    update();
  }
}

void Text::set_wrap(bool wrap) {
  if (wrap != wrap_) {
    wrap_ = wrap;
    QSizePolicy policy = sizePolicy();
    // Kept in step with hasHeightForWidth, which returns the same flag. An unwrapped text holds to
    // its hinted height, while a wrapped one must be free to take the height that its width calls
    // for.
    policy.setHeightForWidth(wrap);
    policy.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(policy);
    relayout();
  }
}

// Filling leaves the natural size as it is and changes only the policy and the minimum hint, so
// the layout is told but nothing is measured again.
void Text::set_fill(bool fill) {
  if (fill != fill_) {
    fill_ = fill;
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    setSizePolicy(policy);
    updateGeometry();
  }
}

// The first source that is set wins: the text's own colour, then its role, then the nearest button
// above it, then the palette's base text. A role therefore keeps its colour inside a button
// whatever the button's status.
QColor Text::ink() const {
  if (color_) {
    return *color_;
  }
  if (role_) {
    return look_.color(*role_);
  }
  // Walks all the way up, since a text may sit in a box within the button and not directly in it.
  for (const QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (const auto* button = dynamic_cast<const Button*>(w)) {
      return button->text_color();
    }
  }
  return look_.palette().background.base.text;
}

// Every change to the wording, the wrapping or the look ends here, so that the natural size, the
// stored height and the button's accessible name stay in step with them.
void Text::relayout() {
  // Only the button's own label names it; other texts placed in the same button do not. While the
  // label is being constructed it has no parent yet, so the button's constructor sets the first
  // name itself.
  if (auto* button = dynamic_cast<Button*>(parentWidget());
      button != nullptr && button->label_ == this) {
    button->setAccessibleName(wording_.text);
  }
  const QSizeF size = text_size(wording_, look_);
  natural_ = QSize(whole(size.width()), whole(size.height()));
  // The stored height is keyed by width alone, so it would be stale once the wording, the font or
  // the scale changed.
  height_for_.reset();
  updateGeometry();
  update();
}

QSize Text::sizeHint() const { return natural_; }

// A wrapped or filled text may shrink to no width but keeps the height of one line. Any other text
// asks for its full size, as it has no way to show less.
QSize Text::minimumSizeHint() const {
  if (wrap_ || fill_) {
    return {0, whole(line_height(wording_.size, look_))};
  }
  return natural_;
}

int Text::heightForWidth(int width) const {
  // Only the last width is remembered: asking for 200, 200 and then 180 lays the text out twice.
  if (!height_for_ || height_for_->first != width) {
    height_for_ = {width, whole(text_size(wording_, look_, static_cast<double>(width)).height())};
  }
  return height_for_->second;
}

void Text::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (fill_ && !wrap_ && width() < natural_.width()) {
    // The cut is made on a copy at each paint, so the wording, the natural size and the accessible
    // name keep the whole text, and it shows in full again once there is room.
    const Wording cut{cut_in_middle(wording_, width(), look_), wording_.size, wording_.mono};
    paint_text(painter, QRectF(rect()), cut, ink(), look_, false);
    return;
  }
  paint_text(painter, QRectF(rect()), wording_, ink(), look_, wrap_);
}

// ---- Line

Line::Line(const Look& look, Direction direction, double spacing, Padding padding, QWidget* parent)
    : QBoxLayout(direction, parent), look_(look), spacing_(spacing), padding_(padding) {
  connect(&look_, &Look::changed, this, [this] { apply(); });
  apply();
}

void Line::set_spacing(double spacing) {
  spacing_ = spacing;
  apply();
}

// Starts from the stored logical values each time, so rounding does not build up over repeated
// scale changes. The margins go in as left, top, right, bottom.
void Line::apply() {
  setSpacing(look_.ipx(spacing_));
  const int v = look_.ipx(padding_.v);
  const int h = look_.ipx(padding_.h);
  setContentsMargins(h, v, h, v);
}

// ---- Box

Box::Box(const Look& look, StyleFn style, Padding padding, QWidget* parent)
    : QWidget(parent),
      look_(look),
      style_(std::move(style)),
      line_(new Line(look, QBoxLayout::TopToBottom, 0, padding)) {
  setFocusPolicy(Qt::NoFocus);
  // The line was made without a parent; from here on the box owns it.
  setLayout(line_);
  connect(&look_, &Look::changed, this, [this] {
    apply_sizes();
    update();
  });
}

// Two functions cannot be compared, so this repaints every time, unlike the setters that first
// look for a change.
void Box::set_style(StyleFn style) {
  style_ = std::move(style);
  update();
}

// An empty value lets the box take its height from its content again.
void Box::set_fixed_height(std::optional<double> height) {
  height_ = height;
  apply_sizes();
}

void Box::apply_sizes() {
  if (height_) {
    setFixedHeight(look_.ipx(*height_));
  } else {
    // setFixedHeight sets both the minimum and the maximum, so both must be undone to free the
    // height.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

void Box::paintEvent(QPaintEvent*) {
  if (!style_) {
    return;
  }
  // The style is resolved at each paint, so a change of palette needs no new style. It may also
  // return nothing, and then the box paints nothing of its own.
  if (const auto style = style_(look_.palette())) {
    QPainter painter(this);
    paint_container(painter, QRectF(rect()), *style, look_);
  }
}

void Box::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_press) {
    on_press();
    return;
  }
  // An ignored press goes on to the parent widget, so a box without a handler does not block a
  // pressable box around it.
  event->ignore();
}

// ---- Button

Chip::Chip(const Look& look, const QString& words, QWidget* parent)
    : Box(
          look, [](const palette::Palette& p) { return palette::chip_style(p.success.weak.color); },
          {1, 5}, parent),
      text(new Text(look, {words, sizes::fine, true}, palette::Role::SuccessWeakText)) {
  // In a narrow column its words go onto further lines rather than out of the column.
  text->set_wrap(true);
  // The base class is constructed first, so the line is already there. Adding the text to it also
  // makes the text a child of the chip.
  line()->addWidget(text);
}

void Chip::set_text(const QString& words) { text->set_text(words); }

Button::Button(const Look& look, palette::ButtonKind kind, Padding padding, QWidget* parent)
    : QPushButton(parent),
      look_(look),
      kind_(kind),
      line_(new Line(look, QBoxLayout::LeftToRight, 0, padding)) {
  // The widget does not own its style; the look does, and it shares one among all the widgets
  // drawn with it.
  setStyle(style_of(look_));
  // The style reads the kind from this property, while text_color reads the member. The two must
  // be set together, as set_kind also does.
  set_button_kind(*this, kind_);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAttribute(Qt::WA_Hover);
  setLayout(line_);
  // A click does not flip a checkable button, because nextCheckState is overridden to do nothing.
  // It arrives here only, and on_click runs once.
  connect(this, &QPushButton::clicked, this, [this] {
    if (on_click) {
      on_click();
    }
  });
  // Only an assistive tool's toggle flips a picked button: it asks, and shows what it is given.
  connect(this, &QPushButton::toggled, this, [this] {
    // With picked_ false, an outside toggle makes the button checked. set_picked(false) unchecks
    // it, which emits this signal again, but now both values agree and the inner call does
    // nothing. The outer call then runs on_click once.
    if (isChecked() != picked_) {
      set_picked(picked_);
      if (on_click) {
        on_click();
      }
    }
  });
  connect(&look_, &Look::changed, this, [this] { update(); });
}

void Button::set_picked(bool picked) {
  // Stored before setChecked, so that the toggled handler finds the two equal and does not take
  // this change for a user's request.
  picked_ = picked;
  // Must come before setChecked, which has no effect on a button that is not checkable.
  setCheckable(true);
  if (picked != isChecked()) {
    setChecked(picked);
  }
}

Button::Button(const Look& look, palette::ButtonKind kind, Padding padding, Wording label,
               QWidget* parent)
    : Button(look, kind, padding, parent) {
  // Made without a parent; adding it to the line below makes it a child of the button.
  label_ = new Text(look, std::move(label));
  line()->addWidget(label_, 0, Qt::AlignCenter);
  setAccessibleName(label_->wording().text);
}

void Button::set_kind(palette::ButtonKind kind) {
  if (kind != kind_) {
    kind_ = kind;
    set_button_kind(*this, kind_);
    update();
  }
}

// Uses the same option and the same function as the style does when it paints the button, so the
// label's colour fits the background behind it.
palette::ButtonStatus Button::status() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return button_status(option);
}

QColor Button::text_color() const {
  return palette::button_paint(kind_, status(), look_.palette()).text;
}

// Goes past QPushButton, whose hint measures its own text and icon. This button has neither, and
// its size comes from the layout of its children.
QSize Button::sizeHint() const { return QWidget::sizeHint(); }

QSize Button::minimumSizeHint() const { return QWidget::minimumSizeHint(); }

bool Button::hitButton(const QPoint& at) const { return rect().contains(at); }

void Button::enterEvent(QEvent* event) {
  QPushButton::enterEvent(event);
  // The label's ink depends on the hover status, so the button is repainted together with the
  // children on it.
  update();
}

void Button::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  update();
}

// ---- Tick

Tick::Tick(const Look& look, TickState state, QWidget* parent)
    : QCheckBox(parent), look_(look), state_(state) {
  setStyle(style_of(look_));
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A toggle from any side (a click, an assistive tool's action) asks for the change; the box
  // shows the state it is given, not the one it flipped to.
  connect(this, &QCheckBox::toggled, this, [this] {
    // Puts the old state back before asking. If a ticked box is clicked, it is ticked again here,
    // and it changes only when the owner answers with set_state.
    show_state();
    if (state_ != TickState::Unknown && on_toggle) {
      on_toggle();
    }
  });
  connect(&look_, &Look::changed, this, [this] {
    updateGeometry();
    update();
  });
  show_state();
}

void Tick::set_state(TickState state) {
  if (state != state_) {
    state_ = state;
    show_state();
  }
}

void Tick::show_state() {
  // Without the blocker, setChecked would emit toggled, so a state set by the owner would come
  // back as a user's request through on_toggle.
  const QSignalBlocker blocker(this);
  setEnabled(state_ != TickState::Unknown);
  setChecked(state_ == TickState::Ticked);
  update();
}

// The extra 10 is 5 on each side of the box; paintEvent starts drawing at the same 5.
QSize Tick::sizeHint() const { return {look_.ipx(tick_box + 10), look_.ipx(tick_box)}; }

// Caught this early because a disabled widget's mouse events do not get as far as mousePressEvent,
// and left alone they would go on to the parent.
bool Tick::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (!isEnabled()) {
        // An unknown tick takes no press, nor does its row.
        event->accept();
        return true;
      }
      break;
    default:
      break;
  }
  return QCheckBox::event(event);
}

void Tick::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // Taken, so that it does not reach the row.
    event->accept();
    return;
  }
  QCheckBox::mousePressEvent(event);
}

bool Tick::hitButton(const QPoint& at) const { return rect().contains(at); }

// Draws only the indicator, through the style, in a square centred vertically. The checked state
// reaches the style in the option.
void Tick::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const int side = look_.ipx(tick_box);
  option.rect = QRect(look_.ipx(5), (height() - side) / 2, side, side);
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
}

// ---- Meter

Meter::Meter(const Look& look, QWidget* parent) : QWidget(parent), look_(look) {
  // The meter may be squeezed below its hint but does not grow beyond it.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&look_, &Look::changed, this, [this] {
    updateGeometry();
    update();
  });
  // Hidden until set is called with a total above 0.
  setVisible(false);
}

void Meter::set(std::size_t read, std::size_t total) {
  // Reading 3 of 4 gives 0.75, and 5 of 4 is held to 1. A total of 0 is answered before the
  // division.
  const double fraction =
      total == 0 ? 0.0 : std::min(1.0, static_cast<double>(read) / static_cast<double>(total));
  if (fraction != fraction_) {
    fraction_ = fraction;
    update();
  }
  // isHidden tells whether the meter itself was hidden, even while its parent is not on screen.
  // isVisible would be false then, and the comparison would go wrong.
  if ((total == 0) != isHidden()) {
    setVisible(total != 0);
  }
}

QSize Meter::sizeHint() const { return {look_.ipx(44), look_.ipx(4)}; }

QSize Meter::minimumSizeHint() const { return {0, look_.ipx(4)}; }

void Meter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint_meter(painter, QRectF(rect()), fraction_, look_);
}

// ---- Rule

Rule::Rule(const Look& look, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), look_(look), orientation_(orientation) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&look_, &Look::changed, this, [this] {
    apply();
    update();
  });
  apply();
}

void Rule::apply() {
  // At least one pixel, so that the rule does not vanish at a small scale.
  const int thick = std::max(1, look_.ipx(1));
  if (orientation_ == Qt::Horizontal) {
    setFixedHeight(thick);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(thick);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

void Rule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint_rule(painter, QRectF(rect()), look_);
}

// ---- Divider

Divider::Divider(const Look& look, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), look_(look), orientation_(orientation) {
  setFocusPolicy(Qt::NoFocus);
  // A vertical divider is dragged sideways, hence the horizontal cursor.
  setCursor(orientation == Qt::Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  connect(&look_, &Look::changed, this, [this] {
    apply();
    update();
  });
  apply();
}

void Divider::apply() {
  if (orientation_ == Qt::Vertical) {
    setFixedWidth(look_.ipx(5));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  } else {
    setFixedHeight(look_.ipx(5));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The widget is 5 units across to be easy to grab, while the rule drawn at its left or top edge
  // is only 1.
  const double thick = std::max(1.0, look_.px(1));
  paint_rule(
      painter,
      orientation_ == Qt::Vertical ? QRectF(0, 0, thick, height()) : QRectF(0, 0, width(), thick),
      look_);
}

// The event is not ignored, so a press with another button also stops here and does not reach the
// parent.
void Divider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_press) {
    on_press();
  }
}

// ---- FlowRow

FlowRow::FlowRow(const Look& look, double spacing, double line_gap, Padding padding,
                 QWidget* parent)
    : QLayout(parent), look_(look), spacing_(spacing), line_gap_(line_gap), padding_(padding) {
  connect(&look_, &Look::changed, this, [this] { invalidate(); });
}

// The layout owns its items but not the widgets in them, which belong to their parent.
FlowRow::~FlowRow() {
  for (auto* item : items_) {
    delete item;
  }
}

void FlowRow::set_last_at_end(bool at_end) {
  if (at_end != last_at_end_) {
    last_at_end_ = at_end;
    invalidate();
  }
}

void FlowRow::set_centred(bool centred) {
  if (centred != centred_) {
    centred_ = centred;
    invalidate();
  }
}

void FlowRow::set_first_fills(double least) {
  first_least_ = least;
  invalidate();
}

// The mark is placed by the layout itself and skipped among the children, should it have been
// added as one. Null brings back several lines.
void FlowRow::set_one_line(QWidget* more) {
  more_ = more;
  invalidate();
}

void FlowRow::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FlowRow::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller becomes the owner of the item taken out.
QLayoutItem* FlowRow::takeAt(int index) {
  if (index < 0 || index >= count()) {
    return nullptr;
  }
  auto* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

// Measures with the same code that places the children, so the height promised to the parent is
// the height used for that width.
int FlowRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The width with all the children on one line: 30 and 40 with a spacing of 6 give 76, plus the
// padding. Hidden children add neither width nor spacing.
QSize FlowRow::sizeHint() const {
  int width = 0;
  int height = 0;
  bool first = true;
  for (const auto* item : items_) {
    if (item->isEmpty()) {
      continue;
    }
    const QSize hint = item->sizeHint();
    width += hint.width() + (first ? 0 : look_.ipx(spacing_));
    height = std::max(height, hint.height());
    first = false;
  }
  return {width + 2 * look_.ipx(padding_.h), height + 2 * look_.ipx(padding_.v)};
}

QSize FlowRow::minimumSize() const { return {0, 0}; }

void FlowRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Fills lines from left to right and returns the height used, padding included. Children are moved
// only when `apply` is set; otherwise it is a plain measurement. Between 0 and 100 with a spacing
// of 10, widths 40 and 40 bring x to 100, so a third child of 30 starts a new line.
int FlowRow::arrange(const QRect& rect, bool apply) const {
  const int pad_h = look_.ipx(padding_.h);
  const int pad_v = look_.ipx(padding_.v);
  const int spacing = look_.ipx(spacing_);
  const int gap = look_.ipx(line_gap_);
  const int left = rect.x() + pad_h;
  // One past the last usable pixel, unlike QRect::right, so a child fits when x plus its width is
  // no more than this.
  const int right = rect.x() + rect.width() - pad_h;
  int y = rect.y() + pad_v;
  std::vector<std::pair<QLayoutItem*, QSize>> line;
  int x = left;
  int line_height = 0;
  const QLayoutItem* first = nullptr;
  const QLayoutItem* last = nullptr;
  // Found beforehand, because the loop below must know whether the child it holds is the last, and
  // hidden children count as neither first nor last.
  for (auto* item : items_) {
    if (!item->isEmpty() && (more_ == nullptr || item->widget() != more_)) {
      first = first == nullptr ? item : first;
      last = item;
    }
  }
  const auto finish = [&] {
    if (apply) {
      int at = left;
      // x already includes the spacing after the last child, so that is taken off again. Never
      // negative, even if a child is too wide.
      const int free = std::max(0, right - (x - spacing));
      if (centred_) {
        // An odd pixel goes to the left: 5 free pixels leave 3 before the children and 2 after.
        at += (free + 1) / 2;
      }
      for (auto& [item, size] : line) {
        if (first_least_ && item == first) {
          size.setWidth(size.width() + free);
        }
        if (last_at_end_ && item == last && last != first) {
          // The larger of the two places, so the last child is never drawn back over the one
          // before it.
          at = std::max(at, right - size.width());
        }
        item->setGeometry(QRect(QPoint(at, y + (line_height - size.height()) / 2), size));
        at += size.width() + spacing;
      }
    }
    // Done when measuring too, as the returned height depends on it.
    y += line_height;
    line.clear();
  };
  const QSize more = more_ != nullptr ? more_->sizeHint() : QSize();
  bool cut = false;
  // Out of sight: an empty place, set on the widget itself (its item would hold it to its least).
  const auto put_away = [](QLayoutItem* item) {
    if (QWidget* widget = item->widget()) {
      widget->setGeometry(QRect());
    } else {
      item->setGeometry(QRect());
    }
  };
  for (auto* item : items_) {
    if (item->isEmpty() || (more_ != nullptr && item->widget() == more_)) {
      continue;
    }
    if (cut) {
      if (apply) {
        put_away(item);
      }
      continue;
    }
    QSize size = item->sizeHint();
    // With right at 100, a spacing of 5 and a mark 10 wide, a child must end by 85 to leave room
    // for the mark, but the last child may end at 100, since no mark follows it. The first child
    // on the line is kept however wide it is.
    if (more_ != nullptr && !line.empty() &&
        x + size.width() > right - (item == last ? 0 : more.width() + spacing)) {
      // One line only: what does not fit, with room for the mark after it, is cut.
      cut = true;
      while (line.size() > 1 && x + more.width() > right) {
        x -= line.back().second.width() + spacing;
        if (apply) {
          put_away(line.back().first);
        }
        line.pop_back();
      }
      if (apply) {
        put_away(item);
      }
      continue;
    }
    if (first_least_ && item == first) {
      // Lines are broken by this least width and not by the child's hint; it grows into the free
      // room only when its line is finished.
      size.setWidth(std::min(look_.ipx(*first_least_), std::max(0, right - left)));
    }
    if (size.width() > right - left) {
      // Wider than a whole line: given the line's width, it wraps within it, or shrinks.
      const int whole_line = std::max(0, right - left);
      size = QSize(whole_line,
                   item->hasHeightForWidth() ? item->heightForWidth(whole_line) : size.height());
    }
    // A child alone on its line is never moved down, which would leave an empty line above it.
    if (!line.empty() && x + size.width() > right) {
      finish();
      y += gap;
      x = left;
      line_height = 0;
    }
    line.emplace_back(item, size);
    x += size.width() + spacing;
    line_height = std::max(line_height, size.height());
  }
  if (more_ != nullptr) {
    // The mark's height counts even when nothing is cut, so the row does not change height when
    // the mark appears.
    const int height = std::max(line_height, more.height());
    if (apply) {
      // Placed before the line is finished, since finishing moves y below it.
      more_->setGeometry(cut ? QRect(QPoint(x, y + (height - more.height()) / 2), more) : QRect());
    }
    line_height = height;
  }
  if (!line.empty()) {
    finish();
  } else if (more_ != nullptr) {
    y += line_height;
  }
  return y + pad_v - rect.y();
}

// ---- the wheel over a pick list

namespace {

// Keeps no state of its own; whether the wheel passes is decided afresh for each event by who has
// the keyboard.
class WheelPasser : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) {
      if (const auto* widget = qobject_cast<const QWidget*>(watched);
          widget && !widget->hasFocus()) {
        // Ignored and kept from the widget, it goes on to the widget's parents.
        event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void pass_wheel_on(QWidget* widget) {
  if (widget->focusPolicy() == Qt::WheelFocus) {
    // With WheelFocus the turn itself would give the widget the keyboard before the filter saw the
    // event, and the filter would then let it through.
    widget->setFocusPolicy(Qt::StrongFocus);
  }
  // The filter is a child of the widget, so it is deleted with it.
  widget->installEventFilter(new WheelPasser(widget));
}

}  // namespace drevik::window::kit
