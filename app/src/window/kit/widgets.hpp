#pragma once

// The kit's widgets: texts, boxes, buttons, ticks, meters, rules, dividers and flowing rows.

#include <QBoxLayout>
#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "window/kit/look.hpp"
#include "window/kit/paint.hpp"
#include "window/kit/palette.hpp"

namespace drevik::window::kit {

/// A plain text painted with QTextLayout: line height 1.3 × size, optional word wrap, as large as
/// its content. Presses go through to what lies beneath.
class Text : public QWidget {
 public:
  /// No role: the text takes the colour of the button it sits in, else background.base.text.
  Text(const Look& look, Wording wording, std::optional<palette::Role> role = std::nullopt,
       QWidget* parent = nullptr);

  void set_text(const QString& text);
  void set_wording(const Wording& wording);
  void set_role(std::optional<palette::Role> role);
  /// A colour of its own instead of a role (the message ink).
  void set_color(std::optional<QColor> color);
  /// Wrapped within the width it is given; else one line per paragraph.
  void set_wrap(bool wrap);
  /// Takes any width it is given down to 0; narrower than its text, it is cut in its middle with
  /// "…", so that both ends show.
  void set_fill(bool fill);

  [[nodiscard]] const Wording& wording() const { return wording_; }
  [[nodiscard]] QColor ink() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return wrap_; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void relayout();

  const Look& look_;
  Wording wording_;
  std::optional<palette::Role> role_;
  std::optional<QColor> color_;
  bool wrap_ = false;
  bool fill_ = false;
  QSize natural_;
  // The last height asked for a width: layouts ask again and again, and a long description
  // takes a while to lay out.
  mutable std::optional<std::pair<int, int>> height_for_;
};

/// A box of one line of children with spacing and padding in logical units.
class Line : public QBoxLayout {
 public:
  Line(const Look& look, Direction direction, double spacing = 0, Padding padding = {},
       QWidget* parent = nullptr);
  void set_spacing(double spacing);

 private:
  void apply();

  const Look& look_;
  double spacing_;
  Padding padding_;
};

/// A style for a container, resolved from the palette in force at each paint.
using StyleFn = std::function<std::optional<palette::ContainerStyle>(const palette::Palette&)>;

/// A container: padding around its children and, with a style, a fill, an edge and a shadow.
class Box : public QWidget {
 public:
  Box(const Look& look, StyleFn style = {}, Padding padding = {}, QWidget* parent = nullptr);

  /// The line of children; vertical unless made otherwise.
  [[nodiscard]] Line* line() const { return line_; }
  void set_style(StyleFn style);
  void set_fixed_height(std::optional<double> height);

  /// When set, a left press on the box (not taken by a child) calls it and goes no further.
  std::function<void()> on_press;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

  const Look& look_;

 private:
  void apply_sizes();

  StyleFn style_;
  Line* line_;
  std::optional<double> height_;
};

/// A small mono label on the weak success tint with rounded corners: a commit's ref, the "sent"
/// of a remark.
class Chip : public Box {
 public:
  Chip(const Look& look, const QString& words, QWidget* parent = nullptr);
  void set_text(const QString& words);

  Text* text;
};

/// A stock push button drawn by the kit's style: painted by status, no mnemonic, never focused;
/// a left click calls `on_click`. Its children lie in a line with the padding, and its accessible
/// name is its label's text.
class Button : public QPushButton {
 public:
  Button(const Look& look, palette::ButtonKind kind, Padding padding, QWidget* parent = nullptr);
  /// A button holding one text.
  Button(const Look& look, palette::ButtonKind kind, Padding padding, Wording label,
         QWidget* parent = nullptr);

  /// The line of children, left to right.
  [[nodiscard]] Line* line() const { return line_; }
  void set_kind(palette::ButtonKind kind);
  [[nodiscard]] palette::ButtonKind kind() const { return kind_; }
  [[nodiscard]] palette::ButtonStatus status() const;
  [[nodiscard]] QColor text_color() const;
  /// The text of a button made with a label.
  [[nodiscard]] Text* label() const { return label_; }
  /// Makes it a button that is picked or not (checkable to a screen reader), and whether it is:
  /// it never flips itself, a click or an assistive tool's toggle calls `on_click`, and it shows
  /// the state it is given.
  void set_picked(bool picked);

  /// As large as its children and padding, as a plain container is.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  std::function<void()> on_click;

 protected:
  /// All of it takes a press.
  bool hitButton(const QPoint& at) const override;
  void nextCheckState() override {}
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend class Text;

  const Look& look_;
  palette::ButtonKind kind_;
  Line* line_;
  Text* label_ = nullptr;
  bool picked_ = false;
};

/// A read tick box with padding [0, 5]: a stock check box drawn by the kit's style that never
/// flips itself, so that it always shows the state it was given. Unknown is drawn not ticked, is
/// disabled and takes no press.
class Tick : public QCheckBox {
 public:
  Tick(const Look& look, TickState state = TickState::Unknown, QWidget* parent = nullptr);
  void set_state(TickState state);
  [[nodiscard]] TickState state() const { return state_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  /// Called when a person (or an assistive tool) toggles a known tick.
  std::function<void()> on_toggle;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool hitButton(const QPoint& at) const override;

 private:
  void show_state();

  const Look& look_;
  TickState state_;
};

/// A read meter 44 × 4; with a total of 0 it is hidden and takes no room.
class Meter : public QWidget {
 public:
  explicit Meter(const Look& look, QWidget* parent = nullptr);
  void set(std::size_t read, std::size_t total);
  [[nodiscard]] double fraction() const { return fraction_; }
  QSize sizeHint() const override;
  /// A meter gives way before the text beside it: it may shrink to nothing.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Look& look_;
  double fraction_ = 0;
};

/// A 1-unit rule across its parent.
class Rule : public QWidget {
 public:
  Rule(const Look& look, Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void apply();
  const Look& look_;
  Qt::Orientation orientation_;
};

/// A strip 5 across with a rule at its start edge and a resize cursor; a left press calls
/// `on_press`.
class Divider : public QWidget {
 public:
  /// Vertical dividers move an x (dividers 0 and 1), horizontal ones a y.
  Divider(const Look& look, Qt::Orientation orientation, QWidget* parent = nullptr);
  [[nodiscard]] Qt::Orientation orientation() const { return orientation_; }

  std::function<void()> on_press;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void apply();
  const Look& look_;
  Qt::Orientation orientation_;
};

/// Children left to right with spacing, onto further lines `line_gap` apart when the width ends;
/// each line's children centred vertically.
class FlowRow : public QLayout {
 public:
  FlowRow(const Look& look, double spacing, double line_gap, Padding padding = {},
          QWidget* parent = nullptr);
  ~FlowRow() override;

  /// The last child, when it is not the only one, sits at the right end of its line, the room
  /// between left empty.
  void set_last_at_end(bool at_end);
  /// Each line's children stand in its middle, the room left over shared on both sides.
  void set_centred(bool centred);
  /// The first child is never narrower than `least` and takes the room its line leaves free.
  void set_first_fills(double least);
  /// Never more than one line: the children from the first that does not fit on it are laid out
  /// of sight, and `more` (a child of the layout's widget, e.g. "…") stands after the last one
  /// shown; with nothing cut, `more` is out of sight too.
  void set_one_line(QWidget* more);

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  const Look& look_;
  double spacing_;
  double line_gap_;
  Padding padding_;
  bool last_at_end_ = false;
  bool centred_ = false;
  std::optional<double> first_least_;
  QWidget* more_ = nullptr;
  std::vector<QLayoutItem*> items_;
};

/// The wheel over the widget (a pick list) scrolls what holds it unless the widget has the
/// keyboard: a wheel turned to scroll a sheet never changes a choice on the way. The widget no
/// longer takes the keyboard from the wheel.
void pass_wheel_on(QWidget* widget);

}  // namespace drevik::window::kit
