#pragma once

// A row or column of children with lengths of their own.

#include <QLayout>

#include <vector>

#include "window/kit/look.hpp"

namespace drevik::window::kit {

/// How a strip gives one child its length along the strip.
struct Extent {
  enum Kind { Fixed, Content, Fill };
  Kind kind = Content;
  double length = 0;  ///< logical, for Fixed
  /// For Fixed: shortened when the fills would get less than the strip keeps for them.
  bool gives_way = false;
  /// For Fixed that gives way: the logical length it keeps however short the room (its own
  /// length when that is less).
  double least = 0;
  /// For Fixed: never shorter than its content, so that a length set by hand hides none of it.
  bool holds_content = false;
  friend bool operator==(const Extent&, const Extent&) = default;
};

/// A row or column of children with lengths of their own: fixed, their content's, or a share
/// of what is left (down to 0). Across the strip every child takes the whole room. Its minimum
/// size is 0, so no content raises the window's minimum; what does not fit is cut at the far
/// edge. Hidden children take no room.
///
/// Only when the room is short of the lengths asked for do the fixed children that give way
/// yield: the fills keep a set least length (the whole strip when it is shorter), and those
/// children are shortened for it, each in proportion to what it has above its least length.
/// Their lengths are kept and come back whole once there is room.
class Strip : public QLayout {
 public:
  Strip(const Look& look, Qt::Orientation orientation, QWidget* parent = nullptr);
  ~Strip() override;

  void add(QWidget* widget, Extent extent);
  /// Changes the extent of the child at `index`, laying out again only when it changed.
  void set_extent(int index, Extent extent);
  /// The logical length the fills keep from the children that give way.
  void set_fill_least(double least);

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  QSize sizeHint() const override;
  QSize minimumSize() const override { return {0, 0}; }
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    Extent extent;
  };
  [[nodiscard]] int content_length(const QLayoutItem* item, int across) const;
  [[nodiscard]] int own_length(const Entry& entry, int across) const;
  /// Shortens the children that give way so that the fills keep their least of `room`.
  void give_way(std::vector<int>& lengths, int room, int& taken, int fills) const;

  const Look& look_;
  Qt::Orientation orientation_;
  std::vector<Entry> items_;
  double fill_least_ = 0;
};

}  // namespace drevik::window::kit
