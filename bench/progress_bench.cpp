// What the view asks of the read progress and the layout every frame, beside plain lookups and
// copies over the same data: 2,000 keyed commits, 4,000 keyed files under spans, 200,000 read keys.
// And the progress store's work while a review keys 1,000 commits, beside the same keying with no
// store.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cache/notebook.hpp"
#include "keys/keys.hpp"
#include "layout/layout.hpp"
#include "progress/progress.hpp"
#include "review/apply.hpp"
#include "review/merge.hpp"
#include "review/state.hpp"
#include "review/stored_rows.hpp"
#include "window/runtime/store_writer.hpp"

namespace {

using namespace drevik;

constexpr std::size_t commit_count = 2000;
constexpr std::size_t files_per_commit = 2;
constexpr std::size_t file_count = commit_count * files_per_commit;
constexpr std::size_t read_count = 200000;
constexpr std::size_t line_ids_per_file = 500;
constexpr std::size_t hunk_line_count = 20;
constexpr std::size_t row_count = 20000;
constexpr std::size_t hunk_count = 200;

std::string key_text(std::mt19937_64& random) {
  return fmt::format("v2:{:016x}{:016x}", random(), random());
}

struct Data {
  progress::Progress progress;
  std::vector<std::string> paths;
  std::vector<std::string> looked_up;  // every commit key and file key the view asks about
  std::vector<std::uint64_t> hunk_ids;
};

const Data& data() {
  static const Data built = [] {
    Data d;
    std::mt19937_64 random(12);
    progress::KeySet& read = *d.progress.read;
    while (read.size() < read_count) {
      read.insert(key_text(random));
    }
    std::vector<std::string> some_read(read.begin(), read.end());
    for (std::size_t c = 0; c < commit_count; ++c) {
      progress::CommitProgress commit;
      // A third of the commits read by their own key, the others looked up through their parts.
      commit.commit_key = c % 3 == 0 ? some_read[c] : key_text(random);
      commit.message_key = c % 2 == 0 ? some_read[commit_count + c] : key_text(random);
      std::vector<progress::FileKeyEntry> entries;
      for (std::size_t f = 0; f < files_per_commit; ++f) {
        progress::FileKeyEntry entry;
        entry.change.path = fmt::format("src/module_{}/file_{}.rs", c, f);
        entry.file_key = f == 0 ? some_read[2 * commit_count + c] : key_text(random);
        for (std::size_t i = 0; i < line_ids_per_file; ++i) {
          entry.line_ids.push_back(random());
        }
        std::sort(entry.line_ids.begin(), entry.line_ids.end());
        commit.file_keys.push_back(entry.file_key);
        d.paths.push_back(entry.change.path);
        d.looked_up.push_back(entry.file_key);
        entries.push_back(std::move(entry));
      }
      d.looked_up.push_back(*commit.commit_key);
      d.progress.commits.push_back(std::move(commit));
      progress::record_span_keys(d.progress, c, c, std::move(entries));
    }
    // A hunk whose lines occur in a few other files.
    for (std::size_t i = 0; i < hunk_line_count; ++i) {
      d.hunk_ids.push_back(i % 4 == 0 ? d.progress.spans.begin()->second.begin()->second.line_ids[i]
                                      : random());
    }
    return d;
  }();
  return built;
}

void per_item(benchmark::State& state, std::size_t items) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items));
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// (a) Every commit's and every file's tick, as the commits and files panels draw them.
void BM_frame_read_state(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    std::size_t read = 0;
    for (std::size_t c = 0; c < commit_count; ++c) {
      read += progress::is_commit_read(d.progress, c) ? 1U : 0U;
      for (std::size_t f = 0; f < files_per_commit; ++f) {
        read +=
            progress::is_file_read(d.progress, c, c, d.paths[c * files_per_commit + f]) ? 1U : 0U;
      }
    }
    benchmark::DoNotOptimize(read);
  }
  per_item(state, commit_count + file_count);
}
BENCHMARK(BM_frame_read_state);

void BM_frame_baseline_set_lookups(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    std::size_t read = 0;
    for (const std::string& key : d.looked_up) {
      read += d.progress.read->contains(key) ? 1U : 0U;
    }
    benchmark::DoNotOptimize(read);
  }
  per_item(state, d.looked_up.size());
}
BENCHMARK(BM_frame_baseline_set_lookups);

// (b) The unread files elsewhere that share a ticked hunk's lines.
void BM_files_sharing_lines(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    auto found = progress::files_sharing_lines(d.progress, d.hunk_ids, 0, 0, d.paths[0]);
    benchmark::DoNotOptimize(found);
  }
  per_item(state, file_count);
}
BENCHMARK(BM_files_sharing_lines);

void BM_sharing_baseline_set_lookups(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    std::size_t read = 0;
    for (std::size_t i = 0; i < file_count; ++i) {
      read += d.progress.read->contains(d.looked_up[i]) ? 1U : 0U;
    }
    benchmark::DoNotOptimize(read);
  }
  per_item(state, file_count);
}
BENCHMARK(BM_sharing_baseline_set_lookups);

// (c) The cursor rows of the largest file: 200 hunks, every fold opened ten rows each way.
struct LargeFile {
  model::FileDiff diff;
  layout::Unfolded unfolded;
};

const LargeFile& large_file() {
  static const LargeFile built = [] {
    LargeFile f;
    const std::size_t stride = row_count / hunk_count;
    for (std::size_t i = 0; i < row_count; ++i) {
      model::DiffRow row;
      const bool changed = i % stride >= 40 && i % stride < 50;
      const auto line = static_cast<std::uint32_t>(i + 1);
      row.old_side = model::RowSide{
          line, changed, {{fmt::format("line {}", i), std::nullopt, false, changed}}};
      row.new_side = model::RowSide{
          line, changed, {{fmt::format("line {} new", i), std::nullopt, false, changed}}};
      f.diff.rows.push_back(std::move(row));
    }
    for (std::size_t h = 0; h < hunk_count; ++h) {
      f.diff.hunks.push_back(
          model::DiffHunk{h * stride + 37, h * stride + 53, fmt::format("hunk {}", h), {}});
    }
    for (std::size_t fold = 0; fold <= hunk_count; ++fold) {
      f.unfolded[fold] = layout::FoldOpen{10, 10};
    }
    return f;
  }();
  return built;
}

void BM_cursor_rows(benchmark::State& state) {
  const LargeFile& f = large_file();
  for (auto _ : state) {
    auto rows = layout::cursor_rows(f.diff, layout::LayoutView::Unified, f.unfolded);
    benchmark::DoNotOptimize(rows);
  }
  per_item(state, row_count);
}
BENCHMARK(BM_cursor_rows);

void BM_cursor_rows_baseline_copy(benchmark::State& state) {
  const LargeFile& f = large_file();
  std::vector<layout::CursorRow> positions;
  for (std::size_t i = 0; i < f.diff.rows.size(); ++i) {
    positions.push_back({i, layout::Side::New});
  }
  for (auto _ : state) {
    std::vector<layout::CursorRow> copy = positions;
    benchmark::DoNotOptimize(copy);
  }
  per_item(state, row_count);
}
BENCHMARK(BM_cursor_rows_baseline_copy);

// (d) Keying a range of 1,000 commits of two files each, as the answers arrive one by one.
constexpr std::size_t keyed_commit_count = 1000;

struct KeyingRun {
  model::RevsetLog log{"/repo", "git", "main..HEAD", {}};
  std::vector<review::QueryResult> answers;
};

const KeyingRun& keying_run() {
  static const KeyingRun built = [] {
    KeyingRun run;
    std::mt19937_64 random(7);
    for (std::size_t c = 0; c < keyed_commit_count; ++c) {
      model::Commit commit;
      commit.id = fmt::format("{:040x}", c);
      commit.short_id = commit.id.substr(0, 8);
      commit.subject = fmt::format("Change {}", c);
      review::QueryResult::KeyCommit answer{c, {}, true};
      for (std::size_t f = 0; f < files_per_commit; ++f) {
        model::FileChange change{fmt::format("src/module_{}/file_{}.rs", c, f), std::nullopt,
                                 model::ChangeStatus::Modified};
        commit.files.push_back(change);
        model::FileKeying keying;
        keying.file_key = key_text(random);
        answer.files.push_back({change, std::move(keying)});
      }
      run.log.commits.push_back(std::move(commit));
      run.answers.emplace_back(std::move(answer));
    }
    return run;
  }();
  return built;
}

// A progress store of its own in a temporary folder, removed at the end.
struct ScratchStore {
  std::filesystem::path dir;
  std::shared_ptr<model::ProgressStore> store;

  ScratchStore() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "progress-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    auto db = cache::open_progress_db(dir / "progress.db");
    store = std::make_shared<cache::NotebookStore>(
        std::make_shared<cache::Notebook>(std::move(db.value())));
  }
  ~ScratchStore() {
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;
};

// Carries out the store writes of the effects at once, as the window's writer would, and takes
// their answers in.
void carry_inline(review::ReviewState& review, std::optional<progress::StoreCarrier>& carrier,
                  review::Effects effects) {
  for (review::Effect& effect : effects) {
    auto* store = std::get_if<review::Effect::Store>(&effect);
    if (store != nullptr && carrier) {
      if (auto answer = carrier->carry_out(std::move(store->write))) {
        carry_inline(review, carrier, review::merge_store_answer(review, std::move(*answer)));
      }
    }
  }
}

// Resolves the range, optionally files a remark on the first commit before it is keyed, then
// merges every keying answer, its store writes carried out at once.
void key_range(benchmark::State& state, bool with_store, bool with_remark) {
  const KeyingRun& run = keying_run();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<ScratchStore> scratch;
    if (with_store) {
      scratch.emplace();
    }
    review::ReviewState review = review::new_review_state({}, config::View::Auto, std::nullopt,
                                                          scratch ? scratch->store : nullptr)
                                     .state;
    std::optional<progress::StoreCarrier> carrier;
    if (scratch) {
      carrier.emplace(scratch->store);
    }
    (void)review::merge_query_result(review, review::QueryResult::ResolveRevset{run.log});
    if (with_remark) {
      (void)review::apply_to_review(review,
                                    review::ReviewChange::Key{keymap::Action::comment_commit});
      (void)review::apply_to_review(review, review::ReviewChange::DraftEdited{"before the keys"});
      carry_inline(review, carrier,
                   review::apply_to_review(review, review::ReviewChange::FileDraft{}));
    }
    state.ResumeTiming();
    for (const review::QueryResult& answer : run.answers) {
      carry_inline(review, carrier,
                   review::merge_query_result(review, review::QueryResult(answer)));
    }
    state.PauseTiming();
    review = {};
    scratch.reset();
    state.ResumeTiming();
  }
  per_item(state, keyed_commit_count);
}

void BM_keying_with_store(benchmark::State& state) { key_range(state, true, false); }
BENCHMARK(BM_keying_with_store)->Unit(benchmark::kMillisecond);

void BM_keying_with_store_and_a_remark(benchmark::State& state) { key_range(state, true, true); }
BENCHMARK(BM_keying_with_store_and_a_remark)->Unit(benchmark::kMillisecond);

void BM_keying_baseline_no_store(benchmark::State& state) { key_range(state, false, false); }
BENCHMARK(BM_keying_baseline_no_store)->Unit(benchmark::kMillisecond);

// (e) Typing a remark of 200 characters into a draft on a keyed range, one edit per key as the
// window hands them over, and what the window's thread does with each edit's store write: carried
// out at once on it (as the window did before the store had a writer of its own), or handed to
// the store's writer thread, its answers taken in as they come; beside the same typing with no
// store. The time is the typing thread's: the writer's own work runs beside it.
constexpr std::size_t typed_count = 200;

enum class Writes { Inline, Writer, NoStore };

void type_draft(benchmark::State& state, Writes writes) {
  const KeyingRun& run = keying_run();
  std::optional<ScratchStore> scratch;
  if (writes != Writes::NoStore) {
    scratch.emplace();
  }
  review::ReviewState review = review::new_review_state({}, config::View::Auto, std::nullopt,
                                                        scratch ? scratch->store : nullptr)
                                   .state;
  (void)review::merge_query_result(review, review::QueryResult::ResolveRevset{run.log});
  for (const review::QueryResult& answer : run.answers) {
    (void)review::merge_query_result(review, review::QueryResult(answer));
  }
  (void)review::apply_to_review(review, review::ReviewChange::Key{keymap::Action::comment_commit});
  std::optional<progress::StoreCarrier> carrier;
  std::mutex mutex;
  std::vector<progress::StoreAnswer> answers;
  std::optional<window::StoreWriter> writer;
  if (writes == Writes::Inline) {
    carrier.emplace(scratch->store);
  } else if (writes == Writes::Writer) {
    writer.emplace(scratch->store, [&](progress::StoreAnswer answer) {
      const std::lock_guard lock(mutex);
      answers.push_back(std::move(answer));
    });
  }
  // Carries the effects' writes out, or hands them on, as the window's runtime does.
  const auto carry = [&](review::Effects effects) {
    for (review::Effect& effect : effects) {
      auto* store = std::get_if<review::Effect::Store>(&effect);
      if (store == nullptr) {
        continue;
      }
      if (writer) {
        writer->write(std::move(store->write));
      } else {
        carry_inline(review, carrier, review::Effects{std::move(effect)});
      }
    }
  };
  std::string text;
  std::size_t landed = 0;
  for (auto _ : state) {
    text.clear();
    for (std::size_t i = 0; i < typed_count; ++i) {
      text.push_back(static_cast<char>('a' + i % 26));
      carry(review::apply_to_review(review, review::ReviewChange::DraftEdited{text}));
      if (writer) {
        std::vector<progress::StoreAnswer> came;
        {
          const std::lock_guard lock(mutex);
          came.swap(answers);
        }
        for (progress::StoreAnswer& answer : came) {
          ++landed;
          carry(review::merge_store_answer(review, std::move(answer)));
        }
      }
    }
    // The writer may lag the typing by a few writes, never by the whole text.
    state.PauseTiming();
    if (writer) {
      writer->settle();
    }
    state.ResumeTiming();
  }
  if (writer) {
    state.counters["answers_taken_while_typing"] =
        benchmark::Counter(static_cast<double>(landed), benchmark::Counter::kAvgIterations);
  }
  per_item(state, typed_count);
}

void BM_typing_a_draft_writes_on_the_typing_thread(benchmark::State& state) {
  type_draft(state, Writes::Inline);
}
BENCHMARK(BM_typing_a_draft_writes_on_the_typing_thread)->Unit(benchmark::kMillisecond);

void BM_typing_a_draft_writes_on_the_writer(benchmark::State& state) {
  type_draft(state, Writes::Writer);
}
BENCHMARK(BM_typing_a_draft_writes_on_the_writer)->Unit(benchmark::kMillisecond);

void BM_typing_a_draft_baseline_no_store(benchmark::State& state) {
  type_draft(state, Writes::NoStore);
}
BENCHMARK(BM_typing_a_draft_baseline_no_store)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
