// The window's model laid onto widgets offscreen: what presses post, what a pass keeps, probes.
#include "session/session.hpp"
#include "window/view_model/binder.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "offscreen_app.hpp"
#include "vcs/commands.hpp"
#include "view/fixtures.hpp"
#include "window/input/spelling/menu.hpp"
#include "window/kit/widgets.hpp"
#include "window/view_model/panels_view.hpp"

namespace drevik::window::view_model {
namespace {

using review::ReviewChange;
using review::TickTarget;

// Holds a window state and the binder that shows it. Tests change window_ and call pass() to lay
// it out again. Presses are just collected in posted_ and never applied, so a click does not
// change window_.
class PanelBinderTest : public ::testing::Test {
 protected:
  // The pixel positions used in the tests belong to this size. Events are processed after show()
  // so that the layout is settled before rows are measured or clicked.
  PanelBinderTest() {
    view_.widget()->resize(1500, 950);
    view_.apply(view(window_));
    view_.widget()->show();
    QCoreApplication::processEvents();
  }

  // Clicks the middle of a painted row's part: the tick at x 11, the button at x 150.
  void click_row(kit::PaintedList* list, std::size_t row, int x) {
    // The click goes to the viewport, because a scroll area receives its mouse presses there and
    // the row's rectangle is relative to it.
    const QRect rect = list->row_rect(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(x, rect.bottom() - rect.height() / 2));
  }

  void pass() {
    view_.apply(view(window_));
    QCoreApplication::processEvents();
  }

  // Made before any widget.
  QApplication& app_ = test::offscreen_app();
  // Members are built in this order and destroyed in reverse, so posted_ exists for as long as the
  // binder whose callback writes to it.
  ReviewWindow window_ = two_chains();
  std::vector<Message> posted_;
  PanelBinder view_{[this](Message m) { posted_.push_back(std::move(m)); }};
};

TEST_F(PanelBinderTest, PressesPostTheModelsMessages) {
  panels::MainView* shown = view_.widget();
  ASSERT_NE(shown, nullptr);
  auto* commits = shown->left->commits;
  click_row(commits, 2, 150);
  click_row(commits, 1, 11);  // not keyed: nothing
  click_row(commits, 2, 11);
  // Row 3 stands for file 2, as one row comes before the files in this list; the commit rows match
  // the commit indexes directly.
  click_row(shown->left->files, 3, 150);
  QTest::mouseClick(shown->review->decisions[0], Qt::LeftButton);
  QTest::mouseClick(shown->review->submit, Qt::LeftButton);
  QTest::mouseClick(shown->review->cards[1]->edit, Qt::LeftButton);
  QTest::mouseClick(shown->header->vcs_tab, Qt::LeftButton);
  // Eight clicks give seven messages, in the order of the clicks. Comparing the whole list also
  // catches a message from the row that is not keyed.
  const std::vector<Message> want = {
      Message::RowClicked{2, std::nullopt},
      Message::Apply{ReviewChange::TickOff{TickTarget::Commit, 2}},
      Message::Apply{ReviewChange::ClickFile{2}},
      Message::Apply{ReviewChange::Decide{review::Decision::Approve}},
      Message::Apply{ReviewChange::Submit{}},
      Message::Apply{ReviewChange::EditRemark{1}},
      Message::ToggleOverlay{Overlay::Vcs},
  };
  EXPECT_EQ(posted_, want);
}

TEST_F(PanelBinderTest, APassChangesOnlyWhatDiffersAndKeepsScrolling) {
  std::vector<model::Commit> many;
  for (int i = 0; i < 60; ++i) {
    many.push_back(commit("e" + std::to_string(1000 + i), {}, "subject " + std::to_string(i)));
  }
  auto& loaded = std::get<review::CommitList::Loaded>(window_.review.commit_list);
  loaded.log.commits = many;
  // The links and the progress entries are indexed like the commits, so both must grow to 60 with
  // them.
  loaded.links.assign(60, false);
  window_.review.progress.commits.resize(60);
  // The rows must be laid out before scrolling, because a scroll bar clamps its value to the range
  // it has at that moment.
  pass();
  auto* commits = view_.widget()->left->commits;
  commits->verticalScrollBar()->setValue(300);
  auto* first_card = view_.widget()->review->cards[0];
  window_.review.run_first = window_.review.run_last = 40;  // a cursor move
  pass();
  EXPECT_EQ(commits->verticalScrollBar()->value(), 300);
  // The same address means that the card was kept and not built anew.
  EXPECT_EQ(view_.widget()->review->cards[0], first_card);
  EXPECT_TRUE(view_.model().left.commits[40].in_run);
  // "commit here" reaches the registry as the row's rectangle.
  const auto targets = view_.targets();
  const auto here = std::ranges::find(targets, QStringLiteral("commit here"), &Target::id);
  ASSERT_NE(here, targets.end());
  // row_rect() is relative to the viewport while the target is in the coordinates of the whole
  // list, so the scrolled 300 is added back: a row seen at y 20 has its target at y 320.
  EXPECT_EQ(here->rect, commits->row_rect(40).translated(0, 300));
  EXPECT_EQ(here->widget, commits);
}

TEST_F(PanelBinderTest, ProbesOfRulesBackdropAndPalette) {
  const QColor rule = palette::light_palette().background.strong.color;
  QImage image = view_.widget()->grab().toImage();
  const int y = view_.widget()->main_row->y() + 500;
  // The two rules stand on either side of the diff, and x 700 lies between them. These positions
  // hold for the fixture's width of 1500 and one image pixel per widget pixel.
  EXPECT_EQ(image.pixelColor(340, y), rule);
  EXPECT_EQ(image.pixelColor(1135, y), rule);
  const QColor white = image.pixelColor(700, y);
  EXPECT_EQ(white, palette::light_palette().background.base.color);

  window_.overlay = Overlay::Vcs;
  // The command list is kept by the session's backend, so the overlay needs a session with a
  // recorded run before it has anything to copy.
  window_.session = std::make_shared<session::DiffSession>();
  vcs::CommandRun run;
  run.name = "log";
  run.argv = {"git", "log"};
  run.exit_code = 0;
  vcs::record_run(window_.session->backend, run);
  pass();
  ASSERT_NE(view_.widget()->sheet(), nullptr);
  image = view_.widget()->grab().toImage();
  // The view below stays drawn at 0.3 of its colour.
  const QColor shaded = image.pixelColor(20, y);
  // For a red of 255 this is 76.5, cut to 76; the tolerance of 2 allows for rounding in the blend.
  EXPECT_NEAR(shaded.red(), static_cast<int>(0.3 * white.red()), 2);
  kit::Button* copy = nullptr;
  // The search is for plain widgets narrowed by dynamic_cast, which works whether or not the
  // button class declares Q_OBJECT.
  for (auto* w : view_.widget()->sheet()->findChildren<QWidget*>()) {
    if (auto* b = dynamic_cast<kit::Button*>(w);
        b != nullptr && b->label()->wording().text == "copy") {
      copy = b;
    }
  }
  ASSERT_NE(copy, nullptr);
  QTest::mouseClick(copy, Qt::LeftButton);
  // A press on the sheet near its corner, away from the button, asks for the overlay to be closed.
  QTest::mouseClick(view_.widget()->sheet(), Qt::LeftButton, {}, QPoint(10, 10));
  const std::vector<Message> want = {Message::Copy{"git log"},
                                     Message::ToggleOverlay{Overlay::Closed}};
  EXPECT_EQ(posted_, want);

  // The close message was just collected, so the state is changed by hand here.
  window_.overlay = Overlay::Closed;
  window_.theme = ToolkitTheme::Dark;
  window_.review.nav_shown = false;
  pass();
  EXPECT_EQ(view_.widget()->sheet(), nullptr);
  EXPECT_FALSE(view_.widget()->left->isVisible());
  EXPECT_FALSE(view_.widget()->divider0->isVisible());
  // With the left panel and its divider hidden, the diff moves to the window's left edge.
  EXPECT_EQ(view_.widget()->diff_slot->x(), 0);
  image = view_.widget()->grab().toImage();
  EXPECT_EQ(image.pixelColor(700, y), palette::dark_palette().background.base.color);
}

TEST_F(PanelBinderTest, ATurnOfThemeRedrawsTheRemarksAsAViewMadeInThatTheme) {
  // Enough cards to make the area taller than its view, so that it can be scrolled by 40.
  for (int r = 0; r < 30; ++r) {
    window_.review.remarks.push_back(
        remark("m" + std::to_string(r), {"cccc3", "dddd4"}, std::nullopt, "one more remark"));
  }
  pass();
  panels::MainView* shown = view_.widget();
  ASSERT_NE(shown, nullptr);
  QScrollArea* remarks = shown->review->remarks;
  remarks->verticalScrollBar()->setValue(40);
  (void)remarks->grab();  // drawn once in the light theme
  window_.theme = ToolkitTheme::Dark;
  pass();
  // Taken through the whole view, so that whatever shows through the area is in the picture.
  const auto shot = [](QWidget* view, QWidget* area) {
    return view->grab(QRect(area->mapTo(view, QPoint(0, 0)), area->size())).toImage();
  };
  const QImage turned = shot(view_.widget(), remarks);

  PanelBinder fresh{[](const Message&) {}};
  fresh.widget()->resize(1500, 950);
  fresh.apply(view(window_));
  fresh.widget()->show();
  QCoreApplication::processEvents();
  QScrollArea* fresh_remarks = fresh.widget()->review->remarks;
  // The pictures can match just if both areas have the same size and scroll position, so this
  // repeats the 40 set above.
  fresh_remarks->verticalScrollBar()->setValue(40);
  const QImage made = shot(fresh.widget(), fresh_remarks);
  EXPECT_TRUE(turned == made) << "the turned area differs from one drawn dark from the start";
  // Checked apart from the comparison, which would also hold if both views were drawn in the same
  // wrong colour.
  EXPECT_EQ(turned.pixelColor(2, 2), palette::dark_palette().background.base.color);
}

}  // namespace
}  // namespace drevik::window::view_model

namespace drevik::window::view_model {
namespace {

TEST(PanelsView, RegistersTheIdsAndSizesTheSummaryBox) {
  // This test has no fixture, so the application must be made here before the first widget.
  test::offscreen_app();
  ReviewWindow window = two_chains();
  std::vector<Message> posted;
  auto panels = make_panels_view([&posted](Message m) { posted.push_back(std::move(m)); }, window);
  panels->widget()->resize(1500, 950);
  WidgetRegistry registry;
  panels->apply(window, registry);
  panels->widget()->show();
  QCoreApplication::processEvents();
  std::vector<std::string> ids;
  for (const auto& entry : registry.entries()) {
    ids.push_back(entry.id);
  }
  // The order is that of registration. "commit here" appears twice because the run covers two
  // commits, one entry for each row.
  const std::vector<std::string> want = {"settings tab", "vcs tab",     "divider 0",   "divider 1",
                                         "commits",      "commit here", "commit here", "files",
                                         "file here",    "diff",        "remarks",     "summary",
                                         "summary block"};
  EXPECT_EQ(ids, want);
  auto* summary = qobject_cast<TextBoxEditor*>(registry.find("summary")->widget.data());
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->objectName(), QStringLiteral("summary"));
  EXPECT_EQ(summary->placeholderText(), QStringLiteral("overall notes for the agent"));
  EXPECT_EQ(summary->height(), 90);
  // Forty line breaks make 41 lines, enough to push the box from 90 to its greatest height.
  window.summary.set_text(std::string(40, '\n'));
  // Emptied before the next pass, so the registry holds the entries of one pass.
  registry.clear();
  panels->apply(window, registry);
  EXPECT_EQ(summary->height(), 140);  // scrolls inside beyond that

  // The summary's own spelling menu stands under it as a strip, whose pick is posted.
  window.spelling_menu = SpellingMenu{.word = "teh",
                                      .suggestions = {"the"},
                                      .line = 0,
                                      .start = 0,
                                      .end = 3,
                                      .box = TextBoxName::SummaryBox};
  registry.clear();
  panels->apply(window, registry);
  kit::Button* pick = nullptr;
  // The strip stands beside the box and not inside it, so the search starts from their common
  // parent.
  for (QWidget* child : summary->parentWidget()->findChildren<QWidget*>()) {
    auto* button = dynamic_cast<kit::Button*>(child);
    if (button != nullptr && button->label() != nullptr &&
        button->label()->wording().text == QStringLiteral("the")) {
      pick = button;
    }
  }
  ASSERT_NE(pick, nullptr);
  // Emptied right before the click, so the comparison sees what the pick alone posts.
  posted.clear();
  QTest::mouseClick(pick, Qt::LeftButton);
  EXPECT_EQ(posted, (std::vector<Message>{Message::SpellingPicked{
                        .replacement = "the", .box = TextBoxName::SummaryBox}}));
}

}  // namespace
}  // namespace drevik::window::view_model
