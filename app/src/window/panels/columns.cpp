/*
 * Builds the window's two side columns and shares out their height. The left one stacks the commit
 * and file lists; the right one stacks remark cards, the decision and summary block, and the
 * submit area. Both use a vertical strip whose entries are later resized by position. New content
 * arrives through the set() methods, which reuse the widgets, and presses leave through callbacks.
 * On the right, keep_cards_room() works out what the remarks keep and fit_summary() gives the
 * summary box what remains, so the first must run before the second.
 */
#include "window/panels/columns.hpp"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <utility>

#include "window/kit/text_sizes.hpp"

namespace drevik::window::panels {

using palette::ButtonKind;
using palette::Role;

namespace {

// The decision block, giving way, keeps room for the summary box at its least height (90) and
// the block's padding above and below it, so that the box's edge stays in view.
constexpr double block_least = 90 + 2 * 4;

// The decision and summary block: a scrolled column that asks for the whole height of what it
// holds at its width, and asks again whenever that changes (the summary grows, a spelling strip
// opens), so that a strip that gives it that height shows all of it.
class ScrolledBlock : public kit::Box {
 public:
  ScrolledBlock(const kit::Look& look, QWidget* content, std::function<void()> relaid)
      : kit::Box(look), content_(content), relaid_(std::move(relaid)) {
    // The content sits inside a scroll area, so its layout changes are seen here only by watching
    // its events.
    content_->installEventFilter(this);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  // Asks the content itself, because a scroll area's own size hint does not tell the full height
  // of what it scrolls.
  [[nodiscard]] int heightForWidth(int width) const override {
    return content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                         : content_->sizeHint().height();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
      // The new height is announced to the layout above first; then the owner fits the summary box
      // again. The event still goes on to the base class, so the content's own layout is not held
      // up.
      updateGeometry();
      relaid_();
    }
    return kit::Box::eventFilter(watched, event);
  }

 private:
  QWidget* content_;
  std::function<void()> relaid_;
};

// The scroll area takes ownership of the content and keeps it as wide as the viewport, so with no
// horizontal bar the content has to wrap to fit.
QScrollArea* scroller(QWidget* content) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::NoFocus);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  // Must follow setWidget(), which turns the content's background filling on; otherwise the
  // content would paint over what lies behind it.
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace

LeftColumn::LeftColumn(const kit::Look& look, QWidget* parent)
    : QWidget(parent),
      commits_title(new PanelTitle(look)),
      commit_rows(look),
      commits(new kit::PaintedList(look, commit_rows)),
      divider(new kit::Divider(look, Qt::Horizontal)),
      files_title(new PanelTitle(look)),
      file_rows(look),
      files(new kit::PaintedList(look, file_rows)),
      strip_(new kit::Strip(look, Qt::Vertical, this)) {
  commits->setObjectName(QStringLiteral("commits"));
  files->setObjectName(QStringLiteral("files"));
  commits->setAccessibleName(QStringLiteral("commits"));
  files->setAccessibleName(QStringLiteral("files"));
  strip_->add(commits_title, {kit::Extent::Content});
  // This is entry 1 of the strip, the position set_commits_height() addresses; adding an entry
  // before it would shift that index.
  strip_->add(commits, {kit::Extent::Fixed, 260, true});
  strip_->add(divider, {kit::Extent::Fixed, 5});
  strip_->add(files_title, {kit::Extent::Content});
  strip_->add(files, {kit::Extent::Fill});
  strip_->set_fill_least(files_least);
}

void LeftColumn::set(const LeftColumnLook& look,
                     const std::optional<std::vector<std::size_t>>& changed_commits) {
  commits_title->set(look.commits_title);
  files_title->set(look.files_title);
  // Only the commit list is told which rows changed; the file list is updated without such a hint.
  update_rows(*commits, commit_rows, look.commits, changed_commits);
  update_rows(*files, file_rows, look.files);
}

void LeftColumn::set_commits_height(double height) {
  strip_->set_extent(1, {kit::Extent::Fixed, height, true});
}

Card::Card(const kit::Look& look, QWidget* parent)
    : kit::Box(look, {}, {8, 8}, parent),
      press_area(new kit::Box(look)),
      label(new kit::Text(look, {{}, kit::sizes::fine, true}, Role::Dim)),
      sent(new kit::Chip(look, {})),
      body(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Text)),
      edit(new kit::Button(look, ButtonKind::Text, {0, 5},
                           {QStringLiteral("edit"), kit::sizes::label, false})),
      remove(new kit::Button(look, ButtonKind::Text, {0, 5},
                             {QStringLiteral("remove"), kit::sizes::label, false})) {
  // The buttons beside the label only: the "sent" chip and the body take the card's whole width,
  // so that in a narrow column the chip's date is never broken over lines.
  press_area->line()->set_spacing(2);
  label->set_wrap(true);
  body->set_wrap(true);
  auto* head = new kit::Line(look, QBoxLayout::LeftToRight);
  head->addWidget(label, 1, Qt::AlignVCenter);
  head->addWidget(edit, 0, Qt::AlignVCenter);
  head->addWidget(remove, 0, Qt::AlignVCenter);
  press_area->line()->addLayout(head);
  press_area->line()->addWidget(sent, 0, Qt::AlignLeft);
  sent->hide();
  press_area->line()->addWidget(body);
  press_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  line()->addWidget(press_area);
  // The style reads marked_ each time it runs, so set() can change the border by flipping the flag
  // and asking for a repaint. It captures the card, which must not move or go before its style.
  set_style([this](const palette::Palette& p) {
    return palette::framed_style(p.background.weak.color,
                                 marked_ ? p.primary.strong.color : p.background.strong.color);
  });
}

void Card::set(const CardLook& look) {
  label->set_text(look.label);
  sent->set_text(look.sent);
  // Acts only when the state differs: hidden with text shows the chip, shown without text hides
  // it. isHidden() is the widget's own flag, so the test also holds while the whole column is not
  // on screen.
  if (sent->isHidden() == !look.sent.isEmpty()) {
    sent->setVisible(!look.sent.isEmpty());
  }
  body->set_text(look.body);
  // Both places are filled in one pass, so a "%2" inside the label stays plain text. A card
  // without a label, such as a cleared one, gets no name.
  const QString name =
      look.label.isEmpty() ? QString() : QStringLiteral("remark %1: %2").arg(look.label, look.body);
  if (accessibleName() != name) {
    setAccessibleName(name);
  }
  remove->label()->set_text(remove_label(look.remove_asked));
  if (look.marked != marked_) {
    marked_ = look.marked;
    setObjectName(marked_ ? QStringLiteral("remark here") : QString());
    update();
  }
}

ReviewColumn::ReviewColumn(const kit::Look& look, QWidget* parent)
    : QWidget(parent),
      title(new PanelTitle(look)),
      divider(new kit::Divider(look, Qt::Horizontal)),
      submit(new kit::Button(look, ButtonKind::Primary, {5, 10},
                             {QStringLiteral("Submit review"), kit::sizes::body, false})),
      submit_note(new kit::Text(look, {{}, kit::sizes::fine, false}, Role::DangerBase)),
      kept_note(new kit::Text(look, {{}, kit::sizes::fine, false}, Role::DangerBase)),
      look_(look),
      strip_(new kit::Strip(look, Qt::Vertical, this)),
      cards_line_(new kit::Line(look, QBoxLayout::TopToBottom, 8, {4, 8})),
      block_(nullptr),
      block_line_(new kit::Line(look, QBoxLayout::TopToBottom, 8, {4, 8})) {
  auto* cards_widget = new QWidget;
  cards_widget->setLayout(cards_line_);
  cards_line_->addStretch(1);
  remarks = scroller(cards_widget);
  remarks->setObjectName(QStringLiteral("remarks"));

  auto* block_widget = new QWidget;
  block_widget->setLayout(block_line_);
  // The callback can run as soon as the block's content asks for layout, before the summary box
  // exists; fit_summary() returns early in that case.
  block_ = new ScrolledBlock(look, block_widget, [this] { fit_summary(); });
  block_line_->addWidget(
      new kit::Text(look, {QStringLiteral("decision"), kit::sizes::label, false}, Role::Dim));
  auto* buttons = new QWidget;
  auto* flow = new kit::FlowRow(look, 8, 8, {}, buttons);
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    decisions[i] = new kit::Button(look, ButtonKind::Secondary, {2, 8},
                                   kit::Wording{{}, kit::sizes::body, false});
    // The callback is looked up at the click, not here, so the owner may set it after
    // construction. The button reports its position among the decisions.
    decisions[i]->on_click = [this, i] {
      if (on_decision) {
        on_decision(i);
      }
    };
    flow->addWidget(decisions[i]);
  }
  block_line_->addWidget(buttons);
  summary_caption_ =
      new kit::Text(look, {QStringLiteral("summary"), kit::sizes::label, false}, Role::Dim);
  block_line_->addWidget(summary_caption_);
  kept_note->set_wrap(true);
  kept_note->setObjectName(QStringLiteral("kept note"));
  kept_note->hide();
  block_line_->addWidget(kept_note);
  // Remembered before the stretch is added, so that set_summary_box() later puts the box under the
  // caption and the kept note but above the stretch.
  summary_index_ = block_line_->count();
  block_line_->addStretch(1);
  block = scroller(block_widget);
  block_->line()->addWidget(block);

  submit_area_ = new kit::Box(look, {}, {8, 8});
  submit_area_->line()->addWidget(submit);
  submit_note->set_wrap(true);
  submit_note->setObjectName(QStringLiteral("submit question"));
  submit_note->hide();
  submit_area_->line()->addWidget(submit_note);
  submit->on_click = [this] {
    if (on_submit) {
      on_submit();
    }
  };

  strip_->add(title, {kit::Extent::Content});
  strip_->add(remarks, {kit::Extent::Fill});
  strip_->add(divider, {kit::Extent::Fixed, 5});
  // Entry 3 of the strip, addressed by set_block_height(). Its least height of 98 is the 90 of the
  // summary box plus 4 above and 4 below.
  strip_->add(block_, {kit::Extent::Fixed, 190, true, block_least, true});
  strip_->add(submit_area_, {kit::Extent::Content});
}

void ReviewColumn::set(const ReviewColumnLook& look) {
  title->set(look.title);
  submit_note->set_text(look.submit_note);
  if (submit_note->isHidden() == !look.submit_note.isEmpty()) {
    submit_note->setVisible(!look.submit_note.isEmpty());
  }
  kept_note->set_text(look.kept_note);
  if (kept_note->isHidden() == !look.kept_note.isEmpty()) {
    kept_note->setVisible(!look.kept_note.isEmpty());
  }
  // Cards are made on demand and kept for reuse, so their number only grows. Each handler holds
  // its card's position, which stays right because cards are neither removed nor reordered. The
  // second argument tells the action: 0 for a press on the card, 1 for edit, 2 for remove.
  while (cards.size() < look.cards.size()) {
    const std::size_t i = cards.size();
    auto* card = new Card(look_);
    card->press_area->on_press = [this, i] {
      if (on_card) {
        on_card(i, 0);
      }
    };
    card->edit->on_click = [this, i] {
      if (on_card) {
        on_card(i, 1);
      }
    };
    card->remove->on_click = [this, i] {
      if (on_card) {
        on_card(i, 2);
      }
    };
    // Inserted at its own index, the card lands before the closing stretch, which keeps the cards
    // together at the top.
    cards_line_->insertWidget(static_cast<int>(i), card);
    cards.push_back(card);
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const bool shown = i < look.cards.size();
    if (shown) {
      cards[i]->set(look.cards[i]);
    } else {
      // A spare card is emptied as well as hidden, so that it keeps no old text, mark or
      // accessible name.
      cards[i]->set({});
    }
    if (cards[i]->isHidden() == shown) {
      cards[i]->setVisible(shown);
    }
  }
  // Runs once the cards have their texts and visibility, since both decide the height to keep, and
  // before fit_summary() below reads the result.
  keep_cards_room();
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    decisions[i]->label()->set_text(look.decisions[i].label);
    decisions[i]->set_kind(look.decisions[i].kind);
    decisions[i]->set_picked(look.decisions[i].kind == ButtonKind::Primary);
    // The primary button is the picked decision. It is recorded only once the summary box exists,
    // and only on a change, so an unchanged look does not fit the box again. When no decision is
    // primary, the last picked one stays.
    if (summary_ != nullptr && look.decisions[i].kind == ButtonKind::Primary &&
        picked_ != decisions[i]) {
      picked_ = decisions[i];
      summary_->keep_in_view_always(picked_);
      fit_summary();
    }
  }
}

// Counts by each card's own hidden flag, so the spare cards are left out and the number does not
// depend on whether the column is on screen.
std::size_t ReviewColumn::shown_cards() const {
  std::size_t n = 0;
  for (const auto* card : cards) {
    n += card->isHidden() ? 0u : 1u;
  }
  return n;
}

double ReviewColumn::least_width() const {
  int widest = 0;
  for (const kit::Button* decision : decisions) {
    // Size hints are in scaled pixels while the result is in logical units: a widest button of 150
    // at scale 1.5 gives 100 + 16 + 10 = 126. The floor of 0.01 guards the division against a zero
    // scale.
    widest = std::max(widest, decision->sizeHint().width());
  }
  // The block's padding on either side, and its scrollbar, 10 wide.
  return widest / std::max(0.01, look_.scale()) + 2 * 8 + 10;
}

void ReviewColumn::set_block_height(double height) {
  // The whole extent is given anew, so its least height and flags must match those of the
  // constructor.
  strip_->set_extent(3, {kit::Extent::Fixed, height, true, block_least, true});
}

void ReviewColumn::set_summary_box(SpelledBox* box) {
  summary_ = box;
  // The box becomes a child of the block's content, so its y() there can be compared with the
  // picked decision's mapped position in fit_summary().
  block_line_->insertWidget(summary_index_, box);
  kit::mark_label(summary_caption_, box->editor());
  // Nothing is picked for the new box yet; set() names the decision to keep in view.
  box->keep_in_view_always(nullptr);
  fit_summary();
}

void ReviewColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width decides how the card texts wrap and the height decides the shared room, so both
  // steps run again, in this order.
  keep_cards_room();
  fit_summary();
}

// The pixels the remarks and the block share once the title, the divider of 5 and the submit area
// have theirs. In a very short column this is negative, which both callers allow for.
int ReviewColumn::shared_room() const {
  return height() - title->sizeHint().height() - look_.ipx(5) - submit_area_->sizeHint().height();
}

void ReviewColumn::keep_cards_room() {
  // The first cards' heights at the width the list gives them, with the list's padding and the
  // gaps between them; nothing when it holds no remarks, so that the block has the column.
  const QMargins margins = cards_line_->contentsMargins();
  // The list's side margins come off first: at scale 1, a column 360 wide leaves 344 for a card.
  // Zero is the floor while the column has no real width.
  const int across = std::max(0, width() - margins.left() - margins.right());
  int cards_height = 0;
  int counted = 0;
  for (const Card* card : cards) {
    if (counted == remarks_least_cards) {
      break;
    }
    if (card->isHidden()) {
      // Hidden spares do not count towards the limit and add no gap.
      continue;
    }
    cards_height +=
        (counted > 0 ? cards_line_->spacing() : 0) +
        (card->hasHeightForWidth() ? card->heightForWidth(across) : card->sizeHint().height());
    ++counted;
  }
  if (counted > 0) {
    cards_height += margins.top() + margins.bottom();
  }
  // Two cards of 60 at scale 1 need 60 + 8 + 60 + 4 + 4 = 136, unless the remarks' share of the
  // room is smaller. The result is kept in pixels for fit_summary() and divided by the scale for
  // the strip.
  cards_kept_ =
      std::min(cards_height, static_cast<int>(remarks_least_share * std::max(0, shared_room())));
  strip_->set_fill_least(cards_kept_ / std::max(0.01, look_.scale()));
}

void ReviewColumn::fit_summary() {
  if (summary_ == nullptr || submit_area_ == nullptr) {
    return;
  }
  // The block at its tallest, beside what the remarks list keeps, from the top of the picked
  // decision down: what is left under the box's top is the box's with its strip.
  QWidget* content = block->widget();
  // The button lies in a row widget of its own, so its position is mapped into the content's
  // coordinates. With no decision picked, the measure starts at the content's top.
  const int from = picked_ != nullptr ? picked_->mapTo(content, QPoint(0, 0)).y() : 0;
  // Never below zero: a room of 600 with 200 kept gives 400, and a room of -10 gives -10 - (-10) =
  // 0.
  const int block_most = shared_room() - std::min(shared_room(), cards_kept_);
  // With 400 for the block, the box at y 120, the decision at y 30 and a bottom margin of 4, the
  // box gets 400 - 90 - 4 = 306.
  summary_->set_room(block_most - (summary_->y() - from) - block_line_->contentsMargins().bottom());
}

}  // namespace drevik::window::panels
