/*
 * Turns the window's state into the picture view of the diff panel. `picture_view_state` reduces
 * the window to one comparable value; `PicturePane::show_state` drops a repeat of the last one,
 * else updates the controls and passes it to `PictureCanvas`, which rebuilds its captioned layers
 * and repaints. Input runs the other way: a press or a slider move posts `Message::Apply`, and the
 * pane follows once a state carrying the change is shown. Measuring and painting on the canvas
 * share the same paddings and must be changed together.
 */
#include "window/pictures/picture_pane.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "keymap/keymap.hpp"
#include "progress/progress.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window {
namespace {

using palette::Role;
using review::PictureMode;

// `item_size` measures captions at this size and `paintEvent` draws them at it, so the room kept
// fits the text.
constexpr double caption_size = kit::sizes::fine;

// One condition for pane and canvas: the mode buttons are visible exactly when the canvas follows
// the mode.
bool both_sides(const pictures::DecodedPictures& pictures) {
  return pictures.old_picture.has_value() && pictures.new_picture.has_value();
}

}  // namespace

std::optional<PictureViewState> picture_view_state(const ReviewWindow& window) {
  const review::ReviewState& review = window.review;
  const auto* ready = std::get_if<review::FileView::Ready>(&review.file_view);
  // Each pointer is tested before it is followed. The last test compares the record's diff with
  // the shown one by identity, so pictures made from another diff object give no state, even for
  // the same path.
  if (ready == nullptr || !ready->diff || !ready->diff->pictures || !window.pictures ||
      window.pictures->file != ready->diff) {
    return std::nullopt;
  }
  PictureViewState state{.pictures = window.pictures,
                         .mode = review.picture_mode,
                         .blend = std::min<std::uint8_t>(review.blend, 100),
                         .looked_at = kit::TickState::Unknown,
                         .walk_chord = std::nullopt};
  // The tick stays `Unknown` unless a valid selection leads to a file. The index is held against
  // the list at hand, as one past its end would read outside `files`.
  const auto* listed = std::get_if<review::FileList::Listed>(&review.file_list);
  if (listed != nullptr && review.selected_file && *review.selected_file < listed->files.size()) {
    const std::string& path = listed->files[*review.selected_file].path;
    // Without a key for this path in the chosen run range there is nothing to mark as read, so the
    // tick stays `Unknown` and the pane ignores presses on it.
    if (progress::file_key_of(review.progress, review.run_first, review.run_last, path)) {
      state.looked_at =
          progress::is_file_read(review.progress, review.run_first, review.run_last, path)
              ? kit::TickState::Ticked
              : kit::TickState::Unticked;
    }
  }
  // With several keys bound to the action, the first binding is the one named in the hint.
  for (const auto& binding : review.keymap.bindings) {
    if (binding.action == keymap::Action::toggle_compare) {
      state.walk_chord = keymap::chord_text(binding);
      break;
    }
  }
  return state;
}

// ---- PictureCanvas

PictureCanvas::PictureCanvas(const kit::Look& look, QWidget* parent)
    : QWidget(parent), look_(look) {
  // Fixed both ways, the layout gives the canvas its `sizeHint`, so spare room does not stretch
  // it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Sizes go through `look_.px`, so a changed look needs a new layout as well as a new painting.
  connect(&look_, &kit::Look::changed, this, [this] {
    updateGeometry();
    update();
  });
}

void PictureCanvas::show_state(const PictureViewState& state) {
  items_.clear();
  if (state.pictures) {
    const pictures::DecodedPictures& p = *state.pictures;
    if (both_sides(p)) {
      switch (state.mode) {
        case PictureMode::SideBySide:
          items_.push_back({QStringLiteral("before"), {{*p.old_picture, 1.0}}});
          items_.push_back({QStringLiteral("after"), {{*p.new_picture, 1.0}}});
          break;
        case PictureMode::Blend: {
          // On the common canvas when the sizes differ, else as decoded.
          const QImage& under = p.blend_pair ? p.blend_pair->first : *p.old_picture;
          const QImage& over = p.blend_pair ? p.blend_pair->second : *p.new_picture;
          // The old picture is laid down opaque and the new one over it: a blend of 30 draws the
          // new at 0.3, so opaque pixels come out as 30 percent new and 70 percent old.
          items_.push_back(
              {QStringLiteral("the new one over the old"),
               {{under, 1.0}, {over, std::min(state.blend, std::uint8_t{100}) / 100.0}}});
          break;
        }
        case PictureMode::Difference: {
          Captioned item{QStringLiteral("what moved"), {}};
          // Without a difference image the item keeps its caption and has no layers.
          if (p.difference) {
            item.layers.push_back({*p.difference, 1.0});
          }
          items_.push_back(std::move(item));
          break;
        }
      }
    } else if (p.new_picture) {
      items_.push_back({QStringLiteral("added"), {{*p.new_picture, 1.0}}});
    } else if (p.old_picture) {
      items_.push_back({QStringLiteral("deleted"), {{*p.old_picture, 1.0}}});
    } else {
      // A record with neither side still gets an item, so the person reads why the canvas is
      // empty.
      items_.push_back({QStringLiteral("neither side could be drawn"), {}});
    }
  }
  // The hint depends on the items just replaced; without this the layout would keep the room of
  // the former pictures.
  updateGeometry();
  update();
}

std::vector<QString> PictureCanvas::captions() const {
  std::vector<QString> texts;
  for (const auto& item : items_) {
    texts.push_back(item.caption);
  }
  return texts;
}

// Layers share their top left corner, so the largest width and the largest height count
// separately: 100 by 50 with 80 by 70 takes 100 by 70.
QSizeF PictureCanvas::picture_size(const Captioned& item) const {
  QSizeF size;
  for (const auto& layer : item.layers) {
    size = size.expandedTo(QSizeF(look_.px(layer.image.width()), look_.px(layer.image.height())));
  }
  return size;
}

QSizeF PictureCanvas::item_size(const Captioned& item) const {
  const QSizeF caption = kit::text_size({item.caption, caption_size, false}, look_);
  const QSizeF picture = picture_size(item);
  // Must match the offsets in `paintEvent`: 8 on the left and right, 4 above the caption, 2
  // between caption and picture, 4 below. A picture 100 wide under a shorter caption takes 116,
  // before scaling by the look.
  return {std::max(caption.width(), picture.width()) + look_.px(16),
          look_.px(8) + kit::line_height(caption_size, look_) + look_.px(2) + picture.height()};
}

QSize PictureCanvas::sizeHint() const {
  QSizeF total;
  for (const auto& item : items_) {
    const QSizeF size = item_size(item);
    total = QSizeF(total.width() + size.width(), std::max(total.height(), size.height()));
  }
  return {static_cast<int>(std::ceil(total.width())), static_cast<int>(std::ceil(total.height()))};
}

void PictureCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  double x = 0;
  const double caption_height = kit::line_height(caption_size, look_);
  for (const auto& item : items_) {
    const QSizeF size = item_size(item);
    const QPointF caption_at(x + look_.px(8), look_.px(4));
    kit::paint_text(painter,
                    QRectF(caption_at, QSizeF(size.width() - look_.px(16), caption_height)),
                    {item.caption, caption_size, false}, look_.color(Role::Dim), look_, false);
    const QPointF picture_at(caption_at.x(), caption_at.y() + caption_height + look_.px(2));
    for (const auto& layer : item.layers) {
      painter.setOpacity(layer.opacity);
      painter.drawImage(
          QRectF(picture_at, QSizeF(look_.px(layer.image.width()), look_.px(layer.image.height()))),
          layer.image);
    }
    // Opacity stays set on the painter, so the next item's caption would otherwise be drawn as
    // faint as the last layer.
    painter.setOpacity(1.0);
    x += size.width();
  }
}

// ---- PicturePane

PicturePane::PicturePane(const kit::Look& look, Post post, QWidget* parent)
    : QWidget(parent), look_(look), post_(std::move(post)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The controls go onto a further line where the panel is too narrow for them.
  auto* controls = new QWidget;
  auto* flow = new kit::FlowRow(look_, 8, 5, {4, 8}, controls);

  auto* looked = new kit::Box(look_);
  looked->line()->setDirection(QBoxLayout::LeftToRight);
  looked->line()->set_spacing(5);
  tick_ = new kit::Tick(look_);
  tick_->setAccessibleName(QStringLiteral("looked at"));
  looked->line()->addWidget(tick_, 0, Qt::AlignVCenter);
  looked->line()->addWidget(
      new kit::Text(look_, {QStringLiteral("looked at"), kit::sizes::body, false}), 0,
      Qt::AlignVCenter);
  // Shared by the tick and the box around it, so pressing the label works too.
  const auto toggle_read = [this] {
    if (tick_->state() != kit::TickState::Unknown) {
      post_(Message::Apply{
          .change = review::ReviewChange::Key{.action = keymap::Action::toggle_read_file}});
    }
  };
  tick_->on_toggle = toggle_read;
  looked->on_press = toggle_read;
  flow->addWidget(looked);

  caption_ = new kit::Text(look_, {{}, kit::sizes::body, false}, Role::Dim);
  caption_->set_wrap(true);
  flow->addWidget(caption_);

  // The order must follow the numbering of `PictureMode`: `mode_button` and `show_state` use the
  // enum's value as an index into `modes_`.
  const std::pair<PictureMode, const char*> modes[] = {{PictureMode::SideBySide, "side by side"},
                                                       {PictureMode::Blend, "blend"},
                                                       {PictureMode::Difference, "difference"}};
  for (const auto& [mode, label] : modes) {
    auto* button = new kit::Button(look_, palette::ButtonKind::Secondary, {1, 5},
                                   {QString::fromLatin1(label), kit::sizes::fine, false});
    button->on_click = [this, mode = mode] {
      post_(Message::Apply{.change = review::ReviewChange::SetPictureMode{.mode = mode}});
    };
    flow->addWidget(button);
    modes_.push_back(button);
  }

  slider_ = new QSlider(Qt::Horizontal);
  slider_->setRange(0, 100);
  slider_->setSingleStep(1);
  slider_->setPageStep(1);
  // Without focus the slider takes no arrow keys away from the rest of the window.
  slider_->setFocusPolicy(Qt::NoFocus);
  // Also fires when the value is set from code, which is why `show_state` blocks signals around
  // `setValue`. The clamp keeps the value within what the narrowing cast can hold.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    post_(Message::Apply{.change = review::ReviewChange::SetBlend{
                             .percent = static_cast<std::uint8_t>(std::clamp(value, 0, 100))}});
  });
  flow->addWidget(slider_);

  hint_ = new kit::Text(look_, {{}, kit::sizes::fine, false}, Role::Dim);
  flow->addWidget(hint_);
  column->addWidget(controls);

  canvas_ = new PictureCanvas(look_);
  column->addWidget(canvas_, 0, Qt::AlignLeft | Qt::AlignTop);
  // Takes up spare height, so the controls and the canvas stay at the top.
  column->addStretch(1);

  connect(&look_, &kit::Look::changed, this,
          [this] { slider_->setFixedSize(look_.ipx(120), look_.ipx(16)); });
  // `Look::changed` tells of later changes only, so the first size is set here.
  slider_->setFixedSize(look_.ipx(120), look_.ipx(16));
}

kit::Button* PicturePane::mode_button(PictureMode mode) const {
  // `at` throws for a mode that has no button, where plain indexing would read past the end.
  return modes_.at(static_cast<std::size_t>(mode));
}

void PicturePane::show_state(const PictureViewState& state) {
  // `shown_` starts empty, so the first state is applied even when it equals a default one. The
  // pictures compare by pointer, not pixel by pixel.
  if (shown_ == state) {
    return;
  }
  tick_->set_state(state.looked_at);
  const bool both = state.pictures && both_sides(*state.pictures);
  caption_->set_text(state.pictures ? kit::qt_text(state.pictures->caption) : QString());
  for (std::size_t i = 0; i < modes_.size(); ++i) {
    modes_[i]->setVisible(both);
    modes_[i]->set_kind(static_cast<std::size_t>(state.mode) == i ? palette::ButtonKind::Primary
                                                                  : palette::ButtonKind::Secondary);
  }
  slider_->setVisible(both && state.mode == PictureMode::Blend);
  // A slider being dragged is the person's; an echo of its own value changes nothing.
  if (!slider_->isSliderDown()) {
    // Unblocked, `setValue` would post the blend straight back as if the person had moved the
    // slider.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(std::min<int>(state.blend, 100));
  }
  hint_->setVisible(both && state.walk_chord.has_value());
  if (state.walk_chord) {
    hint_->set_text(kit::qt_text(*state.walk_chord + " walks these"));
  }
  canvas_->show_state(state);
  // Stored last: had a step above thrown, the next call with the same state would apply it again.
  shown_ = state;
}

}  // namespace drevik::window
