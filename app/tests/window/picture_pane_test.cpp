// The picture view offscreen: what each way of showing paints, and what its controls post.
#include "window/pictures/picture_pane.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QBuffer>
#include <QTest>

#include "offscreen_app.hpp"
#include "window/pictures/picture_decoding.hpp"
#include "window/png.hpp"

namespace drevik::window {
namespace {

using review::PictureMode;

using test::png;

// Runs the real decoder, so the pane is tested with records of the same shape as the window gets.
// An empty optional is a side that does not exist.
std::shared_ptr<const pictures::DecodedPictures> decoded(std::optional<std::string> old_bytes,
                                                         std::optional<std::string> new_bytes) {
  auto diff = std::make_shared<model::FileDiff>();
  diff->pictures =
      model::PicturePair{.old_picture = std::move(old_bytes), .new_picture = std::move(new_bytes)};
  return std::make_shared<const pictures::DecodedPictures>(decode_pictures(diff));
}

// Leaves room for rounding when colours are mixed: half red and half blue is 127.5 in each
// channel, which may be painted as 127 or 128. Alpha is not compared.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

class PicturePaneTest : public ::testing::Test {
 protected:
  // The application comes first and view_ after look_ and posted_, because members are built in
  // order: the pane is a widget, takes the look in its constructor and posts into the vector.
  QApplication& app_ = test::offscreen_app();
  kit::Look look_{palette::light_palette(), 1.0};
  std::vector<Message> posted_;
  PicturePane view_{look_, [this](Message m) { posted_.push_back(std::move(m)); }};
  // 60 × 40 sides: wider than the captions "before" and "after", so the old one lies at
  // x 8 to 68 and the new one 16 further on than its end, both from y 20.3 on.
  std::shared_ptr<const pictures::DecodedPictures> red_to_blue_ =
      decoded(png(60, 40, Qt::red), png(60, 40, Qt::blue));
};

TEST_F(PicturePaneTest, EachWayPaintsItsPictures) {
  const QColor purple(127, 0, 128);
  // Taken from the decoder's own image, so the test checks that the pane paints it and does not
  // fix its colour. Both sides are one flat colour, so one pixel is enough.
  const QColor moved = red_to_blue_->difference->pixelColor(0, 0);
  struct Case {
    PictureMode mode;
    std::uint8_t blend;
    std::vector<QString> captions;
    QColor first;
    // Set only for the side by side row; the other ways paint a single picture.
    std::optional<QColor> second;
  };
  const Case cases[] = {
      {PictureMode::SideBySide, 50, {"before", "after"}, Qt::red, QColor(Qt::blue)},
      {PictureMode::Blend, 50, {"the new one over the old"}, purple, std::nullopt},
      {PictureMode::Blend, 0, {"the new one over the old"}, Qt::red, std::nullopt},
      {PictureMode::Blend, 100, {"the new one over the old"}, Qt::blue, std::nullopt},
      {PictureMode::Difference, 50, {"what moved"}, moved, std::nullopt},
  };
  for (const auto& c : cases) {
    view_.show_state({.pictures = red_to_blue_, .mode = c.mode, .blend = c.blend});
    PictureCanvas& canvas = *view_.canvas();
    // The view is not shown in this test, so no layout sizes the canvas. It gets its wanted size
    // by hand, after the state is set, so that the points read below lie inside the grabbed image.
    canvas.resize(canvas.sizeHint());
    EXPECT_EQ(canvas.captions(), c.captions);
    const QImage shot = canvas.grab().toImage();
    // x 30 lies in the old side's 8 to 68, and y 40 in the rows from 20.3 to 60.3. A blend of 0
    // must leave the old side alone there and 100 the new one. The blend is printed as an int
    // because a std::uint8_t would come out as a character.
    EXPECT_TRUE(near(shot.pixelColor(30, 40), c.first))
        << static_cast<int>(c.mode) << " " << int{c.blend} << ": "
        << shot.pixelColor(30, 40).name().toStdString();
    // The new side starts at 68 + 16 = 84 and ends at 144, so x 110 is well inside it.
    if (c.second) {
      EXPECT_TRUE(near(shot.pixelColor(110, 40), *c.second))
          << shot.pixelColor(110, 40).name().toStdString();
    }
  }
}

TEST_F(PicturePaneTest, BlendingPicturesOfTwoSizesUsesTheirCommonCanvas) {
  // The common canvas is 40×40. Counted from its corner, (10, 30) is in the old side only and (30,
  // 10) in the new side only.
  const auto crossed = decoded(png(20, 40, Qt::red), png(40, 20, Qt::blue));
  view_.show_state({.pictures = crossed, .mode = PictureMode::Blend, .blend = 100});
  PictureCanvas& canvas = *view_.canvas();
  canvas.resize(canvas.sizeHint());
  const QImage shot = canvas.grab().toImage();
  // Where only the old side lies, the new one's clear canvas lets it through.
  EXPECT_TRUE(near(shot.pixelColor(8 + 10, 21 + 30), Qt::red));
  EXPECT_TRUE(near(shot.pixelColor(8 + 30, 21 + 10), Qt::blue));
}

TEST_F(PicturePaneTest, WithOneSideOrNoneOnlyTheTickAndTheCaptionAreLeft) {
  struct Case {
    std::shared_ptr<const pictures::DecodedPictures> pictures;
    QString caption;
  };
  const Case cases[] = {
      {decoded(std::nullopt, png(8, 8, Qt::red)), "added"},
      {decoded(png(8, 8, Qt::red), std::nullopt), "deleted"},
      {decoded(std::string("not a picture"), std::string("nor this")),
       "neither side could be drawn"},
  };
  // A child of a hidden widget reports itself as not visible, so without this the checks for
  // hidden controls would pass for nothing and the one for the tick would fail.
  view_.show();
  for (const auto& c : cases) {
    // Blend is asked for each time, yet with fewer than two images there is nothing to mix: the
    // caption tells what happened to the file instead, and the mode button and slider go.
    view_.show_state(
        {.pictures = c.pictures, .mode = PictureMode::Blend, .blend = 50, .walk_chord = "c"});
    EXPECT_EQ(view_.canvas()->captions(), std::vector<QString>{c.caption});
    EXPECT_FALSE(view_.mode_button(PictureMode::Blend)->isVisible()) << c.caption.toStdString();
    EXPECT_FALSE(view_.slider()->isVisible());
    EXPECT_TRUE(view_.tick()->isVisible());
  }
}

TEST_F(PicturePaneTest, TheControlsPostTheirChangesAndEchoesPostNothing) {
  view_.show();
  view_.show_state({.pictures = red_to_blue_,
                    .mode = PictureMode::Blend,
                    .blend = 200,
                    .looked_at = kit::TickState::Unticked});
  EXPECT_EQ(view_.slider()->value(), 100) << "a blend above 100 shows the slider at 100";
  EXPECT_EQ(view_.mode_button(PictureMode::Blend)->kind(), palette::ButtonKind::Primary);
  EXPECT_EQ(view_.mode_button(PictureMode::SideBySide)->kind(), palette::ButtonKind::Secondary);
  // Moves the slider from 100 to 30, a real change of value, so the empty list shows that a state
  // coming in is not sent back as a user's change.
  view_.show_state({.pictures = red_to_blue_, .mode = PictureMode::Blend, .blend = 30});
  EXPECT_TRUE(posted_.empty()) << "programmatic sets post nothing";

  // Set on the slider itself and not through show_state, so it counts as the user's move and posts
  // 70.
  view_.slider()->setValue(70);
  QTest::mouseClick(view_.mode_button(PictureMode::Difference), Qt::LeftButton);
  // The state before this one left looked_at at its default, in which the tick takes no press.
  // This one makes it known, and its return of the slider from 70 to 30 must again post nothing.
  view_.show_state({.pictures = red_to_blue_,
                    .mode = PictureMode::Blend,
                    .blend = 30,
                    .looked_at = kit::TickState::Ticked});
  QTest::mouseClick(view_.tick(), Qt::LeftButton);
  // The whole list is compared, so the order counts and an extra message would fail too. The tick
  // posts the toggle action and not the state it wants.
  const std::vector<Message> expected = {
      Message::Apply{.change = review::ReviewChange::SetBlend{.percent = 70}},
      Message::Apply{.change =
                         review::ReviewChange::SetPictureMode{.mode = PictureMode::Difference}},
      Message::Apply{.change =
                         review::ReviewChange::Key{.action = keymap::Action::toggle_read_file}},
  };
  EXPECT_EQ(posted_, expected);

  posted_.clear();
  // looked_at is left out here, so the tick goes back to unknown although it was ticked a moment
  // ago.
  view_.show_state({.pictures = red_to_blue_, .mode = PictureMode::Blend, .blend = 30});
  QTest::mouseClick(view_.tick(), Qt::LeftButton);
  EXPECT_TRUE(posted_.empty()) << "an unknown tick takes no press";
}

}  // namespace
}  // namespace drevik::window
