// A one-line file, as a minified bundle is, in the diff canvas offscreen: its first frame with
// wrap off and with wrap on (what `w w` lays out before the next key is read), and a page down
// the wrapped line; for lines of 8.9 KB, 39 KB and 400 KB, each beside the same frame of the
// 8.9 KB line and a plain QPainter::drawText of one screen of the same text. And the rendering
// that opening such a file waits for (both sides highlighted, diffed and aligned) of a .js line of
// 400 KB and 1.5 MB with one byte changed, beside the same line as .txt, which is not highlighted.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diff/line_diff.hpp"
#include "offscreen_main.hpp"
#include "render/rows.hpp"
#include "window/diff/diff_canvas.hpp"
#include "window/diff/spans.hpp"

namespace {

using namespace drevik;
using layout::LayoutRow;
using records::Side;

constexpr int view_width = 1000;
constexpr int view_height = 900;

// Highlighted tokens of a minified script, a few bytes each, until the line has `bytes` bytes.
std::shared_ptr<const model::FileDiff> one_line_file(std::size_t bytes) {
  static std::map<std::size_t, std::shared_ptr<const model::FileDiff>> made;
  if (const auto found = made.find(bytes); found != made.end()) {
    return found->second;
  }
  const model::Rgb keyword{160, 40, 160};
  const model::Rgb name{30, 90, 170};
  const model::Rgb punct{90, 90, 90};
  std::vector<model::StyledRun> runs;
  std::size_t size = 0;
  for (std::size_t k = 0; size < bytes; ++k) {
    const std::string token = k % 5 == 0   ? "function"
                              : k % 5 == 1 ? " "
                              : k % 5 == 2 ? "a" + std::to_string(k)
                              : k % 5 == 3 ? "(e,t){return "
                                           : "e+t};";
    size += token.size();
    runs.push_back({.text = token,
                    .colour = k % 5 == 0   ? keyword
                              : k % 5 == 2 ? name
                                           : punct,
                    .changed = true});
  }
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "dist/bundle.min.js";
  diff->status = model::ChangeStatus::Added;
  model::DiffRow row;
  row.new_side = model::RowSide{.line_number = 1, .changed = true, .runs = std::move(runs)};
  diff->rows.push_back(std::move(row));
  diff->hunks.push_back({.start = 0, .end = 1, .key = "h", .line_keys = {}});
  made.emplace(bytes, diff);
  return diff;
}

window::kit::Look& look() {
  static window::kit::Look look;
  return look;
}

window::CanvasContent content_of(std::size_t bytes, bool unified, bool wrap) {
  window::CanvasContent c;
  c.file = one_line_file(bytes);
  c.view = unified ? layout::LayoutView::Unified : layout::LayoutView::SideBySide;
  c.style = lines::diff_style(look().palette(), {}, 13, wrap);
  if (unified) {
    c.rows.emplace_back(LayoutRow{.kind = LayoutRow::Kind::OneSide, .side = Side::New, .index = 0});
  } else {
    c.rows.emplace_back(LayoutRow{.kind = LayoutRow::Kind::Whole, .index = 0});
  }
  return c;
}

void args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "unified", "wrap"});
  for (const int bytes : {8900, 39000, 400000}) {
    for (const int unified : {0, 1}) {
      for (const int wrap : {0, 1}) {
        b->Args({bytes, unified, wrap});
      }
    }
  }
  b->Unit(benchmark::kMillisecond);
}

// A new canvas on the file to its first painted frame.
void BM_FirstFrame(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  one_line_file(bytes);
  QImage image(view_width, view_height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    window::DiffCanvas canvas(look());
    canvas.resize(view_width, view_height);
    canvas.show();
    canvas.set_content(content_of(bytes, state.range(1) != 0, state.range(2) != 0));
    canvas.viewport()->render(&image);
  }
}
BENCHMARK(BM_FirstFrame)->Apply(args);

// Wrap turned on or off on a canvas showing the file, to the repainted frame.
void BM_WrapToggled(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const bool unified = state.range(1) != 0;
  QImage image(view_width, view_height, QImage::Format_ARGB32_Premultiplied);
  window::DiffCanvas canvas(look());
  canvas.resize(view_width, view_height);
  canvas.show();
  bool wrap = state.range(2) != 0;
  canvas.set_content(content_of(bytes, unified, wrap));
  canvas.viewport()->render(&image);
  for (auto _ : state) {
    wrap = !wrap;
    canvas.set_content(content_of(bytes, unified, wrap));
    canvas.viewport()->render(&image);
  }
}
BENCHMARK(BM_WrapToggled)->Apply(args);

// Wrapped, a page further down the line each frame.
void BM_WrappedPageDown(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  QImage image(view_width, view_height, QImage::Format_ARGB32_Premultiplied);
  window::DiffCanvas canvas(look());
  canvas.resize(view_width, view_height);
  canvas.show();
  canvas.set_content(content_of(bytes, state.range(1) != 0, true));
  canvas.viewport()->render(&image);
  QScrollBar* bar = canvas.verticalScrollBar();
  int at = 0;
  for (auto _ : state) {
    at = at + view_height > bar->maximum() ? 0 : at + view_height;
    bar->setValue(at);
    canvas.viewport()->render(&image);
  }
}
BENCHMARK(BM_WrappedPageDown)
    ->ArgNames({"bytes", "unified"})
    ->Args({8900, 0})
    ->Args({400000, 0})
    ->Args({400000, 1})
    ->Unit(benchmark::kMillisecond);

// The baseline: one screen of the line's text drawn as plain lines of the screen's width.
void BM_DrawTextBaseline(benchmark::State& state) {
  const auto file = one_line_file(static_cast<std::size_t>(state.range(0)));
  std::string text;
  for (const auto& run : file->rows[0].new_side->runs) {
    text += run.text;
  }
  QFont font(QStringLiteral("Liberation Mono"));
  font.setPixelSize(13);
  const double h = 1.3 * 13;
  const int columns = static_cast<int>(view_width / QFontMetricsF(font).horizontalAdvance('0'));
  std::vector<QString> lines;
  for (std::size_t at = 0; static_cast<double>(lines.size()) * h < view_height && at < text.size();
       at += static_cast<std::size_t>(columns)) {
    lines.push_back(QString::fromStdString(text.substr(at, static_cast<std::size_t>(columns))));
  }
  QImage image(view_width, view_height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setFont(font);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      painter.drawText(QPointF(0, static_cast<double>(i) * h + 13), lines[i]);
    }
  }
}
BENCHMARK(BM_DrawTextBaseline)->Arg(400000)->Unit(benchmark::kMillisecond);

// A minified script of one line, as a bundler writes it.
std::string script_line(std::size_t bytes) {
  std::string line;
  for (std::size_t k = 0; line.size() < bytes; ++k) {
    line += "function a" + std::to_string(k) +
            "(e,t){var n=\"s\\\"\"+t;if(e<3&&/re[a-z]+/g.test(n))return e+t;o.p[0]='q'};";
  }
  line.resize(bytes);
  return line;
}

// The rendering of a changed one-line file: the .js path is highlighted, the .txt one is not.
void BM_RenderOneLineFile(benchmark::State& state) {
  static const auto highlighter = render::load_syntaxes("base16-ocean.dark", 4000, {});
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::string old_text = script_line(bytes);
  std::string new_text = old_text;
  new_text[bytes / 2] = new_text[bytes / 2] == 'e' ? 't' : 'e';
  const std::string path = state.range(1) != 0 ? "dist/bundle.min.js" : "dist/bundle.min.txt";
  for (auto _ : state) {
    const model::EngineDiff engine = diff::diff_lines(old_text, new_text);
    benchmark::DoNotOptimize(render::render_file_diff(*highlighter, path, std::nullopt,
                                                      model::ChangeStatus::Modified, old_text,
                                                      new_text, &engine));
  }
}
BENCHMARK(BM_RenderOneLineFile)
    ->ArgNames({"bytes", "js"})
    ->ArgsProduct({{400000, 1500000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return drevik::bench::run_offscreen<QApplication>(argc, argv); }
