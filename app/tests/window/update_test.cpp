/*
 * Checks how the window turns messages and review effects into state changes and Tasks. `update`
 * and `run_effects` return the steps as data, and `carry_out` performs those meant for the runtime
 * and returns the rest. Tests that call `update` alone look at what was asked for and at what must
 * still be unchanged; tests that go through `send` see the state after the work was done. The
 * Window fixture supplies a spawner that drops its jobs, so no query runs and a test hands in the
 * answers itself.
 */
#include "window/runtime/update.hpp"

#include "window/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <QTextDocument>

#include <fmt/format.h>

#include "config/reader.hpp"
#include "render/highlight.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window/kit/palette.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/view_model/view.hpp"

namespace drevik::window {
namespace {

using review::Effect;
using review::Panel;

// One side of a row, marked as changed and holding its whole text in a single run.
model::RowSide line(std::uint32_t number, std::string text) {
  return {.line_number = number, .changed = true, .runs = {{.text = std::move(text)}}};
}

// A window over a default review with a vim key map; jobs are recorded, never run.
struct Window {
  // Declared first, so that the application exists before the window and its text documents are
  // built.
  QApplication& app = test::qt_app();
  ReviewWindow window;
  Services services;
  std::vector<review::Query> queries;

  Window() {
    window.review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
    // Submitted and EndReview leave their result in this cell, where the tests read it back after
    // the loop was told to exit.
    window.outcome = std::make_shared<OutcomeCell>();
    auto session = std::make_shared<session::DiffSession>();
    session->backend.name = "git";
    session->backend.root = "/home/ada/work";
    window.session = session;
    // Returning true reports the job as started although the function is thrown away, so no answer
    // arrives on its own.
    services.spawner = [this](threads::Priority, std::function<void()>) { return true; };
  }

  // Takes effects through both stages. Log lines and job starts are used up by carry_out, so the
  // result holds only the steps left over, and an effect that merely starts a query gives an empty
  // list.
  Tasks effects(std::vector<Effect> list) {
    return carry_out(window, run_effects(window, std::move(list)), services);
  }
  Tasks send(const Message& message) { return handle_message(window, message, services); }

  // A ready file with two new lines and one hunk.
  void show_file() {
    // Both rows have no old side, as in a newly added text. The hunk's end lies one past its last
    // row: 0 to 2 covers rows 0 and 1, which carry the line numbers 1 and 2.
    auto diff = std::make_shared<model::FileDiff>();
    diff->path = "a.txt";
    diff->rows = {{.old_side = std::nullopt, .new_side = line(1, "alpha")},
                  {.old_side = std::nullopt, .new_side = line(2, "bravo")}};
    diff->hunks = {{.start = 0, .end = 2, .key = "h", .line_keys = {}}};
    window.review.file_view = review::FileView::Ready{.diff = diff};
  }
};

TEST(Title, TheWindowAndTheHeaderNameTheSameFolderProfileAndRevset) {
  Window w;
  struct Case {
    std::function<void(ReviewWindow&)> change;
    TitleParts parts;
  };
  // The changes pile up on one window, so the order of the cases matters. The third shows that a
  // loaded list's revset wins over the "@-" set by the second, and the last two still expect
  // "master..HEAD" because nothing resets it. A root of "/" has no last folder name and is shown
  // whole, and without a session the folder and the profile are empty.
  const Case cases[] = {
      {[](ReviewWindow&) {}, {"work", "git", "…"}},
      {[](ReviewWindow& window) { window.review.revset = "@-"; }, {"work", "git", "@-"}},
      {[](ReviewWindow& window) {
         window.review.commit_list = review::CommitList::Loaded{.log = {.revset = "master..HEAD"}};
       },
       {"work", "git", "master..HEAD"}},
      {[](ReviewWindow& window) { window.session->backend.root = "/"; },
       {"/", "git", "master..HEAD"}},
      {[](ReviewWindow& window) { window.session = nullptr; }, {"", "", "master..HEAD"}},
  };
  for (const Case& c : cases) {
    c.change(w.window);
    const TitleParts& p = c.parts;
    EXPECT_EQ(title_parts(w.window), p) << p.revset;
    // The window's title carries the version and the header does not; the three parts after it
    // must agree.
    EXPECT_EQ(title(w.window), fmt::format("drevik " DREVIK_VERSION " · {} · {} · {}", p.folder,
                                           p.profile, p.revset));
    EXPECT_EQ(view_model::view(w.window).header.title.toStdString(),
              fmt::format("drevik · {} · {} · {}", p.folder, p.profile, p.revset));
  }
}

TEST(Effects, BecomeWidgetStepsInOrderWithTheProbeLast) {
  Window w;
  w.show_file();
  // Errors waiting in the review's progress are picked up by whichever effects run next, even when
  // those effects have nothing to do with them.
  w.window.review.progress.errors = {"disk full", "locked"};
  const Tasks tasks = w.effects(
      {Effect::Reveal{.panel = Panel::DiffPanel}, Effect::Copy{.text = "a.txt"},
       Effect::RevealJump{.panel = Panel::DiffPanel}, Effect::Reveal{.panel = Panel::ReviewPanel},
       Effect::Focus{.box = review::TextBox::Summary},
       Effect::Focus{.box = review::TextBox::Search}});
  // Comparing the whole list pins the order as well as the steps. Reveal and RevealJump aim at the
  // same line but differ in the number and the flag of their Scroll, and of the two boxes focused
  // here only the search box has its flag set.
  EXPECT_EQ(tasks,
            (Tasks{task::Scroll{"diff", "line here", 5.0F, false}, task::Clipboard{"a.txt"},
                   task::Scroll{"diff", "line here", 1.6F, true},
                   task::Scroll{"remarks", "remark here", 1.0F, false},
                   task::Focus{"summary", false}, task::Focus{"search", true}, task::Probe{1}}));
  EXPECT_EQ(w.window.settings.config_summary.notices,
            (std::vector<std::string>{"notebook: disk full", "notebook: locked"}));
  // The errors were moved and not copied, so a later run does not report them a second time.
  EXPECT_TRUE(w.window.review.progress.errors.empty());

  // With nothing to do but a file shown, the probe still runs; without hunks it does not.
  EXPECT_EQ(w.effects({}), (Tasks{task::Probe{1}}));
  w.window.review.file_view = review::FileView::None{};
  EXPECT_EQ(w.effects({}), Tasks{});
}

TEST(Effects, FocusOnTheDraftRefillsTheBox) {
  Window w;
  // Text from an earlier draft, which must not show up in the next one.
  w.window.draft.set_text("left over");
  const std::uint64_t generation = w.window.edit_generation;
  // The scroll to the draft's card comes before the focus.
  EXPECT_EQ(w.effects({Effect::Focus{.box = review::TextBox::RemarkDraft}}),
            (Tasks{task::Scroll{"diff", "draft card", 0.0F, false}, task::Focus{"draft", false}}));
  EXPECT_EQ(w.window.draft.text(), "") << "no draft is open";
  // Refilling the box counts as a change of its text, so a spelling timer started for the old text
  // no longer matches the generation.
  EXPECT_EQ(w.window.edit_generation, generation + 1);

  w.window.review.draft = records::Draft{.text = "half a thought"};
  (void)w.effects({Effect::Focus{.box = review::TextBox::RemarkDraft}});
  EXPECT_EQ(w.window.draft.text(), "half a thought");
}

TEST(Effects, TheLastHandedOverOutcomeWinsAndEachEndsTheLoop) {
  Window w;
  review::Review first;
  first.summary = "first";
  review::Review second;
  second.summary = "second";
  // Both effects write to the same cell, so the second review replaces the first, while each still
  // adds its own Exit.
  EXPECT_EQ(w.effects({Effect::Submitted{.review = first}, Effect::Submitted{.review = second}}),
            (Tasks{task::Exit{}, task::Exit{}}));
  EXPECT_EQ(w.window.outcome->outcome.submitted->review.summary, "second");
  EXPECT_EQ(w.effects({Effect::EndReview{.message = "the revset selected no commits"}}),
            (Tasks{task::Exit{}}));
  // An ended review is kept in a field of its own, apart from a submitted one.
  EXPECT_EQ(w.window.outcome->outcome.ended, "the revset selected no commits");
}

TEST(Effects, QueriesStartJobs) {
  Window w;
  std::size_t started = 0;
  // Replaces the fixture's spawner by one that counts. It still runs nothing, so the test sees
  // only that a job was asked for.
  w.services.spawner = [&](threads::Priority, std::function<void()>) {
    ++started;
    return true;
  };
  // The job starts are used up by carry_out, so the list comes back empty and the counter is the
  // only trace of the two queries.
  EXPECT_EQ(w.effects({Effect::RunQuery{.query = review::Query::ResolveRevset{}},
                       Effect::RunQuery{.query = review::Query::RenderNext{}}}),
            Tasks{});
  EXPECT_EQ(started, 2u);
}

keymap::KeyPress press(keymap::ChordKey key, bool shift = false) {
  return {.key = key, .shift = shift};
}

// Shift is copied from the chord into the event, so that the two agree: the window follows the
// event's flag, whatever the chord says.
Message pressed(keymap::KeyPress chord, bool captured = false) {
  return Message::Keyboard{
      .event = {.kind = KeyboardEvent::Kind::Pressed, .shift = chord.shift, .chord = chord},
      .captured = captured};
}

// Update only says what is to happen; the runtime's carry_out makes it happen, in that order.
// Keys queued behind the press that ended the review are dropped, whatever they would do; the
// kept texts' scopes go with the review, not to the store.
TEST(Update, KeysAfterTheReviewEndedAreNotRun) {
  for (const bool submitted : {true, false}) {
    Window w;
    // Two files with the first one selected give "]" somewhere to go. The same state in the next
    // test moves on to b.txt, so a selection that stays at 0 here means that the key was dropped.
    w.window.review.commit_list = review::CommitList::Loaded{
        .log = {.commits = {{.id = "c1"}}}, .links = {false}, .heads = {0}};
    w.window.review.file_list =
        review::FileList::Listed{.files = {{.path = "a.txt"}, {.path = "b.txt"}}};
    w.window.review.selected_file = 0;
    const Tasks ended =
        submitted ? w.effects({Effect::Submitted{.review = {}}})
                  : w.effects({Effect::EndReview{.message = "the revset selected no commits"}});
    EXPECT_EQ(
        std::ranges::count_if(
            ended, [](const TaskStep& step) { return std::holds_alternative<task::Store>(step); }),
        0);
    for (const char32_t key : {U']', U'x', U'j'}) {
      EXPECT_EQ(update(w.window, pressed(press(key))), Tasks{}) << submitted;
    }
    EXPECT_EQ(w.window.review.selected_file, 0U) << submitted;
  }
}

TEST(Update, ReturnsLogLinesAndJobStartsAsDataInTheirOrder) {
  Window w;
  std::size_t started = 0;
  // Counts the starts, so that the test can tell the moment a job is asked for from the moment it
  // is started.
  w.services.spawner = [&](threads::Priority, std::function<void()>) {
    ++started;
    return true;
  };
  w.window.review.commit_list = review::CommitList::Loaded{
      .log = {.commits = {{.id = "c1"}}}, .links = {false}, .heads = {0}};
  w.window.review.file_list =
      review::FileList::Listed{.files = {{.path = "a.txt"}, {.path = "b.txt"}}};
  w.window.review.selected_file = 0;
  w.window.review.progress.errors = {"disk full"};

  // "]" moves the selection from a.txt to b.txt. The key's own log line comes first, followed by
  // the error that was already waiting.
  Tasks tasks = update(w.window, pressed(press(U']')));
  ASSERT_GE(tasks.size(), 3u);
  EXPECT_EQ(tasks[0], TaskStep(task::Log{"key ]: file_next"}));
  EXPECT_EQ(tasks[1], TaskStep(task::Log{"notebook: disk full"}));
  // The start is searched for by its type, so the test does not depend on how many steps stand
  // between the log lines and the job.
  const auto found = std::ranges::find_if(
      tasks, [](const TaskStep& step) { return std::holds_alternative<task::StartJob>(step); });
  ASSERT_NE(found, tasks.end());
  // `job` and `render` point into `tasks`, so they may be used only until the list is moved into
  // carry_out below.
  const auto* job = std::get_if<task::StartJob>(&*found);
  const auto* render = std::get_if<review::Query::RenderDiff>(&job->query);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->change.path, "b.txt");
  EXPECT_EQ(started, 0u) << "update starts no job";

  // Now the job is started, and neither the log lines nor the start itself are passed on.
  const Tasks steps = carry_out(w.window, std::move(tasks), w.services);
  EXPECT_EQ(started, 1u);
  EXPECT_TRUE(std::ranges::none_of(steps, [](const TaskStep& step) {
    return std::holds_alternative<task::Log>(step) || std::holds_alternative<task::StartJob>(step);
  }));

  review::Review review;
  review.comments.resize(2);
  // The number in the log line is the count of the review's comments, two here.
  EXPECT_EQ(run_effects(w.window, {Effect::Submitted{.review = review}}),
            (Tasks{task::Log{"submitted with 2 remark(s)"}, task::Exit{}}));
}

// Keying says in the log where it stopped at its cap: once, on the answer that reached it,
// and only when commits are left after it.
TEST(Update, KeyingThatStopsAtTheFileCapSaysWhere) {
  // `keyed_before` and `files` add up to the total that is held against the cap of 4000, and
  // `index` is the commit whose answer brings those files. `line` is empty where nothing is to be
  // logged.
  struct Case {
    const char* what;
    std::uint64_t keyed_before;
    std::size_t files;
    std::size_t index;
    std::optional<std::string> line;
  };
  // 3000 + 999 stays one below the cap. 3990 + 10 meets it at commit 1 of 0 to 3, which leaves two
  // commits. 3999 + 5 passes it, and the line gives the real total of 4004 with one commit left.
  // At commit 3 the cap is met as well, but nothing is left to key, so nothing is said.
  const std::vector<Case> cases{
      {"below the cap", 3000, 999, 1, std::nullopt},
      {"reaching it with commits left", 3990, 10, 1,
       "keying stopped at its cap of 4000 files: 4000 file(s) keyed through commit 1 (bbbb), the "
       "2 commit(s) after it not keyed"},
      {"passing it", 3999, 5, 2,
       "keying stopped at its cap of 4000 files: 4004 file(s) keyed through commit 2 (\\x1b), the "
       "1 commit(s) after it not keyed"},
      {"reaching it on the last commit", 3990, 10, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    Window w;
    // The third short id is a bare escape character. The expected line spells it as \x1b, so that
    // text from a repository cannot send control characters to a terminal through the log.
    w.window.review.commit_list =
        review::CommitList::Loaded{.log = {.commits = {{.id = "c0", .short_id = "aaaa"},
                                                       {.id = "c1", .short_id = "bbbb"},
                                                       {.id = "c2", .short_id = "\x1b"},
                                                       {.id = "c3", .short_id = "dddd"}}},
                                   .links = {false, true, true, true},
                                   .heads = {3}};
    // One progress entry for each of the four commits, so that the answer's index has a place to
    // go.
    w.window.review.progress.commits.resize(4);
    w.window.review.keyed_files = c.keyed_before;
    review::answer::KeyCommit answer{.index = c.index, .files = {}, .complete = true};
    // Each file has a path and a key of its own, f0 with k0 and so on, so none can be taken for a
    // repeat of another.
    for (std::size_t f = 0; f < c.files; ++f) {
      answer.files.push_back({.change = {.path = "f" + std::to_string(f)},
                              .keying = {.file_key = "k" + std::to_string(f)}});
    }
    // `update` is called alone because carry_out would use up the log steps that are checked here.
    const Tasks tasks =
        update(w.window, Message::QueryDone{review::QueryResult{std::move(answer)}});
    std::vector<std::string> logged;
    for (const TaskStep& step : tasks) {
      if (const auto* log = std::get_if<task::Log>(&step)) {
        logged.push_back(log->line);
      }
    }
    EXPECT_EQ(logged, c.line ? std::vector<std::string>{*c.line} : std::vector<std::string>{})
        << c.what;
  }
}

TEST(Update, AnOpenOverlayTakesEveryKeyAndEscapeClosesIt) {
  Window w;
  w.window.overlay = Overlay::Settings;
  // Kept for comparison, so the test holds whichever way the panels start out.
  const bool nav = w.window.review.nav_shown;
  // "w c" would hide the navigation panels.
  EXPECT_EQ(w.send(pressed(press(U'w'))), Tasks{});
  EXPECT_EQ(w.send(pressed(press(U'c'))), Tasks{});
  EXPECT_EQ(w.window.review.nav_shown, nav);
  EXPECT_EQ(w.window.overlay, Overlay::Settings);
  (void)w.send(pressed(press(keymap::NamedKey::Esc)));
  EXPECT_EQ(w.window.overlay, Overlay::Closed);
  (void)w.send(pressed(press(U'w')));
  (void)w.send(pressed(press(U'c')));
  // The same two keys now flip the value, which proves that they would have done so above had the
  // overlay not taken them.
  EXPECT_EQ(w.window.review.nav_shown, !nav) << "the next keys act on the review again";
}

// The events carry no chord, so the flag must follow the event itself and not a key that was
// recognised.
TEST(Update, ShiftFollowsEveryKeyboardEvent) {
  Window w;
  (void)w.send(Message::Keyboard{.event = {.kind = KeyboardEvent::Kind::Pressed, .shift = true}});
  EXPECT_TRUE(w.window.shift);
  (void)w.send(Message::Keyboard{.event = {.kind = KeyboardEvent::Kind::Released, .shift = false}});
  EXPECT_FALSE(w.window.shift);
}

TEST(Update, OverlaysDividersAndThePinnedHunk) {
  Window w;
  (void)w.send(Message::ToggleOverlay{.overlay = Overlay::Vcs});
  EXPECT_EQ(w.window.overlay, Overlay::Vcs);
  (void)w.send(Message::DividerPressed{.index = 1});
  (void)w.send(Message::DividerMoved{.x = 900, .y = 0});
  (void)w.send(Message::DividerMoved{.x = 950, .y = 0});
  (void)w.send(Message::DividerReleased{});
  // The press names only the divider, so a position first arrives with the moves, at 900 and then
  // at 950.
  EXPECT_EQ(w.window.panel_sizes[1], 310.0F);
  EXPECT_EQ(w.window.drag.state, DividerDrag::State::Idle);
  (void)w.send(Message::StickyHunk{.hunk = 3});
  EXPECT_EQ(w.window.sticky_hunk, 3u);
  // The runtime loop does the copying: the step comes back from carry_out untouched.
  EXPECT_EQ(w.send(Message::Copy{.text = "git log"}), (Tasks{task::Clipboard{"git log"}}));
  w.show_file();
  // A scroll changes which lines are in view, so it asks for a probe now that a file with a hunk
  // is shown.
  EXPECT_EQ(w.send(Message::DiffScrolled{}), (Tasks{task::Probe{1}}));
}

TEST(Update, ThemeAnswersCountOnlyWhileTheAppearanceFollowsTheDesktop) {
  Window w;
  // A real highlighter is needed, because a change of theme must reach it and not just the
  // window's flag.
  w.window.session->highlighter = render::load_syntaxes("Nord", 4000, {});
  w.window.settings.theme_light = "GitHub Light";
  w.window.settings.theme_dark = "Nord";
  w.window.theme = ToolkitTheme::Dark;
  // With a fixed appearance both kinds of answer, the toolkit's and the desktop's, are ignored.
  w.window.settings.appearance = config::Appearance::Dark;
  (void)w.send(Message::SetTheme{.theme = ToolkitTheme::Light});
  (void)w.send(Message::SystemMode{.mode = ToolkitTheme::Light});
  EXPECT_EQ(w.window.theme, ToolkitTheme::Dark);

  w.window.settings.appearance = config::Appearance::System;
  (void)w.send(Message::SetTheme{.theme = std::nullopt});
  // An answer without a theme leaves the current one in place.
  EXPECT_EQ(w.window.theme, ToolkitTheme::Dark);
  (void)w.send(Message::SetTheme{.theme = ToolkitTheme::Light});
  EXPECT_EQ(w.window.theme, ToolkitTheme::Light);
  // Three things change together: the window's theme, the highlighter's theme, taken from
  // `theme_light`, and the window's diff colours, taken from the highlighter. Were one left
  // behind, the page and the text on it would no longer match.
  EXPECT_EQ(w.window.session->highlighter->theme_name(), "GitHub Light");
  EXPECT_EQ(w.window.colours, w.window.session->highlighter->diff_colours());
}

// A configured colour that does not stand out from the page is said once, in the log and among
// the "vcs" sheet's notices, and taken back when a new page makes it readable.
TEST(Update, AnUnreadableMessageColourIsSaidOnceAndTakenBackWhenItReads) {
  Window w;
  w.window.settings.appearance = config::Appearance::System;
  w.window.settings.message_color = "#ffffff";
  w.window.theme = ToolkitTheme::Dark;
  // A reference to the live list, so every check below sees its current state, also after the test
  // assigns a new list to it.
  const auto& notices = w.window.settings.config_summary.notices;
  // Picks the log lines out of the steps. It needs the result of `update` itself, since carry_out
  // does not pass them on.
  const auto logs = [](const Tasks& tasks) {
    std::vector<std::string> lines;
    for (const TaskStep& step : tasks) {
      if (const auto* log = std::get_if<task::Log>(&step)) {
        lines.push_back(log->line);
      }
    }
    return lines;
  };
  // White on the light page must have a notice, as the optional is read without a check. Taking
  // the text from the palette keeps the test free of its wording.
  const std::string why = *palette::message_color_notice("#ffffff", palette::light_palette());
  EXPECT_TRUE(logs(update(w.window, Message::SystemMode{.mode = ToolkitTheme::Dark})).empty());
  EXPECT_TRUE(notices.empty()) << "white reads on the dark page";

  EXPECT_EQ(logs(update(w.window, Message::SystemMode{.mode = ToolkitTheme::Light})),
            std::vector{why});
  EXPECT_EQ(notices, std::vector{why});
  // The sheet is built from the same list, so the notice shows there as its first entry.
  EXPECT_EQ(view_model::vcs_sheet(w.window, nullptr).notices.at(0).toStdString(), why);
  EXPECT_TRUE(logs(update(w.window, Message::Nothing{})).empty()) << "said once";
  EXPECT_EQ(notices, std::vector{why});

  // A reload rebuilds the notices: the colour's is put back, not logged again.
  w.window.settings.config_summary.notices = {"a warning of the reload"};
  // Even a Nothing message puts the notice back, so the check does not wait for a message about
  // the theme.
  EXPECT_TRUE(logs(update(w.window, Message::Nothing{})).empty());
  EXPECT_EQ(notices, (std::vector<std::string>{"a warning of the reload", why}));

  (void)update(w.window, Message::SystemMode{.mode = ToolkitTheme::Dark});
  // Only the colour's own notice is taken out; the warning from the reload stays.
  EXPECT_EQ(notices, std::vector<std::string>{"a warning of the reload"});
}

TEST(Update, AThemeChangeRendersTheSelectedFileAgainAndKeepsTheCursor) {
  Window w;
  w.window.session->highlighter = render::load_syntaxes("Nord", 4000, {});
  w.window.settings.appearance = config::Appearance::System;
  w.window.settings.theme_light = "GitHub Light";
  w.show_file();
  // Rendering again needs a commit, a listed file and a selection; show_file alone supplies only
  // the finished diff.
  w.window.review.commit_list = review::CommitList::Loaded{
      .log = {.commits = {{.id = "c1"}}}, .links = {false}, .heads = {0}};
  w.window.review.file_list = review::FileList::Listed{.files = {{.path = "a.txt"}}};
  w.window.review.selected_file = 0;
  // The second row, so that a kept cursor can be told from one that fell back to the start.
  w.window.review.diff_cursor = 1;
  std::size_t started = 0;
  w.services.spawner = [&](threads::Priority, std::function<void()>) {
    ++started;
    return true;
  };
  (void)w.send(Message::SystemMode{.mode = ToolkitTheme::Dark});
  EXPECT_EQ(started, 0u) << "the same theme: nothing rendered again";
  (void)w.send(Message::SystemMode{.mode = ToolkitTheme::Light});
  EXPECT_GE(started, 1u);
  // The view goes back to Rendering and has no rows for a while, so the cursor's row is set aside
  // until the new diff is there.
  EXPECT_EQ(w.window.review.kept_cursor, 1u);
  EXPECT_TRUE(std::holds_alternative<review::FileView::Rendering>(w.window.review.file_view));
}

TEST(TextBoxes, EveryActionHandsTheWholeTextToTheReview) {
  Window w;
  // The document is changed directly, as typing would change it, and the review learns of it only
  // through the action sent next.
  w.window.summary.document->setPlainText("looks good");
  const std::uint64_t generation = w.window.edit_generation;
  (void)w.send(Message::SummaryAction{.action = {.edit = true, .caret = 10, .anchor = 10}});
  EXPECT_EQ(w.window.review.summary, "looks good");
  EXPECT_EQ(w.window.summary.caret, 10);
  (void)w.send(Message::SummaryAction{.action = {.edit = false, .caret = 2, .anchor = 5}});
  EXPECT_EQ(w.window.review.summary, "looks good");
  // The anchor is stored apart from the caret: 2 and 5 describe a selection made backwards.
  EXPECT_EQ(w.window.summary.anchor, 5);
  // Caret moves count as well as edits, so each of the two actions adds one and makes any earlier
  // spelling timer too old.
  EXPECT_EQ(w.window.edit_generation, generation + 2);

  // Without an open draft the draft box's text goes nowhere.
  w.window.draft.document->setPlainText("stray");
  (void)w.send(Message::DraftAction{.action = {.edit = true, .caret = 5, .anchor = 5}});
  EXPECT_FALSE(w.window.review.draft);
}

// Update edits no document and asks no library: the box's text, the spelling menu and the
// colours change only once the runtime carries out what update returned.
TEST(Update, LeavesTheBoxesTheSpellerAndTheHighlighterToTheRuntime) {
  // Tells whether a step of one type is in the list. `kind` is passed only for its type; its value
  // is not looked at.
  const auto made = [](const Tasks& tasks, auto kind) {
    return std::ranges::any_of(
        tasks, [](const TaskStep& step) { return std::holds_alternative<decltype(kind)>(step); });
  };
  Window w;
  w.window.session->highlighter = render::load_syntaxes("Nord", 4000, {});
  w.window.settings.appearance = config::Appearance::System;
  w.window.settings.theme_light = "GitHub Light";
  w.show_file();
  w.window.review.draft = records::Draft{.text = "use this",
                                         .anchor_start = 1,
                                         .anchor_end = 1,
                                         .scope = records::DraftScope::NewLines};
  w.window.draft.set_text("use this");
  // A copy, to compare with after the highlighter has changed the window's colours.
  const render::ThemeColours dark = w.window.colours;

  Tasks tasks = update(w.window, Message::Suggest{});
  EXPECT_TRUE(made(tasks, task::AppendToDraft{}));
  EXPECT_EQ(w.window.draft.text(), "use this");
  (void)carry_out(w.window, std::move(tasks), w.services);
  // The draft had no line break at its end, so one is put in before the fence; a fence in the
  // middle of a line would not open a code block.
  EXPECT_EQ(w.window.draft.text(), "use this\n```suggestion\nalpha\n```\n");

  // The review's draft now differs from the box, so the checks can tell when the box is filled.
  w.window.review.draft->text = "put back";
  tasks = run_effects(w.window, {Effect::Focus{.box = review::TextBox::RemarkDraft}});
  EXPECT_TRUE(made(tasks, task::FillBox{}));
  EXPECT_NE(w.window.draft.text(), w.window.review.draft->text);
  (void)carry_out(w.window, std::move(tasks), w.services);
  EXPECT_EQ(w.window.draft.text(), w.window.review.draft->text);

  tasks = update(w.window, Message::SystemMode{.mode = ToolkitTheme::Light});
  EXPECT_TRUE(made(tasks, task::SetHighlighting{}));
  // The theme has been asked for, but the colours come from the highlighter and stay as they are
  // until carry_out.
  EXPECT_EQ(w.window.colours, dark);
  (void)carry_out(w.window, std::move(tasks), w.services);
  EXPECT_NE(w.window.colours, dark);

  tasks =
      update(w.window, Message::DraftAction{.action = {.edit = false, .caret = 1, .anchor = 1}});
  // Looking up the word at the caret needs the speller, so a caret move only asks for it.
  EXPECT_TRUE(made(tasks, task::FindSpellingMenu{}));
}

TEST(TextBoxes, SuggestFencesTheQuotedLines) {
  const struct Case {
    const char* what;
    std::string draft;
    records::DraftScope scope;
    std::uint32_t start;
    std::uint32_t end;
    std::string text;
  } cases[] = {
      {"after a line of text", "use this", records::DraftScope::NewLines, 2, 1,
       "use this\n```suggestion\nalpha\nbravo\n```\n"},
      {"an empty draft", "", records::DraftScope::NewLines, 1, 1, "```suggestion\nalpha\n```\n"},
      {"a draft ending in a newline", "x\n", records::DraftScope::NewLines, 2, 2,
       "x\n```suggestion\nbravo\n```\n"},
      {"no such line", "x", records::DraftScope::NewLines, 7, 9, "x"},
      {"the old side has none", "x", records::DraftScope::OldLines, 1, 2, "x"},
      {"a draft on the whole file", "x", records::DraftScope::WholeFile, 1, 2, "x"},
  };
  for (const auto& c : cases) {
    Window w;
    w.show_file();
    w.window.review.draft = records::Draft{
        .text = c.draft, .anchor_start = c.start, .anchor_end = c.end, .scope = c.scope};
    // Box and review start out with the same text, as they would after typing.
    w.window.draft.set_text(c.draft);
    (void)w.send(Message::Suggest{});
    EXPECT_EQ(w.window.draft.text(), c.text) << c.what;
    // The review's copy must follow the box, or the suggestion would be seen but not kept.
    EXPECT_EQ(w.window.review.draft->text, c.text) << c.what;
  }
}

// Runs the change of a file's language against a real configuration file in a temporary folder.
// XDG_CONFIG_HOME points there, so the user's own settings are not touched.
class PickLanguageTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "drevik" / "config.toml"; }
  // One send goes the whole way, from reading the file through the edit to saving it, so the file
  // can be read back straight after. Without a language the key is taken out.
  std::string pick(std::string key, std::optional<std::string> language) {
    (void)w_.send(Message::PickLanguage{.key = std::move(key), .language = std::move(language)});
    return test::read_file(file());
  }
  const std::vector<std::string>& notices() const {
    return w_.window.settings.config_summary.notices;
  }

  // The order of these members matters: the folder exists before the variable that names it, and
  // both are in place before the window. They are taken down in reverse.
  test::TempDir dir_;
  test::ScopedEnv env_{{"XDG_CONFIG_HOME", dir_.path().string()}};
  Window w_;
};

TEST_F(PickLanguageTest, WritesTheLanguagesTableKeepingTheRest) {
  EXPECT_EQ(pick("x.a", "Rust"), "[languages]\n\"x.a\" = \"Rust\"\n")
      << "an absent file starts empty";
  dir_.write("drevik/config.toml",
             "# mine\nview = \"split\"\n\n[languages]\nMakefile = \"Makefile\"\n");
  // Taking out the last entry leaves the empty table's heading, and the comment and the other
  // setting stay as written.
  EXPECT_EQ(pick("Makefile", std::nullopt), "# mine\nview = \"split\"\n\n[languages]\n");
  EXPECT_EQ(pick("absent", std::nullopt), "# mine\nview = \"split\"\n\n[languages]\n");
  // The message after << is evaluated only when the check fails, and then the list has a first
  // entry.
  EXPECT_TRUE(notices().empty()) << notices().front();

  // A key made to close the table and open a hook stays one quoted key.
  const std::string hostile = "x.a\"]\n[hooks.h]\ncommand = [\"touch\", \"/tmp/pwned\"]\n#";
  (void)pick(hostile, "Rust");
  // The file is parsed again and not compared as text, so the test does not depend on how the
  // quotes and line breaks in the key are escaped.
  const toml::table read = toml::parse_file(file().string());
  EXPECT_FALSE(read.contains("hooks"));
  EXPECT_EQ(read["languages"][hostile].value<std::string>(), "Rust");
}

TEST_F(PickLanguageTest, ReportsWhatItCannotReadAndSavesNothing) {
  dir_.write("drevik/config.toml", "view = = 1\n");
  // The broken file comes back byte for byte: an edit that cannot be based on a parsed file is not
  // saved.
  EXPECT_EQ(pick("x", "Rust"), "view = = 1\n");
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_TRUE(
      notices()[0].starts_with(file().string() + " could not be read: this is not valid TOML: "))
      << notices()[0];

  // A file that exists but cannot be read is not taken for an empty one and overwritten.
  std::filesystem::remove(file());
  // A folder in the file's place exists but cannot be read as a file, and this works whatever
  // rights the test runs with.
  std::filesystem::create_directories(file());
  (void)pick("x", "Rust");
  // Notices are added to the list, so the one from the broken file is still the first.
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_TRUE(notices()[1].starts_with(file().string() + " could not be read: ")) << notices()[1];
  EXPECT_TRUE(std::filesystem::is_directory(file()));

  // With XDG_CONFIG_HOME gone the path would fall back to HOME, so both are unset to leave no
  // place to write.
  const test::ScopedEnv nowhere{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
  (void)pick("x", "Rust");
  EXPECT_EQ(notices().back(), "there is nowhere to write a configuration file");
}

TEST_F(PickLanguageTest, ReadsSavesAndReloadsAsDataThatUpdateNeverCarriesOut) {
  dir_.write("drevik/config.toml", "# mine\n");
  // The purpose travels with every step and its answer, so `update` can go on from a ConfigRead or
  // a ConfigSaved without remembering what it asked for.
  const ConfigPurpose purpose = ConfigPurpose::PickLanguage{.key = "x.a", .language = "Rust"};
  EXPECT_EQ(update(w_.window, Message::PickLanguage{.key = "x.a", .language = "Rust"}),
            (Tasks{task::ReadConfig{.path = file(), .purpose = purpose}}));

  // The file as read, whatever is on disk: the edit is made on what was read.
  const Tasks save =
      update(w_.window,
             Message::ConfigRead{.path = file(),
                                 .purpose = purpose,
                                 .read = FileOnDisk{"# read\n[languages]\nMakefile = \"Make\"\n"}});
  ASSERT_EQ(save.size(), 1u);
  const auto* saving = std::get_if<task::SaveConfig>(&save[0]);
  ASSERT_NE(saving, nullptr);
  EXPECT_EQ(saving->path, file());
  // The text handed in says "# read" while the disk says "# mine", so the result shows which one
  // was edited. The new key goes to the end of its table, with a dot in it and therefore in
  // quotes.
  EXPECT_EQ(saving->text, "# read\n[languages]\nMakefile = \"Make\"\n\"x.a\" = \"Rust\"\n");
  EXPECT_EQ(saving->kind, config::ConfigFileKind::User);
  EXPECT_EQ(saving->purpose, purpose);
  EXPECT_EQ(test::read_file(file()), "# mine\n") << "update writes nothing";

  // The answer the runtime would give after a save that worked; its error is left empty.
  const Message::ConfigSaved saved{.path = file(), .purpose = purpose, .text = saving->text};
  // The new language takes effect by loading the configuration again, and only after a save that
  // worked.
  EXPECT_EQ(update(w_.window, saved), (Tasks{task::LoadConfig{}}));
  Message::ConfigSaved refused = saved;
  refused.error = "disk full";
  // After a failed save there is no reload; the reason goes both to the log and to the notices.
  EXPECT_EQ(update(w_.window, refused), (Tasks{task::Log{"disk full"}}));
  EXPECT_EQ(notices(), (std::vector<std::string>{"disk full"}));

  // Carried out, the same steps write the file.
  (void)carry_out(w_.window, Tasks(save), w_.services);
  // The steps were carried out from a copy, because `saving` points into `save` and is still read
  // here.
  EXPECT_EQ(test::read_file(file()), saving->text);
}

// The scale is held between 0.5 and 4 and the font size between 4 and 256, so 2 is a fair scale
// but is raised to 4 as a size. NaN needs a case of its own, since every ordered comparison with
// it is false and a plain clamp would let it through; it gives the values 1 and 13.
TEST(Boot, BringsTheScaleAndTheFontSizeIntoRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float given;
    float scale;
    float size;
  } cases[] = {{nan, 1.0F, 13.0F}, {0.1F, 0.5F, 4.0F}, {2.0F, 2.0F, 4.0F}, {300.0F, 4.0F, 256.0F}};
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_ui_scale(c.given), c.scale) << c.given;
    EXPECT_EQ(clamp_font_size(c.given), c.size) << c.given;
  }
}

}  // namespace
}  // namespace drevik::window
