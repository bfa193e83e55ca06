// The diff canvas offscreen over 40,000 rows: a warm frame, a frame that shapes every visible row,
// a scroll of three rows, a new search generation and a wrap-on relayout after a width change,
// both layouts, wrap off and on, font 13 and 7; each beside a plain QPainter::drawText of the same
// visible lines. Then opening a 20,000-row file to its first frame beside `panel_rows` alone, and
// one search keystroke to the repainted frame beside the model's keystroke alone.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "keymap/keymap.hpp"
#include "lines/spans.hpp"
#include "offscreen_main.hpp"
#include "review/apply.hpp"
#include "review/cursors.hpp"
#include "window/diff_canvas.hpp"
#include "window/diff_panel.hpp"

namespace {

using namespace drevik;
using layout::LayoutRow;
using records::Side;

constexpr int view_width = 1000;
constexpr int view_height = 900;

model::RowSide side_of(std::uint32_t number, std::size_t k, bool old_side) {
  // Code-like lines of varied length, some with tabs, every fifth one changed.
  const bool changed = k % 5 == 0;
  std::vector<model::StyledRun> runs;
  runs.push_back({.text = k % 7 == 0 ? "\t\tif (" : "    let ", .colour = model::Rgb{180, 80, 40}});
  runs.push_back({.text = fmt::format("value_{} = compute({}, \"{}\")", k, k * 3,
                                      std::string(k % 60, old_side ? 'o' : 'n')),
                  .changed = changed});
  runs.push_back({.text = "; // done", .colour = model::Rgb{90, 90, 90}, .bold = k % 11 == 0});
  return {.line_number = number, .changed = changed, .runs = std::move(runs)};
}

std::shared_ptr<const model::FileDiff> make_diff(std::size_t rows) {
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "src/big.rs";
  for (std::size_t k = 0; k < rows; ++k) {
    const auto n = static_cast<std::uint32_t>(k + 1);
    diff->rows.push_back({.old_side = side_of(n, k, true), .new_side = side_of(n, k, false)});
  }
  diff->hunks.push_back({.start = 0, .end = rows, .key = "h", .line_keys = {}});
  return diff;
}

const std::shared_ptr<const model::FileDiff>& big_diff() {
  static const auto diff = make_diff(40000);
  return diff;
}

window::kit::Look& look() {
  static window::kit::Look look;
  return look;
}

// 40,000 laid-out rows: whole rows side by side, or 20,000 rows' two sides unified.
window::CanvasContent content(bool unified, bool wrap, double size) {
  window::CanvasContent c;
  c.file = big_diff();
  c.view = unified ? layout::LayoutView::Unified : layout::LayoutView::SideBySide;
  c.style = lines::diff_style(look().palette(), {}, size, wrap);
  for (std::size_t k = 0; c.rows.size() < 40000; ++k) {
    if (unified) {
      c.rows.emplace_back(
          LayoutRow{.kind = LayoutRow::Kind::OneSide, .side = Side::Old, .index = k});
      c.rows.emplace_back(
          LayoutRow{.kind = LayoutRow::Kind::OneSide, .side = Side::New, .index = k});
    } else {
      c.rows.emplace_back(LayoutRow{.kind = LayoutRow::Kind::Whole, .index = k});
    }
  }
  return c;
}

struct Canvas {
  Canvas(bool unified, bool wrap, double size) : canvas(look()) {
    canvas.resize(view_width, view_height);
    canvas.show();
    canvas.set_content(content(unified, wrap, size));
    paint();
  }
  void paint() { canvas.viewport()->render(&image); }
  window::DiffCanvas canvas;
  QImage image{view_width, view_height, QImage::Format_ARGB32_Premultiplied};
};

void args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"unified", "wrap", "font"});
  for (const int unified : {0, 1}) {
    for (const int wrap : {0, 1}) {
      for (const int font : {13, 7}) {
        b->Args({unified, wrap, font});
      }
    }
  }
  b->Unit(benchmark::kMicrosecond);
}

Canvas make(const benchmark::State& state) {
  return Canvas(state.range(0) != 0, state.range(1) != 0, static_cast<double>(state.range(2)));
}

void BM_WarmFrame(benchmark::State& state) {
  Canvas c = make(state);
  for (auto _ : state) {
    c.paint();
  }
}
BENCHMARK(BM_WarmFrame)->Apply(args);

// Each frame a page further on: every visible row is shaped.
void BM_FrameShapingEveryRow(benchmark::State& state) {
  Canvas c = make(state);
  QScrollBar* bar = c.canvas.verticalScrollBar();
  int at = 0;
  std::size_t shaped = 0;
  for (auto _ : state) {
    at = at + view_height > bar->maximum() ? 0 : at + view_height;
    bar->setValue(at);
    const std::size_t before = c.canvas.shaped_count();
    c.paint();
    shaped += c.canvas.shaped_count() - before;
  }
  state.counters["sides"] =
      benchmark::Counter(static_cast<double>(shaped) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameShapingEveryRow)->Apply(args);

void BM_ScrollThreeRows(benchmark::State& state) {
  Canvas c = make(state);
  QScrollBar* bar = c.canvas.verticalScrollBar();
  const int step = static_cast<int>(3 * c.canvas.row_height());
  int at = 0;
  for (auto _ : state) {
    at = at + step > bar->maximum() ? 0 : at + step;
    bar->setValue(at);
    c.paint();
  }
}
BENCHMARK(BM_ScrollThreeRows)->Apply(args);

// A new search generation with a match on every third row: repainted, not reshaped.
void BM_NewSearchGeneration(benchmark::State& state) {
  Canvas c = make(state);
  window::CanvasContent next = c.canvas.content();
  for (std::size_t k = 0; k < big_diff()->rows.size(); k += 3) {
    next.search.matches[records::RowLine{k, Side::New}] = {{4, 12}};
    next.search.matches[records::RowLine{k, Side::Old}] = {{4, 12}};
  }
  for (auto _ : state) {
    ++next.search.generation;
    c.canvas.set_content(next);
    c.paint();
  }
}
BENCHMARK(BM_NewSearchGeneration)->Apply(args);

// The panel one pixel wider or narrower, then a frame.
void BM_RelayoutOnWidth(benchmark::State& state) {
  Canvas c = make(state);
  int width = view_width;
  for (auto _ : state) {
    width = width == view_width ? view_width - 1 : view_width;
    c.canvas.resize(width, view_height);
    c.paint();
  }
}
BENCHMARK(BM_RelayoutOnWidth)->Apply(args)->Unit(benchmark::kMillisecond);

// The baseline: the same visible lines drawn as plain text.
void BM_DrawTextBaseline(benchmark::State& state) {
  Canvas c = make(state);
  const bool unified = state.range(0) != 0;
  const double size = static_cast<double>(state.range(2));
  QFont font(QStringLiteral("Liberation Mono"));
  font.setPixelSize(static_cast<int>(size));
  const double h = 1.3 * size;
  std::vector<QString> lines;
  for (std::size_t k = 0; static_cast<double>(lines.size()) * h < view_height; ++k) {
    const auto& row = big_diff()->rows[k];
    for (const auto* s : {&*row.old_side, &*row.new_side}) {
      std::string text;
      for (const auto& run : s->runs) {
        text += run.text;
      }
      lines.push_back(QString::fromStdString(fmt::format("{:>5} {}", s->line_number, text)));
    }
  }
  QImage image(view_width, view_height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setFont(font);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double x = unified || i % 2 == 0 ? 0.0 : view_width / 2.0;
      const double y = static_cast<double>(unified ? i : i / 2) * h;
      painter.drawText(QPointF(x, y + size), lines[i]);
    }
  }
}
BENCHMARK(BM_DrawTextBaseline)->Apply(args);

window::ReviewWindow showing(std::shared_ptr<const model::FileDiff> diff) {
  window::ReviewWindow w;
  w.theme = window::ToolkitTheme::Light;
  w.review.keymap =
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  w.review.file_list =
      review::FileList::Listed{{{diff->path, std::nullopt, model::ChangeStatus::Modified}}};
  w.review.selected_file = 0;
  w.review.file_view = review::FileView::Ready{std::move(diff)};
  w.review.focus = review::Panel::DiffPanel;
  review::relayout_keeping_cursor(w.review);
  return w;
}

const std::shared_ptr<const model::FileDiff>& open_diff() {
  static const auto diff = make_diff(model::max_diff_rows);
  return diff;
}

void BM_PanelRowsAlone(benchmark::State& state) {
  const window::ReviewWindow w = showing(open_diff());
  for (auto _ : state) {
    benchmark::DoNotOptimize(review::panel_rows(w.review));
  }
}
BENCHMARK(BM_PanelRowsAlone)->Unit(benchmark::kMicrosecond);

// A merged 20,000-row diff to the panel's first painted frame.
void BM_OpenToFirstFrame(benchmark::State& state) {
  const window::ReviewWindow w = showing(open_diff());
  QImage image(view_width, view_height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    window::DiffPanel panel(look(), {});
    panel.resize(view_width, view_height);
    panel.show();
    window::WidgetRegistry registry;
    panel.apply(w, registry);
    panel.canvas->viewport()->render(&image);
  }
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond);

review::ReviewChange keystroke(std::size_t i) {
  return review::ReviewChange::SearchEdited{i % 2 == 0 ? "value_1" : "value_12"};
}

void BM_SearchKeystrokeModelAlone(benchmark::State& state) {
  window::ReviewWindow w = showing(open_diff());
  w.review.search.open = true;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(review::apply_to_review(w.review, keystroke(i++)));
  }
}
BENCHMARK(BM_SearchKeystrokeModelAlone)->Unit(benchmark::kMicrosecond);

// `SearchEdited` through the model, the panel's pass and the repainted frame.
void BM_SearchKeystrokeToFrame(benchmark::State& state) {
  window::ReviewWindow w = showing(open_diff());
  w.review.search.open = true;
  window::DiffPanel panel(look(), {});
  panel.resize(view_width, view_height);
  panel.show();
  window::WidgetRegistry registry;
  panel.apply(w, registry);
  QImage image(view_width, view_height, QImage::Format_ARGB32_Premultiplied);
  std::size_t i = 0;
  for (auto _ : state) {
    (void)review::apply_to_review(w.review, keystroke(i++));
    registry.clear();
    panel.apply(w, registry);
    panel.canvas->viewport()->render(&image);
  }
}
BENCHMARK(BM_SearchKeystrokeToFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return drevik::bench::run_offscreen<QApplication>(argc, argv); }
