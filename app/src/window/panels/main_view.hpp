#pragma once

// The window's main view and the "vcs" sheet over it.

#include <QScrollArea>

#include <array>
#include <functional>

#include "window/kit/sheet.hpp"
#include "window/kit/strip.hpp"
#include "window/panels/columns.hpp"
#include "window/panels/header.hpp"
#include "window/panels/looks.hpp"

namespace drevik::window::panels {

/// The "vcs" sheet's content: version, configuration layers and notices, the profile and the
/// last run of each command. Built while the sheet is open, again only when its look changed.
class VcsSheet : public QScrollArea {
 public:
  explicit VcsSheet(const kit::Look& look, QWidget* parent = nullptr);
  void set(const VcsSheetLook& look);
  [[nodiscard]] const VcsSheetLook& shown() const { return shown_; }

  /// "copy" beside run i.
  std::function<void(std::size_t run)> on_copy;

 private:
  const kit::Look& look_;
  VcsSheetLook shown_;
  bool built_ = false;
};

/// The whole window below its title bar: header, rule, main row, rule, key-hint bar, and an
/// open sheet over all of it.
class MainView : public QWidget {
 public:
  explicit MainView(const kit::Look& look, QWidget* parent = nullptr);

  void set_panels(bool nav_shown, bool review_shown);
  /// The four panel sizes: left width, review width, commits height, block height.
  void set_sizes(const std::array<float, 4>& sizes);
  /// Shows the review column's look; the column keeps the width its decisions need.
  void set_review(const ReviewColumnLook& look);
  /// The diff text's size in pixels, which sets the width the diff panel keeps when the side
  /// columns do not fit beside it.
  void set_diff_font(double size);
  /// Puts the diff panel in its slot, taking it over.
  void set_diff_panel(QWidget* panel);
  /// Opens the sheet around `content` (taken over), or replaces what it holds.
  void open_sheet(QWidget* content);
  void close_sheet();
  [[nodiscard]] kit::Sheet* sheet() const { return sheet_; }

  /// Divider i was pressed.
  std::function<void(int divider)> on_divider;
  /// A press on the backdrop of the open sheet.
  std::function<void()> on_backdrop;

  Header* header;
  LeftColumn* left;
  kit::Divider* divider0;
  QWidget* diff_slot;
  kit::Divider* divider1;
  ReviewColumn* review;
  KeyBar* keys;
  QWidget* main_row;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const kit::Look& look_;
  void keep_diff_width();
  /// The side columns' extents: their widths, and the least each keeps where they give way.
  void set_column_extents();

  kit::Strip* row_strip_;
  double diff_font_ = 13;
  std::array<float, 2> widths_{340, 360};
  kit::Sheet* sheet_ = nullptr;
};

}  // namespace drevik::window::panels
