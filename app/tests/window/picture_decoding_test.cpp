/*
 * Follows a picture diff from its encoded bytes to what the window keeps. The first tests call
 * decode_pictures directly and look at the images, the blend pair, the difference and the caption.
 * The later ones send rendered diffs through handle_message with a spawner that stores the decode
 * instead of running it, so a test decides when, or whether, an answer comes. The window's
 * decoding mark names the diff in work, and an answer for another diff must leave both the mark
 * and the pictures alone.
 */
#include "window/pictures/picture_decoding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include "window/png.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/runtime/update.hpp"

namespace drevik::window {
namespace {

using test::png;

// An empty optional means the side does not exist, as for an added or deleted file. Bytes that are
// present but unreadable are a different case with a different caption.
std::shared_ptr<const model::FileDiff> picture_diff(std::optional<std::string> old_bytes,
                                                    std::optional<std::string> new_bytes) {
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "logo.png";
  diff->language = "Image";
  diff->pictures =
      model::PicturePair{.old_picture = std::move(old_bytes), .new_picture = std::move(new_bytes)};
  return diff;
}

// A missing image gives the default QSize, which is invalid and equals the {} written in the
// tables, so one comparison covers both presence and size.
QSize size_of(const std::optional<QImage>& image) { return image ? image->size() : QSize(); }

TEST(PictureDecoding, EachSideDecodedOrSaidWhyNot) {
  test::qt_app();
  const std::string red = png(10, 20, Qt::red);
  const std::string blue = png(20, 10, Qt::blue);
  struct Case {
    const char* what;
    std::optional<std::string> old_bytes, new_bytes;
    QSize old_size, new_size;
    // The blend pair is expected just where two decoded sides differ in size, since equal sizes
    // already lie on one canvas. The difference needs both sides but not equal sizes.
    bool blend_pair, difference;
    const char* caption_part;
  };
  // The second row starts with a GIF signature and has no picture behind it, so it must count as
  // undecodable, not as absent. In the third row red and green differ at each of the 200 pixels,
  // hence 100.0%.
  const Case cases[] = {
      {"added", std::nullopt, red, {}, {10, 20}, false, false, "was not there, now 10×20"},
      {"not a picture",
       std::string("GIF87a?"),
       red,
       {},
       {10, 20},
       false,
       false,
       "was could not be decoded"},
      {"equal sizes",
       red,
       png(10, 20, Qt::green),
       {10, 20},
       {10, 20},
       false,
       true,
       "100.0% of pixels differ"},
      {"crossed sizes", red, blue, {10, 20}, {20, 10}, true, true, "now 20×10"},
  };
  for (const auto& c : cases) {
    const auto record = decode_pictures(picture_diff(c.old_bytes, c.new_bytes));
    EXPECT_EQ(size_of(record.old_picture), c.old_size) << c.what;
    EXPECT_EQ(size_of(record.new_picture), c.new_size) << c.what;
    EXPECT_EQ(record.blend_pair.has_value(), c.blend_pair) << c.what;
    EXPECT_EQ(record.difference.has_value(), c.difference) << c.what;
    // The expected text is only a part of the caption, so the rest of the wording may change
    // without breaking the row.
    EXPECT_NE(record.caption.find(c.caption_part), std::string::npos)
        << c.what << ": " << record.caption;
  }
}

TEST(PictureDecoding, TheImagesHoldThePixelsAndTheBlendPairSharesOneCanvas) {
  test::qt_app();
  const auto record = decode_pictures(picture_diff(png(10, 20, Qt::red), png(20, 10, Qt::blue)));
  ASSERT_TRUE(record.old_picture && record.blend_pair && record.difference);
  EXPECT_EQ(record.old_picture->format(), QImage::Format_RGBA8888);
  EXPECT_EQ(record.old_picture->pixelColor(3, 15), QColor(Qt::red));
  // The common canvas takes the larger width and the larger height: 10×20 and 20×10 give 20×20,
  // with both sides at the top left. So (3, 15) lies in the old side alone and (15, 3) in the new
  // side alone, and each padded image must be transparent at the other's point.
  const auto& [old_padded, new_padded] = *record.blend_pair;
  EXPECT_EQ(old_padded.size(), QSize(20, 20));
  EXPECT_EQ(new_padded.size(), QSize(20, 20));
  EXPECT_EQ(old_padded.pixelColor(3, 15), QColor(Qt::red));
  EXPECT_EQ(old_padded.pixelColor(15, 3).alpha(), 0) << "the canvas around the old side is clear";
  EXPECT_EQ(new_padded.pixelColor(15, 3), QColor(Qt::blue));
  EXPECT_EQ(new_padded.pixelColor(3, 15).alpha(), 0);
  // The image lives on after the diff it came from is gone.
  QImage kept = *record.new_picture;
  // (19, 9) is the bottom right pixel of the 20×10 side.
  EXPECT_EQ(kept.pixelColor(19, 9), QColor(Qt::blue));
}

// A window that shows a picture diff once its rendering is merged; decodes are recorded (or run
// at once) by the spawner, and answers reach the window through a real inbox.
struct PictureWindow {
  // Declared first because members are built in order, and the application has to exist before the
  // objects below it.
  QApplication& app = test::qt_app();
  ReviewWindow window;
  Services services;
  std::vector<std::function<void()>> bodies;
  bool spawn_fails = false;
  QObject target;
  std::vector<Message> arrived;

  // Both callbacks hold this, so the object has to stay where it was built; the QObject member
  // already rules out copying and moving.
  PictureWindow() {
    window.outcome = std::make_shared<OutcomeCell>();
    services.spawner = [this](threads::Priority, std::function<void()> body) {
      // On a refusal the body is destroyed with the parameter and never runs.
      if (spawn_fails) {
        return false;
      }
      bodies.push_back(std::move(body));
      return true;
    };
    services.inbox = std::make_shared<Inbox<Message>>(
        &target, [this](Message message) { arrived.push_back(std::move(message)); });
  }

  // The message carries the generation the window holds at that moment, so the diff comes as the
  // answer to its current request. A decode it starts only lands in bodies.
  void rendered(std::shared_ptr<const model::FileDiff> diff) {
    (void)handle_message(
        window,
        Message::QueryDone{
            .result =
                review::QueryResult::RenderDiff{.file_generation = window.review.file_generation,
                                                .diff = std::move(diff)}},
        services);
  }

  // Runs the recorded decodes and hands every answer that arrived to update.
  void deliver() {
    // The list is taken out before the loop, so a decode started meanwhile goes into the emptied
    // member, not into the vector being walked. It then waits for the next deliver.
    for (auto& body : std::exchange(bodies, {})) {
      body();
    }
    // No event loop runs in the test, so posted events have to be sent by hand before arrived is
    // read.
    QCoreApplication::sendPostedEvents();
    for (auto& message : std::exchange(arrived, {})) {
      (void)handle_message(window, message, services);
    }
  }
};

TEST(PictureUpdate, OneDecodeStartsForAPictureDiffAndItsAnswerIsKept) {
  PictureWindow w;
  w.rendered(std::make_shared<model::FileDiff>());
  EXPECT_TRUE(w.bodies.empty()) << "a diff without pictures never starts a decode";

  const auto diff = picture_diff(png(4, 4, Qt::red), png(4, 4, Qt::red));
  w.rendered(diff);
  // The same pointer again, while its decode is still waiting: the count below must stay at one.
  w.rendered(diff);
  EXPECT_EQ(w.bodies.size(), 1u) << "the diff in work is not decoded twice";
  EXPECT_EQ(w.window.decoding, diff);
  w.deliver();
  ASSERT_TRUE(w.window.pictures);
  EXPECT_EQ(w.window.pictures->file, diff);
  // Two identical pictures still give a difference image.
  EXPECT_TRUE(w.window.pictures->difference);
  EXPECT_EQ(w.window.decoding, nullptr);
  w.rendered(diff);
  EXPECT_TRUE(w.bodies.empty()) << "decoded already";
}

TEST(PictureUpdate, AnAnswerForADiffNoLongerShownIsDropped) {
  PictureWindow w;
  const auto first = picture_diff(std::nullopt, png(4, 4, Qt::red));
  w.rendered(first);
  // The same file rendered again (a new diff) before the first decode has answered.
  const auto again = picture_diff(std::nullopt, png(4, 4, Qt::blue));
  w.rendered(again);
  EXPECT_EQ(w.window.decoding, again);
  // The newer diff does not take back the first decode; both are waiting, in the order they were
  // started.
  ASSERT_EQ(w.bodies.size(), 2u);
  // Only the first body is run, by hand, because deliver would run both and the late answer could
  // not be seen alone.
  w.bodies[0]();
  w.bodies.erase(w.bodies.begin());
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(w.arrived.size(), 1u);
  (void)handle_message(w.window, w.arrived.front(), w.services);
  w.arrived.clear();
  EXPECT_EQ(w.window.pictures, nullptr) << "the late answer is dropped";
  // The mark must survive the late answer, as the second decode is still under way.
  EXPECT_EQ(w.window.decoding, again);
  w.deliver();
  ASSERT_TRUE(w.window.pictures);
  EXPECT_EQ(w.window.pictures->file, again);
  // Blue proves that the pixels, and not just the file pointer, come from the second diff.
  EXPECT_EQ(w.window.pictures->new_picture->pixelColor(0, 0), QColor(Qt::blue));

  // A text file shown next: the pictures and the mark of the decode go.
  w.rendered(std::make_shared<model::FileDiff>());
  EXPECT_EQ(w.window.pictures, nullptr);
  EXPECT_EQ(w.window.decoding, nullptr);
}

// The PNG bytes are valid here; what fails is the work itself. An answer without images must still
// come and clear the mark: with the mark left on this diff, rendering it again would start nothing
// and the pictures would never appear.
TEST(PictureUpdate, ADecodeThatCannotStartOrEndsUnsentShowsNeitherSide) {
  // True makes the spawner refuse the body; false lets it be accepted and then destroyed unrun by
  // the clear below.
  for (const bool fails : {true, false}) {
    PictureWindow w;
    // Has to be set before rendered, which is where the spawner gets called.
    w.spawn_fails = fails;
    const auto diff = picture_diff(png(4, 4, Qt::red), png(4, 4, Qt::red));
    w.rendered(diff);
    // A started body that never runs is dropped, as a thread ending early drops its sender.
    w.bodies.clear();
    QCoreApplication::sendPostedEvents();
    for (auto& message : std::exchange(w.arrived, {})) {
      (void)handle_message(w.window, message, w.services);
    }
    ASSERT_TRUE(w.window.pictures) << fails;
    EXPECT_FALSE(w.window.pictures->old_picture || w.window.pictures->new_picture) << fails;
    EXPECT_EQ(w.window.pictures->caption, "was could not be decoded, now could not be decoded");
    EXPECT_EQ(w.window.decoding, nullptr);
  }
}

}  // namespace
}  // namespace drevik::window
