#pragma once

// The window's two columns: the lists on the left and the review's cards.

#include <QScrollArea>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "window/input/spelled_box.hpp"
#include "window/kit/access.hpp"
#include "window/kit/painted_list.hpp"
#include "window/kit/strip.hpp"
#include "window/kit/widgets.hpp"
#include "window/panels/header.hpp"
#include "window/panels/list_rows.hpp"
#include "window/panels/looks.hpp"

namespace drevik::window::panels {

/// What the files list keeps of its column's height when the room is short of the panel sizes,
/// about three rows: the commits list gives way for it.
inline constexpr double files_least = 90;
/// What the remarks list keeps of its column's height when the room is short and it holds remarks:
/// its first two cards, but no more than this share of what the list and the decision and summary
/// block have between them. The block gives way down to its summary box and scrolls in the rest.
inline constexpr int remarks_least_cards = 2;
inline constexpr double remarks_least_share = 0.4;
/// The columns of the diff font the diff panel keeps when the window is too narrow for the side
/// columns' widths: a unified row's gutter of 11 and 35 columns of text. At the default sizes that
/// leaves either side column its whole range of widths in the default window.
inline constexpr double diff_least_columns = 46;
/// And the logical width it keeps however few columns that is: the diff text keeps its own pixel
/// size at every ui_scale, so at 2 its 46 columns are a narrow strip between side columns twice as
/// wide. 320 units hold the file header's title and buttons on a line and, at ui_scale 2, 80
/// columns of the default diff text; at ui_scale 1 the 46 columns are wider.
inline constexpr double diff_least_width = 320;
/// What the left column keeps of its width however short the room: beside a row's tick, a
/// commit's short id and a word of its subject, or a status letter and the ends of a path.
inline constexpr double left_least = 160;

/// Gives each list the looks of its rows and measures again only what changed: from the first row
/// whose height may differ, or repaints the rows that only look different. `changed`, when known,
/// are the only rows that may differ from the list's own (the counts the same): the others are
/// not looked at.
template <class Rows, class RowLook>
void update_rows(kit::PaintedList& list, Rows& rows, const std::vector<RowLook>& looks,
                 const std::optional<std::vector<std::size_t>>& changed = std::nullopt) {
  const std::size_t old_count = rows.rows.size();
  std::size_t first_height = std::min(old_count, looks.size());
  std::vector<std::size_t> repaint;
  const auto compare = [&](std::size_t i) {
    if (rows.rows[i] == looks[i]) {
      return;
    }
    if (!same_height(rows.rows[i], looks[i])) {
      first_height = std::min(first_height, i);
    }
    repaint.push_back(i);
  };
  if (changed && old_count == looks.size()) {
    for (const std::size_t i : *changed) {
      if (i < old_count) {
        compare(i);
      }
    }
  } else {
    for (std::size_t i = 0; i < std::min(old_count, looks.size()); ++i) {
      compare(i);
    }
  }
  if (old_count == looks.size() && repaint.empty()) {
    return;
  }
  // A screen reader is told of the rows that changed as it reads them: a tick, the picked run.
  std::vector<kit::ItemAccess> before;
  if (QAccessible::isActive()) {
    for (const std::size_t i : repaint) {
      before.push_back(rows.row_access(i));
    }
  }
  // Only the rows that differ are copied: a long list keeps the rest as they are.
  if (looks.size() < old_count) {
    rows.rows.resize(looks.size());
  }
  for (const std::size_t i : repaint) {
    rows.rows[i] = looks[i];
  }
  for (std::size_t k = 0; k < before.size(); ++k) {
    kit::tell_item_change(&list, repaint[k], before[k], rows.row_access(repaint[k]));
  }
  if (looks.size() > old_count) {
    rows.rows.insert(rows.rows.end(), looks.begin() + static_cast<std::ptrdiff_t>(old_count),
                     looks.end());
  }
  if (first_height < std::min(old_count, looks.size()) || old_count != looks.size()) {
    list.rows_changed(first_height);
  }
  for (const std::size_t i : repaint) {
    list.repaint_row(i);
  }
}

/// The commits panel over the files panel, divider 2 between.
class LeftColumn : public QWidget {
 public:
  explicit LeftColumn(const kit::Look& look, QWidget* parent = nullptr);
  /// `changed_commits` as `update_rows` takes them.
  void set(const LeftColumnLook& look,
           const std::optional<std::vector<std::size_t>>& changed_commits = std::nullopt);
  void set_commits_height(double height);

  PanelTitle* commits_title;
  CommitRows commit_rows;
  kit::PaintedList* commits;
  kit::Divider* divider;
  PanelTitle* files_title;
  FileRows file_rows;
  kit::PaintedList* files;

 private:
  kit::Strip* strip_;
};

/// A remark card: the label with the "edit" and "remove" buttons beside it, under them the "sent"
/// chip of a remark sent before and the body; a press elsewhere on it opens the remark.
class Card : public kit::Box {
 public:
  explicit Card(const kit::Look& look, QWidget* parent = nullptr);
  void set(const CardLook& look);

  kit::Box* press_area;
  kit::Text* label;
  kit::Chip* sent;
  kit::Text* body;
  kit::Button* edit;
  kit::Button* remove;

 private:
  bool marked_ = false;
};

/// The review panel: title, remark cards, divider 3, the decision and summary block, submit.
class ReviewColumn : public QWidget {
 public:
  explicit ReviewColumn(const kit::Look& look, QWidget* parent = nullptr);
  void set(const ReviewColumnLook& look);
  /// The block's height: as tall as its content asks when that is more.
  void set_block_height(double height);
  /// Puts the summary's text box under "summary", taking it over. The box is kept in view in
  /// the block with its strip and the picked decision above it where the room allows, and grows
  /// no taller than leaves the picked decision room in the block beside what the remarks list
  /// keeps.
  void set_summary_box(SpelledBox* box);
  [[nodiscard]] std::size_t shown_cards() const;
  /// The logical width the column keeps however short the room: its widest decision button,
  /// whole, beside the block's padding and scrollbar.
  [[nodiscard]] double least_width() const;

  /// Card i, and its part: 0 the press area, 1 "edit", 2 "remove".
  std::function<void(std::size_t card, int part)> on_card;
  std::function<void(std::size_t decision)> on_decision;
  std::function<void()> on_submit;

  PanelTitle* title;
  QScrollArea* remarks;
  std::vector<Card*> cards;
  kit::Divider* divider;
  /// The scrolled view of the decision and summary block.
  QScrollArea* block;
  std::array<kit::Button*, 3> decisions{};
  kit::Button* submit;
  /// What a press of Submit asked: the drafts it would leave unfiled.
  kit::Text* submit_note;
  /// Why the summary and the decision are not kept, under the summary's caption.
  kit::Text* kept_note;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// Gives the summary box the room the column has for it.
  void fit_summary();
  /// Keeps the remarks list its share of the column for the cards it shows now.
  void keep_cards_room();
  /// What the list and the block have between them, in pixels.
  [[nodiscard]] int shared_room() const;

  const kit::Look& look_;
  kit::Strip* strip_;
  kit::Line* cards_line_;
  kit::Box* block_;
  kit::Line* block_line_;
  kit::Text* summary_caption_ = nullptr;
  kit::Box* submit_area_ = nullptr;
  int summary_index_ = 0;
  /// What the remarks list keeps of the column, in pixels.
  int cards_kept_ = 0;
  SpelledBox* summary_ = nullptr;
  /// The picked decision's button, kept in view above the summary box.
  kit::Button* picked_ = nullptr;
};

}  // namespace drevik::window::panels
