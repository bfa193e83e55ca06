/*
 * Builds the window from nested strips and fills the scrolling sheet that can open over it. The
 * view is one vertical strip whose middle row is a horizontal strip: left column, divider, diff
 * slot, divider, review column. Stored widths, the diff font size and the look's scale feed two
 * private methods that work out the row's extents, and whatever changes one of these inputs must
 * call the matching method again. The sheet's content is rebuilt whole from plain data when that
 * data differs. Presses leave through callbacks that may be unset, so each is tested before it is
 * called.
 */
#include "window/panels/main_view.hpp"
#include "window/kit/text_sizes.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace drevik::window::panels {

using palette::ButtonKind;
using palette::Role;

VcsSheet::VcsSheet(const kit::Look& look, QWidget* parent) : QScrollArea(parent), look_(look) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  viewport()->setAutoFillBackground(false);
}

// Rebuilds the whole column for a changed look and returns early for an equal one, which keeps the
// scroll areas and their positions. built_ covers the first call: a default look equals the
// initial shown_, so comparing alone would leave the sheet without a widget.
void VcsSheet::set(const VcsSheetLook& look) {
  if (built_ && look == shown_) {
    return;
  }
  shown_ = look;
  built_ = true;
  auto* column = new QWidget;
  column->setAutoFillBackground(false);
  auto* line = new kit::Line(look_, QBoxLayout::TopToBottom, 5, {0, 8});
  column->setLayout(line);
  // Adds one wrapped label to the column. The label is made without a parent; the layout gives it
  // to the column, which deletes it with the rest at the next rebuild.
  const auto text = [this, line](const QString& t, double size, std::optional<Role> role,
                                 bool mono = false) {
    auto* w = new kit::Text(look_, {t, size, mono}, role);
    w->set_wrap(true);
    line->addWidget(w);
    return w;
  };
  text(look.version, kit::sizes::body, Role::Text);
  text(QStringLiteral("configuration, in the order it was applied"), kit::sizes::body, Role::Text);
  for (const auto& layer : look.layers) {
    text(layer, kit::sizes::fine, Role::Dim);
  }
  for (const auto& notice : look.notices) {
    text(notice, kit::sizes::fine, Role::WarningBase);
  }
  text(look.vcs_line, kit::sizes::fine, Role::Text);
  if (!look.engine_line.isEmpty()) {
    text(look.engine_line, kit::sizes::fine, Role::Dim);
  }
  for (std::size_t i = 0; i < look.runs.size(); ++i) {
    const RunLook& run = look.runs[i];
    line->addWidget(new kit::Rule(look_, Qt::Horizontal));
    auto* head = new QWidget;
    auto* head_line = new kit::Line(look_, QBoxLayout::LeftToRight, 8);
    head->setLayout(head_line);
    head_line->addWidget(new kit::Text(look_, {run.name, kit::sizes::body, false}, Role::Text), 0,
                         Qt::AlignVCenter);
    head_line->addStretch(1);
    auto* copy = new kit::Button(look_, ButtonKind::Secondary, {2, 8},
                                 {QStringLiteral("copy"), kit::sizes::label, false});
    // Captures the index, not `run`, which refers into the caller's look and may be gone by the
    // time of the press. The index fits shown().runs, since a changed look replaces the buttons
    // too.
    copy->on_click = [this, i] {
      if (on_copy) {
        on_copy(i);
      }
    };
    head_line->addWidget(copy, 0, Qt::AlignVCenter);
    line->addWidget(head);
    // The whole command line, wrapped onto further lines: what drevik ran is read, not guessed.
    auto* command = new kit::Text(look_, {run.command_line, kit::sizes::fine, true}, Role::Text);
    command->set_wrap(true);
    line->addWidget(command);
    text(run.status, kit::sizes::fine, Role::Dim);
    if (!run.stderr_text.isEmpty()) {
      text(run.stderr_text, kit::sizes::fine, Role::DangerBase);
    }
    auto* box = new kit::Box(look_,
                             [](const palette::Palette& p) {
                               return palette::framed_style(p.background.weak.color,
                                                            p.background.strong.color);
                             },
                             {5, 5});
    // A fixed height makes long output scroll inside its own box instead of pushing the later runs
    // far down the sheet.
    box->set_fixed_height(130);
    auto* output_area = new QScrollArea;
    output_area->setFrameShape(QFrame::NoFrame);
    output_area->setFocusPolicy(Qt::NoFocus);
    output_area->setWidgetResizable(true);
    output_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    output_area->viewport()->setAutoFillBackground(false);
    auto* output = new kit::Text(look_, {run.output, kit::sizes::fine, true}, Role::Text);
    output->set_wrap(true);
    output_area->setWidget(output);
    // setWidget turns the fill on; the box paints the background.
    output->setAutoFillBackground(false);
    box->line()->addWidget(output_area);
    line->addWidget(box);
    for (const auto& record : run.records) {
      text(record, kit::sizes::fine, Role::Text, true);
    }
    if (!run.more.isEmpty()) {
      text(run.more, kit::sizes::fine, Role::Dim);
    }
    for (const auto& sample : run.unmatched) {
      text(sample, kit::sizes::fine, Role::WarningBase);
    }
  }
  // Takes up the spare height when the rows are shorter than the viewport, so they stay together
  // at the top.
  line->addStretch(1);
  setWidget(column);  // deletes the column built before
  // Drawn over the sheet's box, not in the stock window colour.
  column->setAutoFillBackground(false);
}

// Members are initialised in the order they are declared, so main_row must stay declared above
// row_strip_, which is given it as parent.
MainView::MainView(const kit::Look& look, QWidget* parent)
    : QWidget(parent),
      header(new Header(look)),
      left(new LeftColumn(look)),
      divider0(new kit::Divider(look, Qt::Vertical)),
      diff_slot(new QWidget),
      divider1(new kit::Divider(look, Qt::Vertical)),
      review(new ReviewColumn(look)),
      keys(new KeyBar(look)),
      main_row(new QWidget),
      look_(look),
      row_strip_(new kit::Strip(look, Qt::Horizontal, main_row)) {
  // A new scale changes how many logical units the diff's pixel columns take, so the extents are
  // worked out again before the repaint. With `this` as context the connection ends with the view.
  connect(&look, &kit::Look::changed, this, [this] {
    keep_diff_width();
    set_column_extents();
    update();
  });
  auto* column = new kit::Strip(look, Qt::Vertical, this);
  column->add(header, {kit::Extent::Content});
  column->add(new kit::Rule(look, Qt::Horizontal), {kit::Extent::Fixed, 1});
  column->add(main_row, {kit::Extent::Fill});
  column->add(new kit::Rule(look, Qt::Horizontal), {kit::Extent::Fixed, 1});
  column->add(keys, {kit::Extent::Content});
  diff_slot->setLayout(new kit::Line(look, QBoxLayout::TopToBottom));
  // The order of these calls fixes the positions that set_column_extents uses: left is 0 and
  // review is 4. An item added in between would shift them.
  row_strip_->add(left, {kit::Extent::Fixed, 340, true});
  row_strip_->add(divider0, {kit::Extent::Fixed, 5});
  row_strip_->add(diff_slot, {kit::Extent::Fill});
  row_strip_->add(divider1, {kit::Extent::Fixed, 5});
  row_strip_->add(review, {kit::Extent::Fixed, 360, true});
  keep_diff_width();
  set_column_extents();
  // A divider's place here is the number on_divider receives, and it matches the order of
  // set_sizes: left width, review width, commits height, block height.
  const std::array<kit::Divider*, 4> dividers = {divider0, divider1, left->divider,
                                                 review->divider};
  for (std::size_t i = 0; i < dividers.size(); ++i) {
    dividers[i]->on_press = [this, i] {
      if (on_divider) {
        on_divider(static_cast<int>(i));
      }
    };
  }
}

void MainView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), look_.palette().background.base.color);
}

// Each divider goes with its side column. isHidden() equals the wanted visibility just when a
// change is due: a hidden column with nav_shown true gives true == true and is shown. isVisible()
// would not do, as it is also false while the window itself is not shown.
void MainView::set_panels(bool nav_shown, bool review_shown) {
  for (QWidget* w : {static_cast<QWidget*>(left), static_cast<QWidget*>(divider0)}) {
    if (w->isHidden() == nav_shown) {
      w->setVisible(nav_shown);
    }
  }
  for (QWidget* w : {static_cast<QWidget*>(review), static_cast<QWidget*>(divider1)}) {
    if (w->isHidden() == review_shown) {
      w->setVisible(review_shown);
    }
  }
}

// The widths are kept here because later look and review changes apply them again; the two heights
// are handed straight to their columns.
void MainView::set_sizes(const std::array<float, 4>& sizes) {
  widths_ = {sizes[0], sizes[1]};
  set_column_extents();
  left->set_commits_height(sizes[2]);
  review->set_block_height(sizes[3]);
}

// The column takes its look first, as set_column_extents then asks it for the least width.
void MainView::set_review(const ReviewColumnLook& look) {
  review->set(look);
  set_column_extents();
}

void MainView::set_column_extents() {
  // Where the room is short the columns give way for the diff, but not below what they need to
  // show: the review column its decisions whole, the left column a few letters of its rows.
  row_strip_->set_extent(0, {kit::Extent::Fixed, widths_[0], true, left_least});
  row_strip_->set_extent(4, {kit::Extent::Fixed, widths_[1], true, review->least_width()});
}

void MainView::set_diff_font(double size) {
  if (size != diff_font_) {
    diff_font_ = size;
    keep_diff_width();
  }
}

void MainView::keep_diff_width() {
  // The diff text is not scaled with the window: its columns are pixels, the strip's logical.
  QFont font(QStringLiteral("Liberation Mono"));
  // Where the named family is not installed, the hint leads Qt to look for another monospaced
  // font, so one digit's advance can still stand for a column.
  font.setStyleHint(QFont::Monospace);
  // Qt needs a whole pixel size above zero: 12.6 becomes 13, and 0.3 rounds to 0 and is raised to
  // 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(diff_font_))));
  const double advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
  // Dividing by the scale turns pixels into the strip's logical units: an advance of 8 pixels at
  // scale 2 counts as 4 per column. The floor of 0.01 keeps a zero scale from dividing by zero.
  row_strip_->set_fill_least(
      std::max(diff_least_width, diff_least_columns * advance / std::max(0.01, look_.scale())));
}

// Meant for a single call: the layout takes the panel over but removes no earlier one, so a second
// panel would stand below the first.
void MainView::set_diff_panel(QWidget* panel) { diff_slot->layout()->addWidget(panel); }

void MainView::open_sheet(QWidget* content) {
  if (sheet_ == nullptr) {
    sheet_ = new kit::Sheet(look_, this);
    sheet_->on_close = [this] {
      if (on_backdrop) {
        on_backdrop();
      }
    };
    // A child made after its parent is on screen stays hidden until it is shown.
    sheet_->show();
    sheet_->raise();
  }
  sheet_->set_content(content);
}

void MainView::close_sheet() {
  if (sheet_ != nullptr) {
    // Later: the close may come from the sheet's own press.
    sheet_->hide();
    sheet_->deleteLater();
    // Cleared at once, so an open_sheet before the deferred deletion makes a new sheet instead of
    // filling the one about to go.
    sheet_ = nullptr;
  }
}

}  // namespace drevik::window::panels
