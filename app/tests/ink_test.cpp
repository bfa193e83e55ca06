// Where the glyphs of one-line texts land: every kind of such text of the kit, the lists and the
// diff canvas, painted offscreen at the sizes and scales the window uses, has its ink inside its
// box, a pixel clear of the top and the bottom, and as tall as the same text drawn whole.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ink.hpp"
#include "layout/layout.hpp"
#include "offscreen_app.hpp"
#include "window/diff/diff_canvas.hpp"
#include "window/diff/spans.hpp"
#include "window/kit/widgets.hpp"
#include "window/panels/header.hpp"
#include "window/panels/list_rows.hpp"
#include "window/platform/shell.hpp"

namespace drevik::window {
namespace {

using kit::Look;
using kit::Wording;
using palette::ButtonKind;
using test::ink_rows;
using test::InkRows;
using test::whole_height;

// Ascenders, descenders and a capital: a text cut at the top or the bottom loses some of them.
const QString tall = QStringLiteral("Hdgjpqy");

// The ink of `what` inside `box` of `image`: whole and a pixel clear of the box's top and bottom.
void expect_whole(const QImage& image, const QRect& box, const QColor& fill, int whole,
                  const std::string& what) {
  const InkRows ink = ink_rows(image, box, fill);
  ASSERT_FALSE(ink.empty()) << what << ": no ink in " << box.y() << "+" << box.height();
  EXPECT_GE(ink.top, box.top() + 1) << what << ": ink at the box's top edge";
  EXPECT_LE(ink.bottom, box.bottom() - 1) << what << ": ink at the box's bottom edge";
  EXPECT_GE(ink.height(), whole) << what << ": the glyphs are cut (rows " << ink.top << " to "
                                 << ink.bottom << " of " << box.top() << " to " << box.bottom()
                                 << ")";
}

// The smallest rectangle of pixels exactly `colour` inside `region`.
QRect filled_by(const QImage& image, const QColor& colour, const QRect& region) {
  QRect found;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      if (image.pixelColor(x, y) == colour) {
        found |= QRect(x, y, 1, 1);
      }
    }
  }
  return found;
}

// The columns of `box` that lie between its rounded corners.
QRect between_corners(const QRect& box, const Look& look) {
  const int corner = look.ipx(4) + 1;
  return box.adjusted(corner, 0, -corner, 0);
}

// Makes the application before any member widget.
struct InkApp : ::testing::TestWithParam<double> {
  InkApp() { test::offscreen_app(); }
};

class Ink : public InkApp {
 protected:
  // The face the program draws its own texts in.
  Ink() { look_.set_sans_family(QString::fromStdString(default_font_family())); }

  [[nodiscard]] double scale() const { return GetParam(); }
  [[nodiscard]] std::string at(double size) const {
    return fmt::format(" at size {} and scale {}", size, scale());
  }
  [[nodiscard]] const palette::Palette& colours() const { return look_.palette(); }

  // A window in the page's colour to hold the widgets.
  [[nodiscard]] std::unique_ptr<QWidget> page() const {
    auto host = std::make_unique<QWidget>();
    host->setAutoFillBackground(true);
    QPalette fill = host->palette();
    fill.setColor(QPalette::Window, colours().background.base.color);
    host->setPalette(fill);
    return host;
  }

  // The first row of a list, painted on the page at `width`.
  template <class Rows>
  [[nodiscard]] QImage painted_row(const Rows& rows, double width) const {
    const double height = rows.row_height(0, width);
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    image.fill(colours().background.base.color);
    {
      QPainter painter(&image);
      rows.paint_row(painter, 0, QRectF(0, 0, width, height), -1);
    }
    return image;
  }

  Look look_{palette::light_palette(), GetParam()};
};

TEST_P(Ink, TextsAndButtonsAtEverySize) {
  for (const double size : {13.0, 12.0, 11.0}) {
    for (const bool mono : {false, true}) {
      const auto host = page();
      auto* text = new kit::Text(look_, {tall, size, mono}, std::nullopt, host.get());
      text->move(5, 5);
      text->resize(text->sizeHint());
      // A secondary button padded [2, 8] and a text button padded [0, 5].
      auto* secondary = new kit::Button(look_, ButtonKind::Secondary, {2, 8},
                                        Wording{tall, size, mono}, host.get());
      secondary->move(5, 60);
      secondary->resize(secondary->sizeHint());
      auto* plain =
          new kit::Button(look_, ButtonKind::Text, {0, 5}, Wording{tall, size, mono}, host.get());
      plain->move(5, 120);
      plain->resize(plain->sizeHint());
      host->resize(400, 200);
      host->show();
      const QImage image = host->grab().toImage();
      const int whole = whole_height(look_.font(size, mono), tall);
      const std::string how = at(size) + (mono ? " in Liberation Mono" : "");
      expect_whole(image, text->geometry(), colours().background.base.color, whole, "Text" + how);
      const QRect label = secondary->label()->geometry().translated(secondary->pos());
      expect_whole(image, QRect(label.left(), secondary->y(), label.width(), secondary->height()),
                   colours().secondary.base.color, whole, "secondary button" + how);
      expect_whole(image, plain->geometry(), colours().background.base.color, whole,
                   "text button" + how);
    }
  }
}

TEST_P(Ink, KeyHintEntries) {
  const auto host = page();
  auto* bar = new panels::KeyBar(look_, host.get());
  bar->set({QStringLiteral("base ·"),
            {{QStringLiteral("j/k"), QStringLiteral("up, down")},
             {QStringLiteral("g e"), QStringLiteral("jump to the bottom")},
             {QStringLiteral("Ctrl+Enter"), QStringLiteral("submit the review")}}});
  // Wide enough for the three hints on the bar's one line.
  const int wide = static_cast<int>(1000 * scale());
  host->resize(wide, 200);
  bar->resize(wide, bar->heightForWidth(wide) > 0 ? bar->heightForWidth(wide) : 100);
  host->show();
  const QImage image = host->grab().toImage();
  std::vector<const kit::Text*> texts;
  for (const QWidget* child : bar->findChildren<QWidget*>()) {
    const auto* text = dynamic_cast<const kit::Text*>(child);
    // "…" is out of sight while every hint fits.
    if (text != nullptr && text->isVisibleTo(host.get()) && !text->wording().text.isEmpty() &&
        !text->geometry().isEmpty()) {
      texts.push_back(text);
    }
  }
  ASSERT_EQ(texts.size(), 7U);
  for (const kit::Text* text : texts) {
    const QRect box(text->mapTo(host.get(), QPoint(0, 0)), text->size());
    expect_whole(image, box, colours().background.base.color,
                 whole_height(look_.font(13, text->wording().mono), text->wording().text),
                 "key-hint entry \"" + text->wording().text.toStdString() + "\"" + at(13));
  }
}

TEST_P(Ink, RowsOfTheListsWithTheirChipsAndBadges) {
  const double width = 340 * scale();
  {
    panels::FileRows rows(look_);
    rows.rows.push_back({.kind = panels::FileRowLook::File,
                         .tick = kit::TickState::Unticked,
                         .selected = true,
                         .letter = QStringLiteral("M"),
                         .text = QStringLiteral("src/gjpqy/Hdy.txt")});
    const QImage image = painted_row(rows, width);
    // The button starts after the tick's strip; its text is padded 8 either side.
    const int left = look_.ipx(kit::tick_box + 10 + 8);
    expect_whole(image, QRect(left, 0, image.width() - left - look_.ipx(8), image.height()),
                 colours().primary.base.color,
                 whole_height(look_.font(13), QStringLiteral("src/gjpqy/Hdy.txt")),
                 "file row" + at(13));
  }
  {
    panels::CommitRows rows(look_);
    rows.rows.push_back({.tick = kit::TickState::Unticked,
                         .short_id = QStringLiteral("qpyg1234"),
                         .subject = QStringLiteral("Keep the gjpqy rows"),
                         .refs = {QStringLiteral("origin/gjpqy")},
                         .badge = 3});
    const QImage image = painted_row(rows, width);
    const double badge = panels::badge_width(3, look_);
    const int left = look_.ipx(kit::tick_box + 10 + 8);
    const int right = static_cast<int>(width - badge) - look_.ipx(8);
    expect_whole(
        image, QRect(left, 0, right - left, image.height()), colours().background.base.color,
        whole_height(look_.font(13), QStringLiteral("Keep the gjpqy rows")), "commit row" + at(13));
    const QRect chip = filled_by(image, colours().success.weak.color,
                                 QRect(left, 0, right - left, image.height()));
    ASSERT_FALSE(chip.isEmpty()) << "no chip" << at(11);
    expect_whole(image, between_corners(chip, look_), colours().success.weak.color,
                 whole_height(look_.font(11, true), QStringLiteral("origin/gjpqy")),
                 "ref chip" + at(11));
    const QRect count = filled_by(image, colours().background.strong.color,
                                  QRect(right, 0, image.width() - right, image.height()));
    ASSERT_FALSE(count.isEmpty()) << "no badge" << at(11);
    expect_whole(image, between_corners(count, look_), colours().background.strong.color,
                 whole_height(look_.font(11), QStringLiteral("3")), "count badge" + at(11));
  }
}

// How many pixels of `box` have a hue of their own: the danger ink's, where the text ink and
// its blends with the page are grey.
int coloured_pixels(const QImage& image, const QRect& box) {
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      count += image.pixelColor(x, y).hsvSaturation() > 80 ? 1 : 0;
    }
  }
  return count;
}

// A file whose path names another file is drawn in the danger ink, its letter too; a commit the
// shallow file cuts from its parents carries a danger chip, whole, after its refs.
TEST_P(Ink, RefusedFilesAndCutCommitsInTheDangerInk) {
  const double width = 340 * scale();
  const QColor danger = colours().danger.base.color;
  for (const bool refused : {false, true}) {
    panels::FileRows rows(look_);
    rows.rows.push_back({.kind = panels::FileRowLook::File,
                         .tick = kit::TickState::Unticked,
                         .letter = QStringLiteral("A"),
                         .text = QStringLiteral("./x.py"),
                         .refused = refused});
    const QImage image = painted_row(rows, width);
    const int left = look_.ipx(kit::tick_box + 10 + 8);
    const int letter =
        static_cast<int>(kit::text_size({QStringLiteral("A"), 13, true}, look_).width());
    const QRect letter_box(left, 0, letter, image.height());
    const QRect path_box(left + letter + look_.ipx(8), 0,
                         image.width() - left - letter - look_.ipx(16), image.height());
    for (const QRect& box : {letter_box, path_box}) {
      EXPECT_EQ(coloured_pixels(image, box) > 0, refused) << refused << at(13);
    }
  }
  panels::CommitRows rows(look_);
  rows.rows.push_back({.tick = kit::TickState::Unticked,
                       .short_id = QStringLiteral("qpyg1234"),
                       .subject = QStringLiteral("Keep the gjpqy rows"),
                       .refs = {QStringLiteral("origin/gjpqy")},
                       .parents_cut = true});
  const QImage image = painted_row(rows, width);
  const QRect row(look_.ipx(kit::tick_box + 10), 0, image.width() - look_.ipx(kit::tick_box + 10),
                  image.height());
  const QRect ref = filled_by(image, colours().success.weak.color, row);
  const QRect cut = filled_by(image, danger, row);
  ASSERT_FALSE(ref.isEmpty() || cut.isEmpty()) << "no chips" << at(11);
  EXPECT_TRUE(cut.left() > ref.right() || cut.top() > ref.bottom()) << "the cut chip comes last";
  expect_whole(image, between_corners(cut, look_), danger,
               whole_height(look_.font(11, true), QString::fromLatin1(panels::parents_cut_chip)),
               "parents cut chip" + at(11));
}

TEST_P(Ink, HunkCaptionsInTheirRowAndPinned) {
  auto file = std::make_shared<model::FileDiff>();
  file->path = "f.txt";
  const auto side = [](std::uint32_t n, const char* text) {
    return model::RowSide{
        .line_number = n,
        .changed = true,
        .runs = {model::StyledRun{
            .text = text, .colour = std::nullopt, .bold = false, .changed = false}}};
  };
  for (std::uint32_t n = 1; n <= 3; ++n) {
    file->rows.push_back({.old_side = std::nullopt, .new_side = side(n, "Hgjpqy")});
  }
  file->hunks.push_back({.start = 0, .end = 3, .key = "h", .line_keys = {}});
  const layout::HunkHeader header{
      .hunk = 0, .layout_row = 0, .first = 1, .last = 3, .side = records::Side::New};
  CanvasContent content;
  content.file = file;
  content.view = layout::LayoutView::Unified;
  content.style = lines::diff_style(colours(), {}, 13 * scale(), false);
  content.rows.emplace_back(header);
  for (std::size_t k = 0; k < file->rows.size(); ++k) {
    content.rows.emplace_back(layout::LayoutRow{
        .kind = layout::LayoutRow::Kind::OneSide, .side = records::Side::New, .index = k});
  }
  const QString caption = kit::qt_text(layout::hunk_caption(
      layout::HunkLines{.hunk = 0, .first = 1, .last = 3, .side = records::Side::New}, 1));
  const int whole = whole_height(look_.font(13), caption);
  for (const bool pinned : {false, true}) {
    DiffCanvas canvas(look_);
    canvas.resize(static_cast<int>(600 * scale()), static_cast<int>(300 * scale()));
    canvas.set_content(content);
    if (pinned) {
      canvas.set_pinned(0);
    }
    canvas.show();
    const QImage image = canvas.viewport()->grab().toImage();
    const QRect row = canvas.hunk_rect(0)->toAlignedRect();
    const QColor fill = pinned ? colours().background.weak.color : colours().background.base.color;
    // The caption, right of the tick, whole in the header row: over the first line neither when
    // the header is pinned.
    const int left = look_.ipx(5 + kit::tick_box + 6);
    const QRect text(left, 0, row.width() - left, row.height());
    const std::string what = std::string(pinned ? "pinned " : "") + "hunk caption" + at(13);
    expect_whole(image, text, fill, whole, what);
    // The tick beside it: the tick box is centred in the row, and so is the caption's ink.
    const InkRows ink = ink_rows(image, text, fill);
    EXPECT_LE(std::abs((ink.top + ink.bottom + 1) - row.height()), 2 * std::max(1, look_.ipx(2)))
        << what << ": caption rows " << ink.top << " to " << ink.bottom << " in a row of "
        << row.height();
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, Ink, ::testing::Values(0.5, 1.0, 2.0),
                         [](const ::testing::TestParamInfo<double>& scale) {
                           return scale.param == 0.5 ? std::string("Half")
                                  : scale.param == 1 ? std::string("One")
                                                     : std::string("Two");
                         });

}  // namespace
}  // namespace drevik::window
