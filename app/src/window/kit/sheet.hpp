#pragma once

// A sheet laid over a view: a backdrop and a framed box.

#include <QWidget>

#include <functional>

#include "window/kit/look.hpp"
#include "window/kit/widgets.hpp"

namespace drevik::window::kit {

/// A sheet over a view, which stays drawn beneath: a backdrop of black at α 0.7 over the whole
/// view and, 40 in from its edges, a framed box (padding 8) sized by its content within that
/// room. A left press that no control of the sheet takes calls `on_close`.
class Sheet : public QWidget {
 public:
  Sheet(const Look& look, QWidget* over);

  /// Puts the sheet's content in the box, taking it over; the previous content is deleted.
  void set_content(QWidget* content);
  [[nodiscard]] QWidget* content() const { return content_; }
  [[nodiscard]] Box* box() const { return box_; }

  std::function<void()> on_close;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place_box();

  const Look& look_;
  Box* box_;
  QWidget* content_ = nullptr;
};

}  // namespace drevik::window::kit
