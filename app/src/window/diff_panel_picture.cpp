#include "window/diff_panel_picture.hpp"

#include "window/kit/widgets.hpp"

namespace drevik::window {
namespace {

// Until the pictures are drawn: the note "opening the picture…".
class OpeningNote : public PictureView {
 public:
  explicit OpeningNote(const kit::Look& look) {
    auto* box = new kit::Box(look, {}, {12, 12}, this);
    box->line()->addWidget(new kit::Text(look, {QStringLiteral("opening the picture…"), 13, false},
                                         palette::Role::Dim));
    box->line()->addStretch(1);
    auto* line = new kit::Line(look, QBoxLayout::TopToBottom);
    line->addWidget(box);
    setLayout(line);
  }
  void show_state(const ReviewWindow& /*window*/) override {}
};

}  // namespace

PictureView* make_picture_view(const kit::Look& look, const Post& /*post*/) {
  return new OpeningNote(look);
}

}  // namespace drevik::window
