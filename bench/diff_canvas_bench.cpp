// The diff canvas offscreen over 40,000 rows: a warm frame, a frame that shapes every visible row,
// a scroll of three rows, a new search generation and a wrap-on relayout after a width change,
// both layouts, wrap off and on, font 13 and 7; each beside a plain QPainter::drawText of the same
// visible lines. Then opening a file of the row cap's rows (and of the old cap's 20,000) to its
// first frame beside `panel_rows` alone, and one search keystroke to the repainted frame beside the
// model's keystroke alone. Last, the whole window on a 20,000-line added file, unified and
// unwrapped: the file opened again, page-down held and a search keystroke, each from its message to
// the repainted diff, each iteration timed beside its baseline in the same run (plain drawText of a
// page, find_all over the same lines: the counters ours_ms, baseline_ms and ratio); and the hunk
// probe over 1,000 hunks beside reading their rectangles.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "keymap/keymap.hpp"
#include "offscreen_main.hpp"
#include "regex/regex.hpp"
#include "render/columns.hpp"
#include "review/apply.hpp"
#include "review/cursors.hpp"
#include "review/search.hpp"
#include "run_timing.hpp"
#include "session/session.hpp"
#include "window/diff/diff_canvas.hpp"
#include "window/diff/diff_panel.hpp"
#include "window/diff/spans.hpp"
#include "window/runtime/runtime.hpp"
#include "window/view_model/panels_view.hpp"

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
  Canvas(bool unified, bool wrap, double size, std::uint32_t kept_every = 0) : canvas(look()) {
    canvas.resize(view_width, view_height);
    canvas.show();
    window::CanvasContent made = content(unified, wrap, size);
    // A draft kept aside on every `kept_every`th line of both sides: marked in the gutter.
    for (std::uint32_t line = 1; kept_every > 0 && line <= 40000; line += kept_every) {
      made.kept_drafts.push_back({Side::Old, line});
    }
    for (std::uint32_t line = 1; kept_every > 0 && line <= 40000; line += kept_every) {
      made.kept_drafts.push_back({Side::New, line});
    }
    canvas.set_content(std::move(made));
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

// The warm frame with a kept draft on every third line: the marks' look-ups against the frame
// without them above.
void BM_WarmFrameWithKeptDrafts(benchmark::State& state) {
  Canvas c(state.range(0) != 0, state.range(1) != 0, static_cast<double>(state.range(2)), 3);
  for (auto _ : state) {
    c.paint();
  }
}
BENCHMARK(BM_WarmFrameWithKeptDrafts)->Apply(args);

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

// The row cap was 20,000: a file of that many rows is the baseline of one at today's cap.
const std::shared_ptr<const model::FileDiff>& old_cap_diff() {
  static const auto diff = make_diff(20000);
  return diff;
}

void BM_PanelRowsAlone(benchmark::State& state) {
  const window::ReviewWindow w = showing(open_diff());
  for (auto _ : state) {
    benchmark::DoNotOptimize(review::panel_rows(w.review));
  }
}
BENCHMARK(BM_PanelRowsAlone)->Unit(benchmark::kMicrosecond);

// A merged diff of as many rows as the cap allows (argument 1) or of the old cap's 20,000
// (argument 0) to the panel's first painted frame.
void BM_OpenToFirstFrame(benchmark::State& state) {
  const window::ReviewWindow w = showing(state.range(0) != 0 ? open_diff() : old_cap_diff());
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
BENCHMARK(BM_OpenToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// A highlighted line of code as the highlighter cuts it: a dozen coloured runs.
std::vector<model::StyledRun> code_runs(std::size_t k) {
  const model::Rgb keyword{160, 40, 160};
  const model::Rgb name{30, 90, 170};
  const model::Rgb number{20, 130, 90};
  const model::Rgb text{200, 80, 30};
  const model::Rgb punct{90, 90, 90};
  std::vector<model::StyledRun> runs;
  runs.push_back({.text = std::string(4 * (1 + k % 3), ' ')});
  runs.push_back({.text = k % 7 == 0 ? "if" : "let", .colour = keyword, .bold = true});
  runs.push_back({.text = " "});
  runs.push_back({.text = fmt::format("value_{}", k), .colour = name});
  runs.push_back({.text = " = ", .colour = punct});
  runs.push_back({.text = "compute", .colour = name});
  runs.push_back({.text = "(", .colour = punct});
  runs.push_back({.text = fmt::format("{}", k * 3), .colour = number});
  runs.push_back({.text = ", ", .colour = punct});
  runs.push_back({.text = fmt::format("\"{}\"", std::string(k % 60, 'n')), .colour = text});
  runs.push_back({.text = ");", .colour = punct});
  runs.push_back({.text = " // done", .colour = punct});
  return runs;
}

// A 20,000-line added file: every row one new line of highlighted code, in one hunk.
std::shared_ptr<const model::FileDiff> added_file() {
  static const auto diff = [] {
    auto out = std::make_shared<model::FileDiff>();
    out->path = "src/generated.rs";
    out->language = "Rust";
    out->status = model::ChangeStatus::Added;
    for (std::size_t k = 0; k < model::max_diff_rows; ++k) {
      model::DiffRow row;
      row.new_side = model::RowSide{
          .line_number = static_cast<std::uint32_t>(k + 1), .changed = true, .runs = code_runs(k)};
      out->rows.push_back(std::move(row));
    }
    out->hunks.push_back({.start = 0, .end = out->rows.size(), .key = "added", .line_keys = {}});
    // As the rendering job gives it: with its row facts and its identity.
    render::ensure_row_facts(*out);
    out->facts.identity = "added file";
    return std::shared_ptr<const model::FileDiff>(std::move(out));
  }();
  return diff;
}

// A 20,000-row modified file with 1,000 hunks: every 20 rows, rows 8 to 11 change.
std::shared_ptr<const model::FileDiff> many_hunks() {
  static const auto diff = [] {
    auto out = std::make_shared<model::FileDiff>();
    out->path = "src/edited.rs";
    for (std::size_t k = 0; k < model::max_diff_rows; ++k) {
      const auto n = static_cast<std::uint32_t>(k + 1);
      const bool changed = k % 20 >= 8 && k % 20 < 12;
      out->rows.push_back({.old_side = side_of(n, k, true), .new_side = side_of(n, k, false)});
      out->rows.back().old_side->changed = changed;
      out->rows.back().new_side->changed = changed;
    }
    for (std::size_t start = 5; start < out->rows.size(); start += 20) {
      out->hunks.push_back(
          {.start = start, .end = start + 10, .key = fmt::format("h{}", start), .line_keys = {}});
    }
    return std::shared_ptr<const model::FileDiff>(std::move(out));
  }();
  return diff;
}

// The whole window over one commit of the file, the diff panel focused; jobs are dropped unrun.
struct Window {
  explicit Window(std::shared_ptr<const model::FileDiff> diff,
                  std::vector<model::FileChange> others = {}) {
    window::ReviewWindow w;
    w.theme = window::ToolkitTheme::Light;
    w.review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
    review::CommitList::Loaded loaded;
    loaded.log = {.repo_root = "/src/proj", .vcs = "git", .revset = "main.."};
    model::Commit commit;
    commit.id = std::string(40, 'a');
    commit.short_id = "aaaa";
    commit.subject = "Generate the table";
    commit.files = {{.path = diff->path, .status = diff->status}};
    commit.files.insert(commit.files.end(), others.begin(), others.end());
    loaded.log.commits.push_back(commit);
    loaded.links.push_back(false);
    loaded.heads = {0};
    w.review.commit_list = loaded;
    w.review.progress.commits.emplace_back();
    w.review.file_list = review::FileList::Listed{commit.files};
    w.review.selected_file = 0;
    w.review.one_sided = layout::is_one_sided(*diff);
    w.review.file_view = review::FileView::Ready{std::move(diff)};
    w.review.focus = review::Panel::DiffPanel;
    review::relayout_keeping_cursor(w.review);
    w.outcome = std::make_shared<window::OutcomeCell>();
    w.session = std::make_shared<session::DiffSession>();
    window::Services services{
        .spawner = [](threads::Priority, std::function<void()>) { return true; }, .inbox = nullptr};
    runtime = std::make_unique<window::Runtime>(
        std::move(w),
        [](const window::Post& post, const window::ReviewWindow& shown) {
          return window::view_model::make_panels_view(post, shown);
        },
        std::move(services));
    runtime->start({});
    QCoreApplication::processEvents();
    runtime->drain();
    canvas = runtime->top().findChild<window::DiffCanvas*>();
    frame();
  }
  // The message, then what it posted (the scroll's probe), then the diff's frame.
  void send(window::Message message) {
    runtime->post(std::move(message));
    runtime->drain();
    runtime->drain();
    frame();
  }
  void frame() { canvas->viewport()->render(&image); }
  [[nodiscard]] const review::ReviewState& review() const { return runtime->state().review; }

  std::unique_ptr<window::Runtime> runtime;
  window::DiffCanvas* canvas = nullptr;
  QImage image{1, 1, QImage::Format_ARGB32_Premultiplied};
};

window::Message key(keymap::Action action) {
  return window::Message::Apply{review::ReviewChange::Key{action}};
}

// The baselines the window's benchmarks are paired with in the same run: one page of the added
// file's lines drawn as plain text, and find_all of a search's text over the file's lines.
struct Baselines {
  explicit Baselines(QSize page, double row_height)
      : image(page, QImage::Format_ARGB32_Premultiplied), h(row_height) {
    font.setPixelSize(13);
    for (const auto& row : added_file()->rows) {
      std::string text;
      for (const auto& run : row.new_side->runs) {
        text += run.text;
      }
      lines.push_back(
          QString::fromStdString(fmt::format("{:>5} +{}", row.new_side->line_number, text)));
      texts.push_back(std::move(text));
    }
  }
  // The lines from `first` that fill a page, drawn as plain text.
  void draw_page(std::size_t first) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(font);
    for (std::size_t i = 0; static_cast<double>(i) * h < image.height() && first + i < lines.size();
         ++i) {
      painter.drawText(QPointF(0, static_cast<double>(i) * h + 13), lines[first + i]);
    }
  }
  std::size_t find_all(const std::string& text) const {
    const auto regex = regex::Regex::compile(
        regex::escape(text), {.case_insensitive = true, .max_mem = review::search_max_mem});
    std::size_t found = 0;
    for (const auto& line : texts) {
      found += regex->find_all(line).size();
    }
    return found;
  }
  QImage image;
  double h;
  QFont font{QStringLiteral("Liberation Mono")};
  std::vector<QString> lines;
  std::vector<std::string> texts;
};

// Each timed step of ours beside its baseline's, timed in the same iteration: their medians and
// the ratio are printed as the benchmark's counters.
struct Paired {
  std::vector<double> ours;
  std::vector<double> theirs;
  template <typename F>
  void time_baseline(F&& baseline) {
    const auto start = std::chrono::steady_clock::now();
    baseline();
    theirs.push_back(bench::since_ms(start));
  }
  void report(benchmark::State& state) const {
    state.counters["ours_ms"] = bench::median(ours);
    state.counters["baseline_ms"] = bench::median(theirs);
    state.counters["ratio"] = bench::median(ours) / std::max(1e-9, bench::median(theirs));
  }
};

// A small file the reopen benchmark steps away to.
std::shared_ptr<const model::FileDiff> small_file() {
  static const auto diff = [] {
    auto out = std::make_shared<model::FileDiff>();
    out->path = "src/small.rs";
    for (std::size_t k = 0; k < 40; ++k) {
      const auto n = static_cast<std::uint32_t>(k + 1);
      out->rows.push_back({.old_side = side_of(n, k, true), .new_side = side_of(n, k, false)});
    }
    out->hunks.push_back({.start = 0, .end = 40, .key = "small", .line_keys = {}});
    return std::shared_ptr<const model::FileDiff>(std::move(out));
  }();
  return diff;
}

// The rendering job's answer: the diff and its search texts, made off the window's thread.
window::Message render_answer(const review::ReviewState& review,
                              std::shared_ptr<const model::FileDiff> diff) {
  auto texts = review::make_search_texts(diff);
  return window::Message::QueryDone{
      review::QueryResult::RenderDiff{review.file_generation, std::move(diff), std::move(texts)}};
}

// The 20,000-line added file (one-sided: unified, unwrapped) opened again after another file:
// its click and its rendered diff's answer (a new copy, as the rendered-diff cache gives it) to
// the repainted frame. The first open of the window is the same path; a frame is 16.7 ms.
void BM_WindowReopen(benchmark::State& state) {
  Window w(added_file(), {{.path = small_file()->path, .status = small_file()->status}});
  w.image = QImage(w.canvas->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  Baselines baselines(w.canvas->viewport()->size(), w.canvas->row_height());
  Paired paired;
  std::size_t shaped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.send(window::Message::Apply{review::ReviewChange::ClickFile{1}});
    w.send(render_answer(w.review(), small_file()));
    paired.time_baseline([&] { baselines.draw_page(0); });
    state.ResumeTiming();
    const std::size_t shaped_before = w.canvas->shaped_count();
    auto start = std::chrono::steady_clock::now();
    w.send(window::Message::Apply{review::ReviewChange::ClickFile{0}});
    double ours = bench::since_ms(start);
    // The job's work, off the window's thread.
    state.PauseTiming();
    auto answer = render_answer(w.review(), std::make_shared<const model::FileDiff>(*added_file()));
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    w.send(std::move(answer));
    paired.ours.push_back(ours + bench::since_ms(start));
    shaped += w.canvas->shaped_count() - shaped_before;
  }
  state.counters["rows"] = static_cast<double>(w.canvas->content().rows.size());
  state.counters["sides shaped"] =
      static_cast<double>(shaped) /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  paired.report(state);
}
BENCHMARK(BM_WindowReopen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Page-down held from the top to the end, then back to the top; each press to its frame.
void BM_WindowPageDown(benchmark::State& state) {
  Window w(added_file());
  w.image = QImage(w.canvas->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  Baselines baselines(w.canvas->viewport()->size(), w.canvas->row_height());
  Paired paired;
  std::size_t page = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (w.review().diff_cursor + 1 >= w.review().diff_rows.size()) {
      w.send(key(keymap::Action::top));
    }
    const auto lines =
        static_cast<std::size_t>(w.canvas->viewport()->height() / w.canvas->row_height());
    page = (page + lines) % baselines.lines.size();
    paired.time_baseline([&] { baselines.draw_page(page); });
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.send(key(keymap::Action::page_down));
    paired.ours.push_back(bench::since_ms(start));
  }
  paired.report(state);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowPageDown)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the lines of one page of the file drawn as plain text, one frame.
void BM_WindowPageBaseline(benchmark::State& state) {
  Window w(added_file());
  const QSize size = w.canvas->viewport()->size();
  const double h = w.canvas->row_height();
  QFont font(QStringLiteral("Liberation Mono"));
  font.setPixelSize(13);
  std::vector<QString> lines;
  std::size_t first = 0;
  for (std::size_t page = 0; page < 40; ++page) {
    for (std::size_t k = 0; static_cast<double>(k) * h < size.height(); ++k) {
      const auto& side = *added_file()->rows[first + k].new_side;
      std::string text;
      for (const auto& run : side.runs) {
        text += run.text;
      }
      lines.push_back(QString::fromStdString(fmt::format("{:>5} +{}", side.line_number, text)));
    }
    first += lines.size() / (page + 1);
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  const std::size_t per_page = lines.size() / 40;
  std::size_t page = 0;
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(font);
    for (std::size_t i = 0; i < per_page; ++i) {
      painter.drawText(QPointF(0, static_cast<double>(i) * h + 13), lines[page * per_page + i]);
    }
    page = (page + 1) % 40;
  }
}
BENCHMARK(BM_WindowPageBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke in the find box to the repainted diff: the first character ("v", on every line,
// after an empty box), the same on a file just opened again (its texts not yet read by any
// search), or a further one ("value_1" and "value_12" in turn).
void BM_WindowSearchKeystroke(benchmark::State& state) {
  Window w(added_file(), {{.path = small_file()->path, .status = small_file()->status}});
  w.image = QImage(w.canvas->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  w.send(key(keymap::Action::search));
  const bool first = state.range(0) != 0;
  const bool reopened = state.range(0) == 2;
  Baselines baselines(w.canvas->viewport()->size(), w.canvas->row_height());
  Paired paired;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (first) {
      w.send(window::Message::Apply{review::ReviewChange::SearchEdited{""}});
      if (reopened) {
        w.send(window::Message::Apply{review::ReviewChange::ClickFile{1}});
        w.send(render_answer(w.review(), small_file()));
        w.send(window::Message::Apply{review::ReviewChange::ClickFile{0}});
        w.send(render_answer(w.review(), std::make_shared<const model::FileDiff>(*added_file())));
      }
    }
    const std::string text = first ? "v" : i++ % 2 == 0 ? "value_1" : "value_12";
    paired.time_baseline([&] { benchmark::DoNotOptimize(baselines.find_all(text)); });
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.send(window::Message::Apply{review::ReviewChange::SearchEdited{text}});
    paired.ours.push_back(bench::since_ms(start));
  }
  state.counters["matching lines"] = static_cast<double>(w.review().search.matches.size());
  paired.report(state);
}
BENCHMARK(BM_WindowSearchKeystroke)
    ->ArgName("first")
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The baseline: find_all of the same texts over the file's lines.
void BM_WindowSearchBaseline(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& row : added_file()->rows) {
    std::string text;
    for (const auto& run : row.new_side->runs) {
      text += run.text;
    }
    texts.push_back(std::move(text));
  }
  const bool first = state.range(0) != 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string text = first ? "v" : i++ % 2 == 0 ? "value_1" : "value_12";
    const auto regex = regex::Regex::compile(
        regex::escape(text), {.case_insensitive = true, .max_mem = review::search_max_mem});
    std::size_t found = 0;
    for (const auto& line : texts) {
      found += regex->find_all(line).size();
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_WindowSearchBaseline)
    ->ArgName("first")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The hunk probe over 1,000 hunks, the view scrolled to the middle: a scroll's message to its
// frame (the probe, and the pass its pinned header brings), and the probe alone.
void BM_WindowScrollProbe(benchmark::State& state) {
  Window w(many_hunks());
  w.image = QImage(w.canvas->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = w.canvas->verticalScrollBar();
  const int middle = bar->maximum() / 2;
  int at = middle;
  for (auto _ : state) {
    at = at == middle ? middle + 40 : middle;
    bar->setValue(at);
    w.send(window::Message::DiffScrolled{});
  }
  state.counters["hunks"] = static_cast<double>(many_hunks()->hunks.size());
}
BENCHMARK(BM_WindowScrollProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HunkProbeAlone(benchmark::State& state) {
  Window w(many_hunks());
  QScrollBar* bar = w.canvas->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  w.send(window::Message::DiffScrolled{});
  const window::task::Probe probe{.hunks = many_hunks()->hunks.size()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(window::probe_hunks(w.runtime->registry(), probe));
  }
}
BENCHMARK(BM_HunkProbeAlone)->Unit(benchmark::kMicrosecond);

// The baseline: every registered rectangle read once.
void BM_HunkRectsBaseline(benchmark::State& state) {
  Window w(many_hunks());
  for (auto _ : state) {
    int sum = 0;
    for (const auto& entry : w.runtime->registry().entries()) {
      if (entry.rect) {
        sum += entry.rect->top();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HunkRectsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return drevik::bench::run_offscreen<QApplication>(argc, argv); }
