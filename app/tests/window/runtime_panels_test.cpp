// The runtime's widget steps on the real panels: the scroll and probe tasks over painted commit
// and file rows, the review column's cards and the diff panel's canvas, which registers its rows
// as rectangles; and the divider drag under real mouse events.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <fmt/format.h>

#include "review/cursors.hpp"
#include "window/panels/main_view.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/view_model/panels_view.hpp"

namespace drevik::window {
namespace {

using keymap::Action;
using review::Panel;
using Change = review::ReviewChange;

// A diff of 300 rows, one changed line each, in three hunks (rows 0-60, 100-160 and 200-260) with
// unchanged rows folded between them.
std::shared_ptr<model::FileDiff> three_hunks() {
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "src/file0.c";
  for (std::uint32_t i = 0; i < 300; ++i) {
    const bool changed = (i % 100) < 60;
    model::DiffRow row;
    const auto side = [&](std::string text) {
      return model::RowSide{.line_number = i + 1,
                            .changed = changed,
                            .runs = {{.text = std::move(text), .changed = changed}}};
    };
    row.old_side = side(fmt::format("old line {}", i));
    row.new_side = side(fmt::format("new line {}", i));
    diff->rows.push_back(std::move(row));
  }
  for (const std::size_t start : {std::size_t{0}, std::size_t{100}, std::size_t{200}}) {
    diff->hunks.push_back({.start = start, .end = start + 60, .key = fmt::format("h{}", start)});
  }
  return diff;
}

// 60 commits in one chain, the first holding 80 files; 30 remarks; a ready diff of three hunks.
// Jobs are dropped unrun.
ReviewWindow many_rows(float scale) {
  ReviewWindow w;
  w.settings.ui_scale = scale;
  w.theme = ToolkitTheme::Light;
  w.review.keymap =
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  review::CommitList::Loaded loaded;
  loaded.log = {.repo_root = "/src/proj", .vcs = "git", .revset = "main.."};
  for (int i = 0; i < 60; ++i) {
    model::Commit c;
    c.id = fmt::format("{:040}", i);
    c.short_id = c.id.substr(36);
    c.subject = fmt::format("commit number {}", i);
    if (i > 0) {
      c.parents = {fmt::format("{:040}", i - 1)};
    }
    loaded.links.push_back(i > 0);
    loaded.log.commits.push_back(std::move(c));
    w.review.progress.commits.emplace_back();
  }
  for (int f = 0; f < 80; ++f) {
    loaded.log.commits[0].files.push_back(
        {.path = fmt::format("src/file{}.c", f), .status = model::ChangeStatus::Modified});
  }
  loaded.heads = {59};
  w.review.commit_list = loaded;
  w.review.file_list = review::FileList::Listed{loaded.log.commits[0].files};
  for (int r = 0; r < 30; ++r) {
    records::Remark remark;
    remark.ident = fmt::format("r{}", r);
    remark.commits.push_back({loaded.log.commits[0].id, "0000", "s"});
    remark.body = fmt::format("remark number {}", r);
    w.review.remarks.push_back(std::move(remark));
  }
  w.review.selected_file = 0;
  w.review.file_view = review::FileView::Ready{three_hunks()};
  review::relayout_keeping_cursor(w.review);
  w.outcome = std::make_shared<OutcomeCell>();
  w.session = std::make_shared<session::DiffSession>();
  return w;
}

struct Running {
  QApplication& app = test::qt_app();
  WindowView* view = nullptr;
  std::unique_ptr<Runtime> runtime;

  explicit Running(float scale = 1.0F) {
    Services services{.spawner = [](threads::Priority, std::function<void()>) { return true; },
                      .inbox = nullptr};
    runtime = std::make_unique<Runtime>(
        many_rows(scale),
        [this](const Post& post, const ReviewWindow& w) {
          auto made = view_model::make_panels_view(post, w);
          view = made.get();
          return made;
        },
        std::move(services));
    runtime->start({});
    (void)QTest::qWaitForWindowExposed(&runtime->top());
  }

  void send(Message message) {
    runtime->post(std::move(message));
    QCoreApplication::processEvents();
    runtime->drain();
  }
  void change(Change change) { send(Message::Apply{.change = std::move(change)}); }
  void settle() {
    QCoreApplication::processEvents();
    runtime->drain();
  }

  [[nodiscard]] panels::MainView& main() const {
    return *dynamic_cast<panels::MainView*>(view->widget());
  }

  // The scrollable registered under `id`.
  QAbstractScrollArea& area(std::string_view id) {
    const auto* entry = runtime->registry().find(id);
    EXPECT_NE(entry, nullptr) << id;
    return *qobject_cast<QAbstractScrollArea*>(entry->widget.data());
  }
};

// How far the target stands inside its scrollable's viewport: from the visible top to its top,
// and from its bottom to the visible bottom.
struct Margins {
  int above = 0;
  int below = 0;
  int height = 0;
};

Margins margins(Running& r, std::string_view scrollable, std::string_view target) {
  QAbstractScrollArea& area = r.area(scrollable);
  const auto* entry = r.runtime->registry().find(target);
  if (entry == nullptr) {
    ADD_FAILURE() << target << " is not registered";
    return {};
  }
  QRect rect;
  if (entry->rect) {
    rect = *entry->rect;
    if (entry->widget != &area) {
      rect.translate(entry->widget->mapTo(area.viewport(), QPoint(0, 0)));
      rect.translate(0, area.verticalScrollBar()->value());
    }
  } else {
    // A widget inside a scroll area's content: measured on screen against the viewport.
    const QPoint at = entry->widget->mapTo(area.viewport(), QPoint(0, 0));
    rect = QRect(at, entry->widget->size()).translated(0, area.verticalScrollBar()->value());
  }
  const int offset = area.verticalScrollBar()->value();
  return {.above = rect.top() - offset,
          .below = offset + area.viewport()->height() - (rect.top() + rect.height()),
          .height = rect.height()};
}

TEST(RuntimeScroll, RevealBringsTheCursorRowOfEachPanelIntoViewWithItsMargin) {
  Running r;
  // The files first: the first commit holds them.
  const struct Case {
    const char* what;
    Change change;
    std::string_view scrollable;
    std::string_view target;
    bool down;  // scrolled down: the bottom margin is the one just kept
  } cases[] = {
      {"a file far below", Change::ClickFile{.file = 70}, "files", "file here", true},
      {"a file above", Change::ClickFile{.file = 30}, "files", "file here", false},
      {"a commit far below", Change::ClickCommit{.row = 45}, "commits", "commit here", true},
      {"a commit above", Change::ClickCommit{.row = 20}, "commits", "commit here", false},
  };
  for (const auto& c : cases) {
    r.change(c.change);
    const Margins m = margins(r, c.scrollable, c.target);
    ASSERT_GT(m.height, 0) << c.what;
    EXPECT_GE(m.above, m.height) << c.what;
    EXPECT_GE(m.below, m.height) << c.what;
    EXPECT_EQ(c.down ? m.below : m.above, m.height) << c.what << ": scrolled no further";
  }
  // A row wholly in view with its margins does not scroll.
  const int offset = r.area("commits").verticalScrollBar()->value();
  r.change(Change::ClickCommit{.row = 22});
  EXPECT_EQ(r.area("commits").verticalScrollBar()->value(), offset);

  // The review column's cards scroll in their scroll area while the panel has the keyboard.
  r.change(Change::FocusPanel{.panel = Panel::ReviewPanel});
  r.change(Change::Key{.action = Action::bottom});
  Margins m = margins(r, "remarks", "remark here");
  ASSERT_GT(m.height, 0);
  EXPECT_GE(m.above, m.height);
  EXPECT_GE(m.below, 0) << "the last card, at the end of the content";
  EXPECT_GT(r.area("remarks").verticalScrollBar()->value(), 0);
  r.change(Change::Key{.action = Action::top});
  m = margins(r, "remarks", "remark here");
  EXPECT_EQ(r.area("remarks").verticalScrollBar()->value(), 0);
  EXPECT_GE(m.below, m.height);
}

TEST(RuntimeScroll, TheJumpAndTheDiffMarginThenTheProbeOfTheRowsAtTheTop) {
  Running r;
  r.change(Change::FocusPanel{.panel = Panel::DiffPanel});
  r.change(Change::Key{.action = Action::page_down});
  ASSERT_GT(r.runtime->state().review.diff_cursor, 0u);
  Margins m = margins(r, "diff", "line here");
  ASSERT_GT(m.height, 0);
  const int row = m.height;
  EXPECT_NEAR(m.above, 1.6 * row, 1.0) << "1.6 rows below the top after a jump";
  EXPECT_EQ(r.runtime->state().sticky_hunk, 0u) << "the first header has scrolled off";

  r.change(Change::Key{.action = Action::row_down});
  m = margins(r, "diff", "line here");
  EXPECT_EQ(m.above, 5 * row) << "five rows of margin above the cursor line";

  // The probe over the canvas's own rows: where each hunk's header stands in the content.
  std::array<int, 3> header{};
  for (std::size_t h = 0; h < header.size(); ++h) {
    const auto* entry = r.runtime->registry().find(fmt::format("hunk {}", h));
    ASSERT_NE(entry, nullptr) << h;
    ASSERT_TRUE(entry->rect) << h;
    header.at(h) = entry->rect->top();
  }
  ASSERT_LT(header[0], header[1]);
  ASSERT_LT(header[1], header[2]);
  const struct Case {
    int offset;
    std::optional<std::size_t> sticky;
  } cases[] = {
      {0, std::nullopt},              // at the top, the first header in view
      {header[1] + 3 * row, 1},       // inside the second hunk
      {header[0] + 3 * row, 0},       // back inside the first
      {header[2] + 3 * row, 2},       // inside the last hunk
      {header[1] - 1, std::nullopt},  // the fold above the second header, at the top
  };
  QAbstractScrollArea& diff = r.area("diff");
  for (const auto& c : cases) {
    diff.verticalScrollBar()->setValue(c.offset);
    ASSERT_EQ(diff.verticalScrollBar()->value(), c.offset) << "the diff is long enough";
    r.send(Message::DiffScrolled{});
    EXPECT_EQ(r.runtime->state().sticky_hunk, c.sticky) << c.offset;
  }
}

TEST(RuntimeDrag, ADividerFollowsTheMouseInLogicalUnitsUntilReleased) {
  const struct Case {
    const char* what;
    float scale;
    int divider;
    QPoint move;  // in pixels
    float size;   // logical, of the divider's panel size
    // The review column hidden: at scale 2 the two columns would leave the diff panel less than
    // its share, and the left column would give way.
    bool review_hidden = false;
  } cases[] = {
      {"the left column wider", 1, 0, {60, 0}, 400},
      {"the review column wider", 1, 1, {-60, 0}, 420},
      {"the commits taller", 1, 2, {0, 40}, 300},
      {"the review's lower block shorter", 1, 3, {0, 30}, 160},
      {"at scale 2 the pixels are halved", 2, 0, {120, 0}, 400, true},
      {"held to the least width", 1, 0, {-300, 0}, 180},
      // The default window has room for either column at the end of its range.
      {"the left column to the end of its range", 1, 0, {500, 0}, 760},
      {"the review column to the end of its range", 1, 1, {-500, 0}, 760},
  };
  for (const auto& c : cases) {
    Running r(c.scale);
    if (c.review_hidden) {
      r.change(Change::Key{.action = Action::toggle_review});
      r.settle();
    }
    panels::MainView& main = r.main();
    const std::array<QWidget*, 4> dividers{main.divider0, main.divider1, main.left->divider,
                                           main.review->divider};
    QWidget* divider = dividers[static_cast<std::size_t>(c.divider)];
    QWindow* window = r.runtime->top().windowHandle();
    const QPoint at = divider->mapTo(&r.runtime->top(), divider->rect().center());
    // The first move only sets where the drag starts.
    const QPoint step(c.move.x() > 0   ? 1
                      : c.move.x() < 0 ? -1
                                       : 0,
                      c.move.y() > 0   ? 1
                      : c.move.y() < 0 ? -1
                                       : 0);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    r.settle();
    EXPECT_NE(r.runtime->state().drag.state, DividerDrag::State::Idle) << c.what;
    QTest::mouseMove(window, at + step);
    r.settle();
    QTest::mouseMove(window, at + step + c.move);
    r.settle();
    const auto index = static_cast<std::size_t>(c.divider);
    EXPECT_EQ(r.runtime->state().panel_sizes[index], c.size) << c.what;
    QTest::mouseRelease(window, Qt::LeftButton, {}, at + step + c.move);
    r.settle();
    EXPECT_EQ(r.runtime->state().drag.state, DividerDrag::State::Idle) << c.what;
    // Released, the mouse moves nothing.
    QTest::mouseMove(window, at + step + c.move + c.move);
    r.settle();
    EXPECT_EQ(r.runtime->state().panel_sizes[index], c.size) << c.what;
    if (c.divider == 0) {
      EXPECT_EQ(main.left->width(), static_cast<int>(c.size * c.scale)) << c.what;
    }
    if (c.divider == 1) {
      EXPECT_EQ(main.review->width(), static_cast<int>(c.size * c.scale)) << c.what;
    }
  }
}

}  // namespace
}  // namespace drevik::window
