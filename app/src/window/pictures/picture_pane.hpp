#pragma once

// The picture view of the diff panel: a row of controls (the file's "looked at" tick, the
// caption, the three ways of showing, the blend slider and the key that walks them) over the
// pictures, painted at their natural size.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QSlider>
#include <QWidget>

#include "review/state.hpp"
#include "window/kit/look.hpp"
#include "window/kit/paint.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/decoded.hpp"
#include "window/model/message.hpp"
#include "window/model/state.hpp"

namespace drevik::window {

/// What the picture view shows.
struct PictureViewState {
  std::shared_ptr<const pictures::DecodedPictures> pictures;
  review::PictureMode mode = review::PictureMode::SideBySide;
  /// Percent of the new picture over the old in blend mode.
  std::uint8_t blend = 50;
  kit::TickState looked_at = kit::TickState::Unknown;
  /// The chord of the key that walks the three ways, when one is bound.
  std::optional<std::string> walk_chord;
  friend bool operator==(const PictureViewState&, const PictureViewState&) = default;
};

/// The view's state from the window; none while the shown picture diff is not decoded yet.
[[nodiscard]] std::optional<PictureViewState> picture_view_state(const ReviewWindow& window);

/// The pictures by the way chosen, each under its caption: before and after side by side; the
/// new one over the old at the blend's opacity; the difference; or the one side there is.
class PictureCanvas : public QWidget {
 public:
  explicit PictureCanvas(const kit::Look& look, QWidget* parent = nullptr);
  void show_state(const PictureViewState& state);
  /// The captions shown, left to right.
  [[nodiscard]] std::vector<QString> captions() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Layer {
    QImage image;
    double opacity = 1.0;
  };
  struct Captioned {
    QString caption;
    std::vector<Layer> layers;
  };
  [[nodiscard]] QSizeF picture_size(const Captioned& item) const;
  [[nodiscard]] QSizeF item_size(const Captioned& item) const;

  const kit::Look& look_;
  std::vector<Captioned> items_;
};

/// The controls row and the canvas; its controls post `Message::Apply`.
class PicturePane : public QWidget {
 public:
  PicturePane(const kit::Look& look, Post post, QWidget* parent = nullptr);
  /// Brings the widgets in line with `state`, changing only what differs.
  void show_state(const PictureViewState& state);

  [[nodiscard]] PictureCanvas* canvas() const { return canvas_; }
  [[nodiscard]] QSlider* slider() const { return slider_; }
  [[nodiscard]] kit::Button* mode_button(review::PictureMode mode) const;
  [[nodiscard]] kit::Tick* tick() const { return tick_; }

 private:
  const kit::Look& look_;
  Post post_;
  std::optional<PictureViewState> shown_;
  kit::Tick* tick_ = nullptr;
  kit::Text* caption_ = nullptr;
  std::vector<kit::Button*> modes_;
  QSlider* slider_ = nullptr;
  kit::Text* hint_ = nullptr;
  PictureCanvas* canvas_ = nullptr;
};

}  // namespace drevik::window
