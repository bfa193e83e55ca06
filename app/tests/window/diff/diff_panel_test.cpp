/*
 * Checks the diff panel at three levels. Table-driven tests feed window states to the functions
 * that compute looks and compare plain values. Layout tests then give the file header, the
 * selection bar and the find bar fixed widths and scales and measure where their parts land. The
 * remaining tests drive a whole panel through repeated apply passes and read back the posted
 * messages, the registered ids and the canvas counters. Layout events must be delivered before a
 * measurement, because Qt defers them and no event loop runs in between.
 */
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "offscreen_app.hpp"
#include "review/cursors.hpp"
#include "view/fixtures.hpp"
#include "window/diff/diff_panel.hpp"
#include "window/diff/find_bar.hpp"
#include "window/diff/selection_bar.hpp"

namespace drevik::window {
namespace {

using records::Side;

// The changed flag goes both on the side and on its single run, so a changed row here is changed
// over its whole text.
model::RowSide side(std::uint32_t number, std::string text, bool changed = false) {
  return model::RowSide{.line_number = number,
                        .changed = changed,
                        .runs = {model::StyledRun{.text = std::move(text), .changed = changed}}};
}

// Rows 0–9 and 13–19 unchanged, 10–12 changed: fold 0, hunk 0, fold 1; or a longer hunk.
std::shared_ptr<model::FileDiff> small_diff(std::uint32_t hunk_end = 13) {
  // Both sides are filled on each row, which is why a one-sided file has to be made by resetting
  // the old sides afterwards.
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "src/a.c";
  // Seven unchanged rows follow the hunk: the default end of 13 gives 20 rows, and 60 gives 67.
  // Line numbers are one more than the row index, so row 10 carries line number 11.
  for (std::uint32_t k = 0; k < hunk_end + 7; ++k) {
    const bool changed = k >= 10 && k < hunk_end;
    diff->rows.push_back({.old_side = side(k + 1, "old " + std::to_string(k), changed),
                          .new_side = side(k + 1, "new " + std::to_string(k), changed)});
  }
  // The end is exclusive, matching the loop above: 10 to 13 covers rows 10, 11 and 12. The key
  // "h0" is what a test puts in the read set to mark this hunk as read.
  diff->hunks = {{.start = 10, .end = hunk_end, .key = "h0", .line_keys = {}}};
  return diff;
}

// Starts a test with file 0 open in the text view and the diff panel focused. The relayout comes
// last, once the file view it has to fit is in place; tests that alter the state afterwards do so
// without another relayout.
ReviewWindow showing(std::shared_ptr<const model::FileDiff> diff) {
  ReviewWindow w = view_model::two_chains();
  w.review.selected_file = 0;
  w.review.file_view = review::FileView::Ready{std::move(diff)};
  w.review.focus = review::Panel::DiffPanel;
  review::relayout_keeping_cursor(w.review);
  return w;
}

TEST(DiffPanelLook, WhatThePanelShows) {
  // A default-made picture pair is enough to switch the content: the rows are still there, and the
  // panel is nevertheless expected to show the picture.
  const auto picture = [] {
    auto d = small_diff();
    d->pictures = model::PicturePair{};
    return d;
  };
  // Each setup edits a window that already shows a ready text diff, so a case states only what
  // differs from that.
  struct Case {
    const char* name;
    std::function<void(ReviewWindow&)> setup;
    DiffContent content;
    const char* note;
    bool danger;
  };
  const std::vector<Case> cases{
      {"a run past the list",
       [](ReviewWindow& w) {
         // The ready file view from the starting state stays in place here, so the expected note
         // shows that without a selected file the run decides, not the leftover view.
         w.review.selected_file.reset();
         w.review.run_first = 2;
         w.review.run_last = 7;
       },
       DiffContent::Note, "no commit selected", false},
      {"a run whose last is before its first",
       [](ReviewWindow& w) {
         // From 3 to 2 the run holds 2 − 3 + 1 = 0 commits, which must read as no selection rather
         // than as an empty commits view.
         w.review.selected_file.reset();
         w.review.run_first = 3;
         w.review.run_last = 2;
       },
       DiffContent::Note, "no commit selected", false},
      {"the commits of the run",
       [](ReviewWindow& w) {
         w.review.selected_file.reset();
         w.review.file_view = review::FileView::None{};
       },
       DiffContent::Commits, "", false},
      {"commits still loading",
       [](ReviewWindow& w) {
         // The same state as the case before, except that the list is not loaded; that alone turns
         // the commits view into a note.
         w.review.selected_file.reset();
         w.review.commit_list = review::CommitList::Resolving{};
         w.review.file_view = review::FileView::None{};
       },
       DiffContent::Note, "pick a file to read", false},
      {"rendering", [](ReviewWindow& w) { w.review.file_view = review::FileView::Rendering{}; },
       DiffContent::Note, "rendering the diff…", false},
      {"failed", [](ReviewWindow& w) { w.review.file_view = review::FileView::Failed{"boom"}; },
       DiffContent::Note, "boom", true},
      {"text", [](ReviewWindow&) {}, DiffContent::Text, "", false},
      {"picture", [&](ReviewWindow& w) { w.review.file_view = review::FileView::Ready{picture()}; },
       DiffContent::Picture, "", false},
  };
  for (const Case& c : cases) {
    // Each case gets its own window, so nothing a setup resets leaks into the next one.
    ReviewWindow w = showing(small_diff());
    c.setup(w);
    const DiffPanelLook look = diff_panel_look(w);
    EXPECT_EQ(look.content, c.content) << c.name;
    // Compared for the views without a note as well, where it has to be empty.
    EXPECT_EQ(look.note.toStdString(), c.note) << c.name;
    EXPECT_EQ(look.note_danger, c.danger) << c.name;
  }

  ReviewWindow w = showing(small_diff());
  w.review.search.open = true;
  EXPECT_TRUE(diff_panel_look(w).find.has_value());
  // The search stays open, so the missing file is the only reason for the find bar to go.
  w.review.selected_file.reset();
  EXPECT_FALSE(diff_panel_look(w).find.has_value()) << "the commits view has no find bar";

  // A run is inclusive at both ends: 3 to 3 is one commit, shown with its refs and body, while 2
  // to 3 below counts as 3 − 2 + 1 = 2 and gets a counting title.
  w.review.run_first = w.review.run_last = 3;
  const CommitsViewLook one = diff_panel_look(w).commits;
  EXPECT_FALSE(one.several);
  EXPECT_EQ(one.refs, (std::vector<QString>{"main", "v1"}));
  EXPECT_TRUE(one.body.isEmpty());
  w.review.run_first = 2;
  EXPECT_EQ(diff_panel_look(w).commits.title, QStringLiteral("2 commits"));
}

TEST(FileHeaderLook, TitleButtonsAndSecondRow) {
  // The bullet in the expected texts follows the panel's focus. It stands after the letter when
  // there is one and after the title otherwise, so a case that moves the focus away expects
  // neither.
  struct Case {
    const char* name;
    std::function<void(ReviewWindow&)> setup;
    const char* title;
    const char* letter;
    bool buttons;
    bool second_row;
    const char* old_path = "";
  };
  const std::vector<Case> cases{
      {"no commits loaded",
       [](ReviewWindow& w) {
         w.review.selected_file.reset();
         w.review.commit_list = review::CommitList::Resolving{};
         w.review.file_view = review::FileView::None{};
       },
       "diff •", "", false, false},
      {"a file the list does not hold",
       [](ReviewWindow& w) {
         // Index 9 is not in the file list, so the title falls back and the file buttons go. The
         // ready text view is untouched, which is why the second row is still expected.
         w.review.selected_file = 9;
         w.review.focus = review::Panel::FilesPanel;
       },
       "diff", "", false, true},
      {"a rename onto the same path", [](ReviewWindow& w) { w.review.selected_file = 1; },
       "same.txt", "R •", true, true},
      {"a rename", [](ReviewWindow& w) { w.review.selected_file = 2; }, "new/name.txt", "R •", true,
       true, "old/name.txt"},
      {"one commit's description",
       [](ReviewWindow& w) {
         // A run of exactly one commit, with no file selected and no file view, is what gives this
         // title.
         w.review.selected_file.reset();
         w.review.run_first = w.review.run_last = 1;
         w.review.file_view = review::FileView::None{};
       },
       "commit description •", "", false, false},
      {"a picture without a note",
       [](ReviewWindow& w) {
         auto d = small_diff();
         d->pictures = model::PicturePair{};
         w.review.file_view = review::FileView::Ready{d};
       },
       "src/a.c", "M •", true, false},
      {"a picture with a note",
       [](ReviewWindow& w) {
         auto d = small_diff();
         d->pictures = model::PicturePair{};
         // The note is the only difference from the case before, and it alone brings the second
         // row back for a picture.
         d->note = "too large";
         w.review.file_view = review::FileView::Ready{d};
       },
       "src/a.c", "M •", true, true},
  };
  for (const Case& c : cases) {
    ReviewWindow w = showing(small_diff());
    c.setup(w);
    const FileHeaderLook look = file_header_look(w);
    EXPECT_EQ(look.title.toStdString(), c.title) << c.name;
    EXPECT_EQ(look.old_path.toStdString(), c.old_path) << c.name;
    EXPECT_EQ(look.letter.toStdString(), c.letter) << c.name;
    EXPECT_EQ(look.file_buttons, c.buttons) << c.name;
    EXPECT_EQ(look.second_row, c.second_row) << c.name;
  }

  ReviewWindow w = showing(small_diff());
  FileHeaderLook look = file_header_look(w);
  // Only the first 12 characters are compared, the length of "side by side", so whatever the label
  // adds after them does not matter. The check for "unified" below does the same with 7.
  EXPECT_EQ(look.layout_label.toStdString().substr(0, 12), "side by side");
  EXPECT_EQ(look.hunks, 1U);
  EXPECT_EQ(look.hunks_read, 0U);
  // A hunk counts as read when its key is in this set; "h0" is the key given to the only hunk of
  // the small diff.
  w.review.progress.read->insert("h0");
  EXPECT_EQ(file_header_look(w).hunks_read, 1U);
  // Without old sides on its rows, and with the one-sided flag set below, the file is labelled as
  // unified.
  auto one_sided = small_diff();
  for (auto& row : one_sided->rows) {
    row.old_side.reset();
  }
  w.review.file_view = review::FileView::Ready{one_sided};
  w.review.one_sided = true;
  EXPECT_EQ(file_header_look(w).layout_label.toStdString().substr(0, 7), "unified");
  // The labels carry a key hint only while a binding exists. With the bindings gone, just the bare
  // words are left, with no empty brackets after them.
  w.review.keymap.bindings.clear();
  look = file_header_look(w);
  EXPECT_EQ(look.copy_path, QStringLiteral("copy path"));
  EXPECT_EQ(look.wrap_label, QStringLiteral("wrap"));
  auto empty = small_diff();
  // The key "h0" is still in the read set, so a count of 0 shows that the file's own hunks are
  // counted and not the entries of the set.
  empty->hunks.clear();
  w.review.file_view = review::FileView::Ready{empty};
  look = file_header_look(w);
  EXPECT_EQ(look.hunks, 0U);
  EXPECT_EQ(look.hunks_read, 0U);
}

// Qt needs an application object before the first widget is made. As this is a base class, its
// constructor runs before the members of a derived fixture, so a panel held as a member is covered
// too.
struct WithApp : ::testing::Test {
  WithApp() { test::offscreen_app(); }
};

// However narrow the panel, the title keeps one line with its letter beside it (cut in its middle
// when wider than the panel), and the buttons are beside it at the right end, or on a line of
// their own below it; at ui_scale 2 too.
TEST_F(WithApp, TheFileHeaderKeepsTitleAndButtonsWholeAtEveryWidth) {
  struct Case {
    double scale;
    int width;
    bool one_line;
  };
  // The widths at scale 2 are real pixels: 1800 there offers the same room as 900 at scale 1, and
  // 512 the same as 256.
  for (const Case c : {Case{1, 900, true}, Case{1, 420, false}, Case{1, 200, false},
                       Case{2, 1800, true}, Case{2, 512, false}, Case{2, 300, false}}) {
    const std::string at =
        "at scale " + std::to_string(c.scale) + ", " + std::to_string(c.width) + " px";
    kit::Look look(palette::light_palette(), c.scale);
    FileHeader header(look, nullptr);
    FileHeaderLook shown{.title = QStringLiteral("app/src/window/model/start.hpp → "
                                                 "app/src/entry/start_up.hpp"),
                         .title_is_path = true,
                         .letter = QStringLiteral("R"),
                         .file_buttons = true,
                         .copy_path = QStringLiteral("copy path  (y p)")};
    header.set(shown);
    header.setFixedWidth(c.width);
    // The header has no parent layout to size it, so its height is asked for at the given width;
    // otherwise buttons that moved to a second line could fall outside it.
    header.resize(c.width, header.heightForWidth(c.width));
    header.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The parts may sit inside nested containers, so their positions are mapped to the header
    // before they are compared with one another.
    const auto place = [&header](const QWidget* w) {
      return QRect(w->mapTo(&header, QPoint(0, 0)), w->size());
    };
    const QRect title = place(header.title);
    const QRect letter = place(header.letter);
    const QRect buttons = place(header.buttons);
    // The usable area is the header less a scaled margin of 8 on the left and right.
    const QRect inside = header.rect().adjusted(look.ipx(8), 0, -look.ipx(8), 0);
    EXPECT_GE(title.height(), header.title->sizeHint().height()) << at;
    // Less than twice the height of a single line means that the title did not wrap.
    EXPECT_LT(title.height(), 2 * header.title->sizeHint().height()) << at;
    // The title gets its full wish, or else what the letter and a scaled gap of 12 leave. At 200
    // px and scale 1 that is 200 − 16 − 12 = 172 px less the letter's width.
    EXPECT_GE(title.width(), std::min(header.title->sizeHint().width(),
                                      inside.width() - letter.width() - look.ipx(12)))
        << at;
    EXPECT_LT(letter.top(), title.bottom()) << at;
    EXPECT_GT(letter.left(), title.right()) << at;
    for (const QRect& part : {title, letter, buttons}) {
      EXPECT_TRUE(inside.contains(part)) << at;
    }
    EXPECT_FALSE(title.intersects(buttons)) << at;
    EXPECT_FALSE(letter.intersects(buttons)) << at;
    EXPECT_EQ(buttons.right(), inside.right()) << at;
    EXPECT_FALSE(place(header.copy_path).intersects(place(header.comment))) << at;
    // Buttons that start above the title's lower edge share its line; otherwise they have moved
    // below it.
    EXPECT_EQ(buttons.top() < title.bottom(), c.one_line) << at;
    EXPECT_GE(header.height(), buttons.bottom()) << at;
    // A rename: the old path, the arrow and the path on the title's line, each path with its
    // share of the room, neither lost to the other.
    FileHeaderLook renamed = shown;
    renamed.title = QStringLiteral("app/src/entry/startup/window_state_at_start_up.hpp");
    renamed.old_path = QStringLiteral("app/src/window/model/start_of_the_window_state.hpp");
    // The same header is set again rather than rebuilt, so this also covers the change from a
    // single path to a pair.
    header.set(renamed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect old_part = place(header.old_title);
    const QRect arrow = place(header.arrow);
    const QRect new_part = place(header.title);
    const QRect renamed_letter = place(header.letter);
    // What is left for the two paths once the arrow, the letter and the scaled gap of 12 have
    // taken theirs.
    const int room = inside.width() - arrow.width() - renamed_letter.width() - look.ipx(12);
    int left = inside.left();
    // The parts are listed in reading order, and each has to start at or after the end of the one
    // before.
    for (const auto& [part, hint] :
         {std::pair(old_part, header.old_title->sizeHint().width()),
          std::pair(arrow, header.arrow->sizeHint().width()),
          std::pair(new_part, header.title->sizeHint().width()),
          std::pair(renamed_letter, header.letter->sizeHint().width())}) {
      EXPECT_GE(part.left(), left) << at;
      // One pixel of tolerance, because parts of different heights round their centres
      // differently.
      EXPECT_NEAR(part.center().y(), arrow.center().y(), 1) << at;
      // A path shorter than its share need only be as wide as its hint; a longer one gets at least
      // half the room. The further −1 allows for rounding: a room of 301 gives 150, and 149 is
      // accepted.
      EXPECT_GE(part.width(), std::min(hint, room / 2 - 1)) << at;
      EXPECT_TRUE(inside.contains(part)) << at;
      EXPECT_FALSE(part.intersects(place(header.buttons))) << at;
      // QRect::right() is left + width − 1, so the first free pixel is one beyond it.
      left = part.right() + 1;
    }
    // Without a file, the title alone stays at the row's start.
    shown.file_buttons = false;
    // The header showed a rename just before. The title can reach the left edge only if the old
    // path and the arrow give up their room.
    shown.title = QStringLiteral("commit description");
    shown.title_is_path = false;
    shown.letter.clear();
    header.set(shown);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(place(header.title).left(), inside.left()) << at;
  }
}

// The bar's buttons keep their whole labels, onto a further line where the diff is narrow.
TEST_F(WithApp, TheSelectionBarsButtonsKeepTheirLabelsAtEveryWidth) {
  for (const auto& [scale, width] :
       {std::pair(1.0, 700), std::pair(1.0, 250), std::pair(2.0, 490)}) {
    const std::string at = "at scale " + std::to_string(scale) + ", " + std::to_string(width);
    kit::Look look(palette::light_palette(), scale);
    SelectionBarBox bar(look, nullptr);
    bar.set({.comment = QStringLiteral("Comment on new lines 120–135  (c)"),
             .copy = QStringLiteral("Copy  (y y)"),
             .drop = true});
    bar.setFixedWidth(width);
    bar.resize(width, bar.heightForWidth(width));
    bar.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<QRect> places;
    for (const kit::Button* button : {bar.comment, bar.copy, bar.drop}) {
      const QRect place(button->mapTo(&bar, QPoint(0, 0)), button->size());
      // A label wider than the bar cannot be shown whole, so in that case the full width of the
      // bar is accepted.
      EXPECT_GE(place.width(), std::min(button->sizeHint().width(), width)) << at;
      EXPECT_TRUE(bar.rect().contains(place)) << at;
      // Comparing each button with those placed before it covers every pair once.
      for (const QRect& other : places) {
        EXPECT_FALSE(place.intersects(other)) << at;
      }
      places.push_back(place);
    }
  }
}

// The query box stays wide enough to read what is typed in it, the toggles, counter, hint and
// "Close" going onto a further line where the diff is too narrow for them all beside it.
TEST_F(WithApp, TheFindBarKeepsItsBoxReadableAndItsControlsWhole) {
  struct Case {
    double scale;
    int width;
    bool one_line;
  };
  for (const Case c : {Case{1, 790, true}, Case{1, 300, false}, Case{2, 512, false}}) {
    const std::string at = "at scale " + std::to_string(c.scale) + ", " + std::to_string(c.width);
    kit::Look look(palette::dark_palette(), c.scale);
    FindBar bar(look, nullptr);
    bar.set({.text = QStringLiteral("add_executable"),
             .counter = {.text = "9/19"},
             .hint = QStringLiteral("Enter, F3 next")});
    bar.setFixedWidth(c.width);
    bar.resize(c.width, bar.heightForWidth(c.width));
    bar.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto place = [&bar](const QWidget* w) {
      return QRect(w->mapTo(&bar, QPoint(0, 0)), w->size());
    };
    const QRect inside = bar.rect().adjusted(look.ipx(8), 0, -look.ipx(8), 0);
    const QRect box = place(bar.box);
    // At scale 2 and 512 px the inside is 512 − 32 = 480 and the minimum 2 × 160 = 320, so the box
    // must be at least 320 wide. The inside width counts only where it is smaller than the
    // minimum.
    EXPECT_GE(box.width(), std::min(look.ipx(160), inside.width())) << at;
    std::vector<QRect> places{box};
    // "Close" has to stay last: the checks after the loop read it as the last entry of the places.
    for (const QWidget* control : std::vector<const QWidget*>{bar.expression, bar.match_case,
                                                              bar.counter, bar.hint, bar.close}) {
      const QRect part = place(control);
      EXPECT_GE(part.width(), control->sizeHint().width()) << at;
      EXPECT_TRUE(inside.contains(part)) << at;
      for (const QRect& other : places) {
        EXPECT_FALSE(part.intersects(other)) << at;
      }
      places.push_back(part);
    }
    // "Close" starting above the box's lower edge means that the whole bar fits on one line.
    EXPECT_EQ(places.back().top() < box.bottom(), c.one_line) << at;
    if (c.one_line) {
      EXPECT_EQ(places.back().right(), inside.right()) << at << ": the box takes the free room";
    }
  }
}

struct PanelFixture : WithApp {
  PanelFixture() {
    panel.resize(700, 500);
    panel.show();
  }
  // One pass as the tests see it. The registry is emptied first, so that afterwards it holds only
  // what this pass registered, in the order of registration that ids() reports.
  void apply(const ReviewWindow& w) {
    registry.clear();
    panel.apply(w, registry);
    // As the runtime does after a pass: the layouts settle before anything is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& entry : registry.entries()) {
      out.push_back(entry.id);
    }
    return out;
  }
  // The panel is declared after the members handed to it or used by its callback, so they are
  // built before it and destroyed after it.
  kit::Look look;
  std::vector<Message> posted;
  WidgetRegistry registry;
  DiffPanel panel{look, [this](Message m) { posted.push_back(std::move(m)); }};
};

TEST_F(PanelFixture, TheTextViewPostsAndRegistersInRowOrder) {
  ReviewWindow w = showing(small_diff());
  apply(w);
  ASSERT_EQ(panel.stack->currentWidget(), panel.canvas);
  // The list itself comes first and then its parts from top to bottom: the fold over rows 0–9, the
  // hunk, the cursor's line, and the fold over rows 13–19.
  EXPECT_EQ(ids(), (std::vector<std::string>{"diff", "fold", "hunk 0", "line here", "fold"}));
  EXPECT_EQ(registry.find("diff")->widget, panel.canvas);
  EXPECT_GT(registry.find("line here")->rect->top(), registry.find("hunk 0")->rect->top());

  // A line, the hunk's tick and the fold buttons, as the canvas hands them on.
  const QRectF hunk = *panel.canvas->hunk_rect(0);
  // Posted messages are cleared first, so each result belongs to one press. A point without an
  // action gives an empty list.
  const auto press = [&](QPointF at) {
    posted.clear();
    if (const auto action = panel.canvas->action_at(at)) {
      panel.canvas->on_action(*action);
    }
    return posted;
  };
  // Two pixels below the hunk's header lies the first line of the hunk, which is row 10 counted
  // from 0.
  EXPECT_EQ(press({5, hunk.bottom() + 2}),
            (std::vector<Message>{Message::RowClicked{.row = 10, .side = Side::New}}));
  // Eight pixels in from the header's left edge is the tick, which acts on the hunk as a whole and
  // not on a line.
  EXPECT_EQ(press({hunk.left() + 8, hunk.center().y()}),
            (std::vector<Message>{Message::Apply{
                review::ReviewChange::TickOff{.target = review::TickTarget::Hunk, .index = 0}}}));
  posted.clear();
  // A scroll bar clamps its value to its range and reports only real changes, so the range is set
  // by hand to make 20 a reachable value whatever the height of the folded diff.
  panel.canvas->verticalScrollBar()->setRange(0, 100);
  panel.canvas->verticalScrollBar()->setValue(20);
  EXPECT_EQ(posted, (std::vector<Message>{Message::DiffScrolled{}}));
}

TEST_F(PanelFixture, APassThatChangesNothingOfTheDiffLeavesTheCanvasAlone) {
  ReviewWindow w = showing(small_diff());
  apply(w);
  // Grabbing forces a paint at once, so the rows on show are shaped before the counters are read.
  // Without it, later shaping could not be told from this first one.
  panel.canvas->viewport()->grab();
  const std::size_t updates = panel.canvas_updates();
  const std::size_t shaped = panel.canvas->shaped_count();
  // Unrelated changes: another panel's focus, the summary, the sizes, the key bar's leader.
  w.review.focus = review::Panel::ReviewPanel;
  w.review.summary = "looks fine";
  w.panel_sizes[0] = 400;
  apply(w);
  panel.canvas->viewport()->grab();
  EXPECT_EQ(panel.canvas_updates(), updates);
  EXPECT_EQ(panel.canvas->shaped_count(), shaped);
  // The cursor moves: new content, still no reshaping.
  w.review.diff_cursor = 1;
  apply(w);
  panel.canvas->viewport()->grab();
  EXPECT_EQ(panel.canvas_updates(), updates + 1);
  EXPECT_EQ(panel.canvas->shaped_count(), shaped);
  // A keystroke in the find box: the canvas gets the new matches and keeps its rows.
  for (const std::size_t row : {0U, 1U}) {
    // The matches are written straight into the state, so no search runs and only their way to the
    // canvas is tested.
    w.review.search.open = true;
    w.review.search.matches = {{records::RowLine{row, records::Side::New}, {{0, 2}}}};
    ++w.review.search.generation;
    apply(w);
    panel.canvas->viewport()->grab();
    EXPECT_EQ(panel.canvas->content().search, w.review.search) << row;
  }
  // Still the count from the cursor's move: the matches reached the canvas's content without
  // counting as an update.
  EXPECT_EQ(panel.canvas_updates(), updates + 1);
  EXPECT_EQ(panel.canvas->shaped_count(), shaped);
}

TEST_F(PanelFixture, TypingInTheDraftBoxLaysOutNoRow) {
  ReviewWindow w = showing(small_diff());
  w.review.draft = records::Draft{.text = {},
                                  .edited_ident = std::nullopt,
                                  .anchor_start = 11,
                                  .anchor_end = 11,
                                  .scope = records::DraftScope::NewLines};
  apply(w);
  RemarkEditorBox* editor = panel.rows->editor();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(registry.find("draft"), nullptr);
  const std::size_t updates = panel.canvas_updates();
  int layouts = 0;
  // The panel's own handler is kept and called from the counting one, so layouts are counted while
  // the panel goes on doing its work after each of them.
  const auto placing = panel.canvas->on_laid_out;
  panel.canvas->on_laid_out = [&] {
    ++layouts;
    placing();
  };
  // Each key goes to the review model, whose draft text the next pass carries.
  for (const char* typed : {"n", "a", "i", "v", "e"}) {
    QTest::keyClicks(editor->box->editor(), QString::fromUtf8(typed));
    // A text document counts its closing paragraph separator as a character, so the last caret
    // position is one less: after "n" the count is 2 and the caret stands at 1.
    w.draft.caret = w.draft.anchor = w.draft.document->characterCount() - 1;
    w.review.draft->text = w.draft.text();
    apply(w);
  }
  EXPECT_EQ(w.review.draft->text, "naive");
  EXPECT_EQ(panel.canvas_updates(), updates);
  EXPECT_EQ(layouts, 0);
  // The same editor object has to survive the passes, as a new one would lose the caret and the
  // keyboard focus.
  EXPECT_EQ(panel.rows->editor(), editor);

  // Where the editor stands still counts: a draft on the whole file moves it to the top.
  w.review.draft->scope = records::DraftScope::WholeFile;
  apply(w);
  EXPECT_EQ(panel.canvas_updates(), updates + 1);
  EXPECT_GT(layouts, 0);
}

TEST_F(PanelFixture, TheCommitsViewShowsTheRunsRemarksAndItsDraft) {
  ReviewWindow w = view_model::two_chains();
  // It names two commits and no file, so it belongs to the run as a whole and gets a card.
  w.review.remarks.push_back(
      view_model::remark("c4", {"cccc3", "dddd4"}, std::nullopt, "a second one"));
  const auto captions = [&] {
    std::vector<std::string> out;
    for (const RemarkCardBox* card : panel.commit_cards()) {
      out.push_back(card->caption->wording().text.toStdString() + " / " +
                    card->body->wording().text.toStdString());
    }
    return out;
  };
  // Being a descendant of the column is not enough, since a hidden widget is one as well; both
  // conditions are needed.
  const auto in_the_view = [&](const QWidget* widget) {
    return panel.commits->widget()->isAncestorOf(widget) && widget->isVisibleTo(panel.commits);
  };
  // Only the remarks on the run as a whole (c2 is on a file, c3 on another commit).
  apply(w);
  ASSERT_EQ(panel.stack->currentWidget(), panel.commits);
  EXPECT_EQ(captions(), (std::vector<std::string>{"c1 · on the commit / on the run",
                                                  "c4 · on the commit / a second one"}));
  EXPECT_TRUE(in_the_view(panel.commit_cards()[0]));
  EXPECT_EQ(panel.commit_editor(), nullptr);
  EXPECT_EQ(ids(), std::vector<std::string>{"diff"});
  posted.clear();
  QTest::mouseClick(panel.commit_cards()[1]->remove, Qt::LeftButton);
  // The index counts in the whole list of remarks, not among the cards: c4 is the second card but
  // stands at index 3, after c1, c2 and c3.
  EXPECT_EQ(posted, (std::vector<Message>{Message::Apply{review::ReviewChange::RemoveRemark{3}}}));

  // Editing c1: its card is left out and the editor comes after the cards, registered.
  w.review.draft = records::Draft{.text = "on the run",
                                  .edited_ident = "c1",
                                  .anchor_start = 0,
                                  .anchor_end = 0,
                                  .scope = records::DraftScope::WholeCommits};
  // The text lives both in the review state and in the editor's document, and a test has to set
  // the two alike before a pass.
  w.draft.set_text(w.review.draft->text);
  apply(w);
  EXPECT_EQ(captions(), std::vector<std::string>{"c4 · on the commit / a second one"});
  RemarkEditorBox* editor = panel.commit_editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(in_the_view(editor));
  EXPECT_EQ(editor->file->label()->wording().text, QStringLiteral("Save remark"));
  EXPECT_GT(editor->y(), panel.commit_cards()[0]->y());
  EXPECT_EQ(ids(), (std::vector<std::string>{"diff", "draft card", "draft", "draft file"}));
  EXPECT_EQ(registry.find("draft")->widget, editor->box->editor());

  // The box keeps the keyboard and its text over passes, also when the column is built again.
  panel.activateWindow();
  // A widget gets the keyboard focus only in an active window, so the focus checks below depend on
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  editor->box->editor()->setFocus();
  QTest::keyClicks(editor->box->editor(), " too");
  w.draft.caret = w.draft.anchor = w.draft.document->characterCount() - 1;
  w.review.draft->text = w.draft.text();
  // The new font size is what makes the column be built again, so the editor has to move into the
  // new column with its text and focus intact.
  w.settings.font_size = 15;
  apply(w);
  EXPECT_EQ(panel.commit_editor(), editor);
  EXPECT_TRUE(in_the_view(editor));
  EXPECT_EQ(editor->box->editor()->toPlainText(), QStringLiteral("on the run too"));
  EXPECT_EQ(QApplication::focusWidget(), editor->box->editor());

  // Closed, the editor goes and c1's card is back.
  w.review.draft.reset();
  apply(w);
  // The editor is hidden rather than destroyed, so the pointer taken earlier can still be used
  // here and at the end of the test.
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(captions().size(), 2U);
  EXPECT_EQ(ids(), std::vector<std::string>{"diff"});
  // The box's document goes with `w`, before the panel: the box must not lose the keyboard then.
  editor->box->editor()->clearFocus();
}

// Stepping from commit to commit, the commits view shows each one's description as a view made
// for it alone does; the next commit of the same shape (the same refs, a body or none) takes the
// texts of the column already there.
TEST_F(PanelFixture, SteppingThroughCommitsShowsEachOnesDescription) {
  ReviewWindow w = view_model::two_chains();
  w.review.file_list = review::FileList::Idle{};
  auto& commits = std::get<review::CommitList::Loaded>(w.review.commit_list).log.commits;
  // Commits 1 and 2 both get a body, which gives them the same shape, while their other details
  // differ so that a text left over from the previous step would show up.
  commits[1].body = "why the second";
  commits[1].author = "Ada";
  commits[2].body = "why the third,\nat length";
  commits[2].timestamp = "2026-01-02";
  // The texts the column shows, top to bottom.
  const auto shown = [](DiffPanel& p) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<std::pair<int, std::string>> texts;
    for (const QWidget* widget : p.commits->widget()->findChildren<QWidget*>()) {
      const auto* text = dynamic_cast<const kit::Text*>(widget);
      if (text != nullptr && text->isVisibleTo(p.commits)) {
        texts.emplace_back(text->mapTo(p.commits->widget(), QPoint(0, 0)).y(),
                           text->wording().text.toStdString());
      }
    }
    // Sorting by height makes the order independent of how the widgets are nested; texts at the
    // same height keep the order in which they were found.
    std::ranges::stable_sort(texts, {}, &std::pair<int, std::string>::first);
    std::vector<std::string> out;
    for (auto& [y, text] : texts) {
      out.push_back(std::move(text));
    }
    return out;
  };
  struct Step {
    std::size_t first;
    std::size_t last;
    bool same_column;
  };
  // Only the step from commit 1 to commit 2 reuses the column. The later steps go into a run of
  // two commits and back out, so that nothing of the run's view remains in a single commit's.
  const Step steps[] = {{0, 0, false}, {1, 1, false}, {2, 2, true}, {3, 3, false},
                        {2, 3, false}, {1, 1, false}, {0, 0, false}};
  for (const Step& step : steps) {
    w.review.run_first = step.first;
    w.review.run_last = step.last;
    // Kept only to compare addresses: the pass may replace this column, so the pointer is not
    // followed afterwards.
    const QWidget* before = panel.commits->widget();
    apply(w);
    ASSERT_EQ(panel.stack->currentWidget(), panel.commits) << step.first;
    // A panel without a past serves as the reference. It has the same size, so its texts get the
    // same room, and its own registry, so its entries do not mix with those of the tested panel.
    DiffPanel fresh{look, [](Message) {}};
    fresh.resize(panel.size());
    fresh.show();
    WidgetRegistry elsewhere;
    fresh.apply(w, elsewhere);
    EXPECT_EQ(shown(panel), shown(fresh)) << step.first << "–" << step.last;
    EXPECT_EQ(panel.commits->widget() == before, step.same_column) << step.first;
  }
}

TEST_F(PanelFixture, PinnedHeaderFindBarAndPicture) {
  // The hunk covers rows 10 to 59, long enough for the view to be scrolled into it with its header
  // out of sight.
  ReviewWindow w = showing(small_diff(60));
  w.sticky_hunk = 0;
  w.review.search.open = true;
  w.review.search.text = "new";
  apply(w);
  EXPECT_FALSE(panel.find->isHidden());
  ASSERT_NE(registry.find("search"), nullptr);
  EXPECT_EQ(registry.find("search")->widget, panel.find->box);
  EXPECT_EQ(panel.find->box->text(), QStringLiteral("new"));
  // Typing and Enter in the box.
  posted.clear();
  QTest::keyClicks(panel.find->box, "x");
  QTest::keyClick(panel.find->box, Qt::Key_Return);
  // The typed letter is added after the text the pass put in the box, so the edit carries "newx"
  // and not just "x"; Enter then posts a separate message without the text.
  EXPECT_EQ(posted,
            (std::vector<Message>{Message::Apply{review::ReviewChange::SearchEdited{"newx"}},
                                  Message::SearchSubmit{}}));

  // Scrolled into the hunk, its header is pinned over the top; a sticky hunk that the file does
  // not have pins nothing and the changed line shows.
  panel.canvas->verticalScrollBar()->setValue(200);
  // Samples a point just under the top edge, in the left half where the old side is drawn. It
  // shows the colour of the pinned header, or that of a deleted line when nothing is pinned.
  const auto top_pixel = [&] {
    return panel.canvas->viewport()->grab().toImage().pixelColor(300, 3);
  };
  EXPECT_EQ(top_pixel(), look.palette().background.weak.color);
  // The file has one hunk, at index 0, so 5 is out of range and has to be ignored.
  w.sticky_hunk = 5;
  apply(w);
  EXPECT_EQ(top_pixel(), panel.canvas->content().style.deleted_line);

  auto picture = small_diff();
  picture->pictures = model::PicturePair{};
  w.review.file_view = review::FileView::Ready{picture};
  apply(w);
  ASSERT_NE(panel.picture, nullptr);
  EXPECT_EQ(panel.stack->currentWidget(), panel.picture);
  EXPECT_EQ(registry.find("diff"), nullptr) << "the picture view has no scrollable";
}

}  // namespace
}  // namespace drevik::window
