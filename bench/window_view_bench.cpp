// The window's view pass offscreen on a large review, against formatting the same row texts with
// fmt. Then a key press's pass (view and apply) on ranges of 3,425 and 40,000 commits, as a cursor
// move and as a commit keyed, beside the same passes on a one-commit range; a turn of the theme
// and the arrival of the commit list on them; and the commits list of such a range measured
// afresh at a new width, beside a list of one commit.

#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <QtGui/private/qguiapplication_p.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "keymap/keymap.hpp"
#include "offscreen_main.hpp"
#include "progress/progress.hpp"
#include "review/badges.hpp"
#include "window/view_model/binder.hpp"
#include "window/view_model/view.hpp"

namespace {

using namespace drevik;
using window::ReviewWindow;
using window::view_model::PanelBinder;
using window::view_model::WindowModel;

constexpr std::size_t file_count = 2000;

// 40 commits in two chains with refs, a run over all of them of 2,000 files of every status with
// renames, half of them read, and 300 remarks.
const ReviewWindow& big_window() {
  static const ReviewWindow w = [] {
    ReviewWindow built;
    built.theme = window::ToolkitTheme::Light;
    built.review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
    review::CommitList::Loaded loaded;
    loaded.log.revset = "main..";
    for (std::size_t i = 0; i < 40; ++i) {
      model::Commit c;
      c.id = fmt::format("{:040x}", i + 1);
      c.short_id = c.id.substr(32);
      c.subject = fmt::format(
          "Change number {} of the review, with a subject long enough to wrap sometimes", i);
      if (i % 5 == 0) {
        c.refs = {fmt::format("topic-{}", i), "main"};
      }
      if (i != 0 && i != 20) {
        c.parents = {loaded.log.commits.back().id};
      }
      loaded.links.push_back(i != 0 && i != 20);
      loaded.log.commits.push_back(c);
      progress::CommitProgress entry;
      entry.commit_key = fmt::format("ck{}", i);
      built.review.progress.commits.push_back(entry);
    }
    loaded.heads = {19, 39};
    built.review.commit_list = loaded;
    built.review.run_first = 0;
    built.review.run_last = 39;
    std::vector<model::FileChange> files;
    auto& span = built.review.progress.spans[{0, 39}];
    for (std::size_t i = 0; i < file_count; ++i) {
      model::FileChange f;
      f.path = fmt::format("src/module_{}/component_{}/file_{}.cpp", i % 17, i % 101, i);
      f.status = static_cast<model::ChangeStatus>(i % 4);
      if (f.status == model::ChangeStatus::Renamed) {
        f.old_path = fmt::format("old/place/file_{}.cpp", i);
      }
      files.push_back(f);
      const std::string key = fmt::format("fk{}", i);
      span[f.path] = {f, key, {}};
      if (i % 2 == 0) {
        built.review.progress.read->insert(key);
      }
    }
    built.review.file_list = review::FileList::Listed{files};
    for (std::size_t i = 0; i < 300; ++i) {
      records::Remark r;
      r.ident = fmt::format("c{}", i);
      if (i % 3 == 0) {
        r.commits = {{loaded.log.commits[i % 40].id, "", ""}};
      } else {
        for (const auto& c : loaded.log.commits) {
          r.commits.push_back({c.id, c.short_id, ""});
        }
      }
      if (i % 3 == 1) {
        r.location = records::Location{files[(i * 7) % file_count].path, std::nullopt};
      }
      r.body = "a remark";
      built.review.remarks.push_back(r);
    }
    return built;
  }();
  return w;
}

struct Shown {
  PanelBinder view{[](window::Message) {}};
  Shown() {
    view.widget()->resize(1500, 950);
    view.apply(window::view_model::view(big_window()));
    view.widget()->show();
    QCoreApplication::processEvents();
  }
};

void BM_FormatRowTexts(benchmark::State& state) {
  const auto& files = std::get<review::FileList::Listed>(big_window().review.file_list).files;
  for (auto _ : state) {
    std::vector<std::string> texts;
    texts.reserve(files.size());
    for (const auto& f : files) {
      texts.push_back(f.old_path ? fmt::format("{} → {}", *f.old_path, f.path) : f.path);
    }
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_FormatRowTexts)->Unit(benchmark::kMicrosecond);

void BM_BuildModel(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(window::view_model::view(big_window()));
  }
}
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMicrosecond);

void BM_FilesTicksAndBadges(benchmark::State& state) {
  const ReviewWindow& w = big_window();
  const auto& files = std::get<review::FileList::Listed>(w.review.file_list).files;
  for (auto _ : state) {
    const auto badges = review::remark_badges(w.review);
    std::size_t read = 0;
    for (const auto& f : files) {
      read += progress::file_key_of(w.review.progress, 0, 39, f.path) &&
                      progress::is_file_read(w.review.progress, 0, 39, f.path)
                  ? 1u
                  : 0u;
    }
    benchmark::DoNotOptimize(badges);
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_FilesTicksAndBadges)->Unit(benchmark::kMicrosecond);

void BM_FirstApply(benchmark::State& state) {
  const WindowModel model = window::view_model::view(big_window());
  for (auto _ : state) {
    PanelBinder view{[](window::Message) {}};
    view.widget()->resize(1500, 950);
    view.apply(model);
    view.widget()->show();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_FirstApply)->Unit(benchmark::kMillisecond);

void BM_ApplyUnchanged(benchmark::State& state) {
  Shown shown;
  const WindowModel model = shown.view.model();
  for (auto _ : state) {
    shown.view.apply(model);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ApplyUnchanged)->Unit(benchmark::kMicrosecond);

// Two models applied in turn: each pass changes what one step changes.
void apply_in_turn(benchmark::State& state, const ReviewWindow& a, const ReviewWindow& b) {
  Shown shown;
  const WindowModel models[2] = {window::view_model::view(a), window::view_model::view(b)};
  std::size_t i = 0;
  for (auto _ : state) {
    shown.view.apply(models[i++ % 2]);
    QCoreApplication::processEvents();
  }
}

void BM_ApplyCursorMove(benchmark::State& state) {
  ReviewWindow a = big_window();
  ReviewWindow b = big_window();
  a.review.selected_file = 100;
  b.review.selected_file = 101;
  apply_in_turn(state, a, b);
}
BENCHMARK(BM_ApplyCursorMove)->Unit(benchmark::kMicrosecond);

void BM_ApplyTick(benchmark::State& state) {
  ReviewWindow b = big_window();
  b.review.progress.read = std::make_shared<progress::KeySet>(*b.review.progress.read);
  b.review.progress.read->insert("fk101");
  apply_in_turn(state, big_window(), b);
}
BENCHMARK(BM_ApplyTick)->Unit(benchmark::kMicrosecond);

void BM_PaintFilesViewport(benchmark::State& state) {
  Shown shown;
  QWidget* viewport = shown.view.widget()->left->files->viewport();
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    viewport->render(&image);
  }
}
BENCHMARK(BM_PaintFilesViewport)->Unit(benchmark::kMicrosecond);

void BM_RelayoutAfterDividerMove(benchmark::State& state) {
  ReviewWindow a = big_window();
  ReviewWindow b = big_window();
  b.panel_sizes[0] += 1;
  Shown shown;
  const WindowModel models[2] = {window::view_model::view(a), window::view_model::view(b)};
  std::size_t i = 0;
  for (auto _ : state) {
    shown.view.apply(models[i++ % 2]);
    shown.view.widget()->main_row->layout()->activate();
    benchmark::DoNotOptimize(shown.view.widget()->left->files->content_height());
  }
}
BENCHMARK(BM_RelayoutAfterDividerMove)->Unit(benchmark::kMicrosecond);

// A range of `n` commits in one chain, every tenth with refs, every one keyed.
ReviewWindow log_window(std::size_t n) {
  ReviewWindow built;
  built.theme = window::ToolkitTheme::Light;
  built.review.keymap =
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  review::CommitList::Loaded loaded;
  loaded.log.revset = "main..";
  for (std::size_t i = 0; i < n; ++i) {
    model::Commit c;
    c.id = fmt::format("{:040x}", i + 1);
    c.short_id = c.id.substr(32);
    c.subject = fmt::format("Change {}: make the \"{}\" step work on long inputs", i, i % 97);
    if (i % 10 == 0) {
      c.refs = {fmt::format("v1.{}", i / 10), "origin/main"};
    }
    loaded.links.push_back(i != 0);
    loaded.log.commits.push_back(c);
    progress::CommitProgress entry;
    entry.commit_key = fmt::format("ck{}", i);
    built.review.progress.commits.push_back(entry);
  }
  loaded.heads = {n - 1};
  built.review.commit_list = loaded;
  built.review.file_list = review::FileList::Listed{};
  built.review.focus = review::Panel::CommitsPanel;
  return built;
}

// Passes over one window state changed in place in turn one way and back, as the runtime keeps
// it, from the view to the applied widgets.
void passes_in_turn(benchmark::State& state, ReviewWindow window,
                    const std::function<void(ReviewWindow&, bool)>& change) {
  PanelBinder view{[](window::Message) {}};
  view.widget()->resize(1500, 950);
  view.apply(window::view_model::view(window));
  view.widget()->show();
  QCoreApplication::processEvents();
  // As the window keeps it from pass to pass.
  window::view_model::ViewMemo memo;
  std::size_t i = 0;
  for (auto _ : state) {
    change(window, ++i % 2 == 0);
    window::view_model::recycle(memo, view.take_commit_rows());
    WindowModel next = window::view_model::view(window, memo);
    view.apply(std::move(next), memo.commits.changed);
    QCoreApplication::processEvents();
  }
}

// The run moved from the first commit to the second, and back.
std::function<void(ReviewWindow&, bool)> cursor_move(std::size_t n) {
  return [n](ReviewWindow& w, bool back) {
    w.review.run_first = w.review.run_last = back || n == 1 ? 0 : 1;
  };
}

void BM_KeyPassCursorMove(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  passes_in_turn(state, log_window(n), cursor_move(n));
}
BENCHMARK(BM_KeyPassCursorMove)
    ->ArgName("commits")
    ->Arg(1)
    ->Arg(3425)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

// The same with a screen reader listening: the rows that changed are told of (the events are
// counted here instead of crossing the bus).
std::size_t told_events = 0;
void BM_KeyPassCursorMoveRead(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  QAccessible::installUpdateHandler([](QAccessibleEvent*) { ++told_events; });
  QPlatformAccessibility* reader = QGuiApplicationPrivate::platformIntegration()->accessibility();
  reader->setActive(true);
  told_events = 0;
  passes_in_turn(state, log_window(n), cursor_move(n));
  reader->setActive(false);
  QAccessible::installUpdateHandler(nullptr);
  state.counters["events/pass"] =
      benchmark::Counter(static_cast<double>(told_events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyPassCursorMoveRead)
    ->ArgName("commits")
    ->Arg(1)
    ->Arg(3425)
    ->Unit(benchmark::kMicrosecond);

// A commit's key arriving while keying goes on, as the review takes it in: one row's tick
// changes, its key read one time and not the next.
void BM_KeyPassCommitKeyed(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ReviewWindow window = log_window(n);
  window.review.progress.read->insert("read");
  passes_in_turn(state, std::move(window), [n](ReviewWindow& w, bool back) {
    w.review.progress.commits[n / 2].commit_key = back ? "read" : "unread";
    w.review.progress.keyed_positions.push_back(n / 2);
  });
}
BENCHMARK(BM_KeyPassCommitKeyed)
    ->ArgName("commits")
    ->Arg(1)
    ->Arg(3425)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

// A turn of the theme, dark to light and back, on a range of `n` commits: the pass, and the
// whole view painted again, as the desktop's switch asks of the window.
void BM_ThemeSwitch(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  passes_in_turn(state, log_window(n), [](ReviewWindow& w, bool) {
    w.theme = w.theme == window::ToolkitTheme::Dark ? window::ToolkitTheme::Light
                                                    : window::ToolkitTheme::Dark;
  });
}
BENCHMARK(BM_ThemeSwitch)
    ->ArgName("commits")
    ->Arg(1)
    ->Arg(3425)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

// The pass that takes in a commit list as it arrives: the window showed none, and then shows them
// all, from the view to the applied and painted widgets.
void BM_ListArrives(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const ReviewWindow listed = log_window(n);
  ReviewWindow empty = listed;
  empty.review.commit_list = review::CommitList::Resolving{};
  empty.review.progress.commits.clear();
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<PanelBinder>([](window::Message) {});
    view->widget()->resize(1500, 950);
    window::view_model::ViewMemo memo;
    view->apply(window::view_model::view(empty, memo));
    view->widget()->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    view->apply(window::view_model::view(listed, memo));
    view->widget()->repaint();
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListArrives)
    ->ArgName("commits")
    ->Arg(1)
    ->Arg(3425)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

// The commits list of 3,425 commits measured afresh, as at each step of a drag of the left
// column's divider, or when the list first shows, beside measuring a list of one commit.
void BM_CommitRowsMeasured(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  PanelBinder view{[](window::Message) {}};
  view.widget()->resize(1500, 950);
  view.apply(window::view_model::view(log_window(n)));
  view.widget()->show();
  QCoreApplication::processEvents();
  const window::panels::MainView* shown = view.widget();
  window::kit::PaintedList* list =
      shown != nullptr && shown->left != nullptr ? shown->left->commits : nullptr;
  if (list == nullptr) {
    state.SkipWithError("no commits list");
    return;
  }
  const int width = list->width();
  int k = 0;
  for (auto _ : state) {
    list->resize(width + (++k % 2), list->height());
    benchmark::DoNotOptimize(list->content_height());
  }
}
BENCHMARK(BM_CommitRowsMeasured)
    ->ArgName("commits")
    ->Arg(1)
    ->Arg(3425)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return drevik::bench::run_offscreen<QApplication>(argc, argv); }
