/*
 * Tests StoreWriter, which queues writes to the progress store, carries them out on another thread
 * and hands an answer for each finished write to a callback. The stores here record, hold back or
 * fail the writes, so that a test can fix what is queued at a given moment. The usual course is to
 * occupy the writer with a marks write, queue more behind it, let the store go and call settle,
 * after which the recorded order or the answers can be compared. The last test gives it an
 * executor without threads, so writes run in the caller.
 */
#include "window/runtime/store_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "support/temp_dir.hpp"
#include "threads/executor.hpp"

namespace drevik::window {
namespace {

using progress::StoreWrite;
namespace write = progress::write;

// A store that holds nothing to read.
class EmptyStore : public model::ProgressStore {
 public:
  Result<std::unordered_set<std::string>> read_mark_keys() override { return {}; }
  Result<model::StoredNotes> read_notes() override { return model::StoredNotes{}; }
  Result<model::StoredNotes> read_scope_notes(std::string_view) override {
    return model::StoredNotes{};
  }
};

// A store that writes down each write it carries out, and holds the first one until let go, so
// that the writes asked meanwhile wait in the queue.
class HeldStore final : public EmptyStore {
 public:
  // The wait gives up the mutex, so other threads can still call let_go or carried while this
  // write is held. Once go_ is set it stays set, and later marks writes pass straight through.
  Result<void> set_marks(std::span<const model::MarkChange>, std::string_view) override {
    std::unique_lock lock(mutex_);
    carried_.emplace_back("marks");
    started_ = true;
    started_cv_.notify_all();
    go_cv_.wait(lock, [&] { return go_; });
    return {};
  }
  Result<void> touch_marks(std::span<const std::string>) override { return {}; }
  Result<void> save_scope_notes(std::string_view scope, std::string_view,
                                std::span<const model::NoteRow>) override {
    const std::lock_guard lock(mutex_);
    carried_.push_back("remarks " + std::string(scope));
    return {};
  }
  Result<void> save_draft(const model::DraftRow& row, std::string_view) override {
    const std::lock_guard lock(mutex_);
    carried_.push_back(row.kind + " " + row.body);
    return {};
  }
  // The expected text is recorded too, so a test can see that this call was chosen over save_draft
  // and which earlier text the writer passed on.
  Result<std::optional<std::string>> save_draft_over(const model::DraftRow& row, std::string_view,
                                                     std::string_view expected) override {
    const std::lock_guard lock(mutex_);
    carried_.push_back(row.kind + " " + row.body + " over " + std::string(expected));
    return std::optional<std::string>();
  }
  Result<void> clear_drafts(std::span<const std::string>) override {
    const std::lock_guard lock(mutex_);
    carried_.emplace_back("clear");
    return {};
  }

  // Waiting on the flag rather than on the notification alone means a write that started before
  // this call is not missed.
  void wait_started() {
    std::unique_lock lock(mutex_);
    started_cv_.wait(lock, [&] { return started_; });
  }
  void let_go() {
    const std::lock_guard lock(mutex_);
    go_ = true;
    go_cv_.notify_all();
  }
  std::vector<std::string> carried() {
    const std::lock_guard lock(mutex_);
    return carried_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable started_cv_;
  std::condition_variable go_cv_;
  bool started_ = false;
  bool go_ = false;
  std::vector<std::string> carried_;
};

// With read left empty the write is a plain save; with a value, even an empty string, it names the
// text the store is expected to hold.
StoreWrite draft(std::string kind, std::string body, std::uint32_t line = 1,
                 std::optional<std::string> read = std::nullopt) {
  return write::Draft{{.scope = "s",
                       .kind = std::move(kind),
                       .start = line,
                       .finish = line,
                       .body = std::move(body)},
                      "repo",
                      std::move(read)};
}

// While a slow write is carried out, letters typed meanwhile leave one write of the newest text;
// a filed remark and a decision do not wait behind the draft writes; a draft's removal stays
// behind the remark it was filed as, and nothing passes a removal of kept texts.
TEST(StoreWriter, MergesDraftWritesAndPutsRemarksAndDecisionsAhead) {
  struct Case {
    const char* what;
    std::vector<StoreWrite> asked;
    std::vector<std::string> carried;
  };
  // In "typing", the later drafts of a kind replace the text of the queued one, which keeps its
  // place, so "new hel" still goes before "summary So". In "filing", the remark passes the drafts,
  // and the emptied "new" draft goes last instead of taking the early place of "h". In the kept
  // text case the second draft expects "S", which was never written, so the merged write takes
  // over the expectation "K". In the removal case "S" and "So" stay apart, because merging them
  // would move one across the clear.
  const std::vector<Case> cases{
      {"typing",
       {draft("new", "h"), draft("new", "he"), draft("summary", "S"), draft("new", "hel"),
        draft("summary", "So")},
       {"marks", "new hel", "summary So"}},
      {"filing",
       {draft("new", "h"), draft("new", "hi"), draft("summary", "S"),
        write::Scope{.key = "k", .repo = "repo"}, draft("new", "")},
       {"marks", "remarks k", "summary S", "new "}},
      {"a decision",
       {draft("summary", "S"), draft("new", "x", 2), draft("decision", "approve"),
        draft("summary", "So"), draft("decision", "comment")},
       {"marks", "decision comment", "new x", "summary So"}},
      // The newest text is checked against what the store held before the one it replaces.
      {"typing over a kept text",
       {draft("summary", "S", 1, "K"), draft("summary", "So", 1, "S")},
       {"marks", "summary So over K"}},
      {"a removal of kept texts",
       {draft("summary", "S"), write::ClearDrafts{{"s"}}, draft("summary", "So"),
        write::Scope{.key = "k", .repo = "repo"}},
       {"marks", "summary S", "clear", "remarks k", "summary So"}},
  };
  for (const Case& c : cases) {
    auto store = std::make_shared<HeldStore>();
    {
      StoreWriter writer(store, [](progress::StoreAnswer) {});
      writer.write(write::Marks{{{"m", model::MarkKind::File, true}}, "repo"});
      // Without this wait the writer might not have taken the marks yet, and how much of the list
      // is still queued together would depend on timing.
      store->wait_started();
      for (const StoreWrite& w : c.asked) {
        writer.write(w);
      }
      // The store has to be released before settle, which would otherwise wait forever for the
      // held marks write.
      store->let_go();
      writer.settle();
    }
    EXPECT_EQ(store->carried(), c.carried) << c.what;
  }
}

// Answers as they are handed on, and on which thread.
struct Answers {
  // Answers arrive on the writer's thread while the test may be counting, so both vectors are
  // guarded by this mutex.
  std::mutex mutex;
  std::vector<progress::StoreAnswer> got;
  std::vector<std::thread::id> on;

  // The returned function keeps a pointer to this object, so an Answers has to be declared before
  // the writer that uses it and outlive it.
  std::function<void(progress::StoreAnswer)> take() {
    return [this](progress::StoreAnswer answer) {
      const std::lock_guard lock(mutex);
      got.push_back(std::move(answer));
      on.push_back(std::this_thread::get_id());
    };
  }
  std::size_t count() {
    const std::lock_guard lock(mutex);
    return got.size();
  }
};

TEST(StoreWriter, SettleReturnsOnlyOnceTheWriteUnderWayIsDoneAndAnswered) {
  auto store = std::make_shared<HeldStore>();
  Answers answers;
  StoreWriter writer(store, answers.take());
  writer.write(write::Marks{{{"m", model::MarkKind::File, true}}, "repo"});
  store->wait_started();  // taken off the queue: nothing waits there, one write is under way
  // The count is taken on the same thread right after settle returns, so an answer handed on too
  // late would show as 0.
  auto settled = std::async(std::launch::async, [&] {
    writer.settle();
    return answers.count();
  });
  // This has to be a non-fatal check: leaving the test here would skip let_go, and the destructor
  // of a future from std::async blocks until its task ends.
  EXPECT_EQ(settled.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "settle returned while the write was under way";
  store->let_go();
  EXPECT_EQ(settled.get(), 1u) << "settle returned before the answer was handed on";
}

// Fails the marks, throws on a draft, writes the rest.
class FailingStore final : public EmptyStore {
 public:
  Result<void> set_marks(std::span<const model::MarkChange>, std::string_view) override {
    return std::unexpected(Error("the disk is full"));
  }
  Result<void> touch_marks(std::span<const std::string>) override { return {}; }
  Result<void> save_scope_notes(std::string_view, std::string_view,
                                std::span<const model::NoteRow>) override {
    return {};
  }
  Result<void> save_draft(const model::DraftRow& row, std::string_view) override {
    // A second kind of failure: the exception leaves through the store call instead of coming back
    // as an error in the result.
    if (row.body == "boom") throw std::runtime_error("the store fell over");
    return {};
  }
};

TEST(StoreWriter, AFailureIsAnsweredAThrowIsLoggedAndTheWritesAfterThemGoOn) {
  test::TempDir dir;
  // The log is opened before the writer exists, so that the message about the thrown write ends up
  // in this file.
  ASSERT_TRUE(log::open_log(dir.path() / "log"));
  Answers answers;
  {
    StoreWriter writer(std::make_shared<FailingStore>(), answers.take());
    writer.write(write::Marks{{{"m", model::MarkKind::File, true}}, "repo"});
    writer.write(draft("new", "boom"));
    // A different kind from the draft before it. A second "new" draft could replace "boom" in the
    // queue, and the throw would then not happen.
    writer.write(draft("summary", "kept"));
    writer.settle();
  }
  // The writer has been settled and destroyed by now, so the answers can be read without the
  // mutex.
  ASSERT_EQ(answers.got.size(), 2u) << "the thrown write has no answer, the next one has";
  const auto* marks = std::get_if<progress::written::Marks>(&answers.got[0]);
  ASSERT_NE(marks, nullptr);
  EXPECT_NE(marks->error.value_or("").find("the disk is full"), std::string::npos);
  const auto* kept = std::get_if<progress::written::Draft>(&answers.got[1]);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->row.body, "kept");
  EXPECT_FALSE(kept->error);
  std::ifstream file(dir.path() / "log");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("writing to the progress store panicked: the store fell over"),
            std::string::npos)
      << text.str();
}

TEST(StoreWriter, WithoutAThreadToBeHadTheWritesAreCarriedOutByTheCaller) {
  // A default-constructed std::thread runs nothing and is not joinable, which is how this executor
  // reports that no thread could be started.
  threads::Executor refusing(1, [](std::function<void()>) { return std::thread(); });
  auto store = std::make_shared<HeldStore>();
  // Released in advance, because the marks write will run on this very thread and nobody else
  // could let it go.
  store->let_go();
  Answers answers;
  StoreWriter writer(store, answers.take(), refusing);
  writer.write(draft("summary", "S"));
  writer.write(write::Marks{{{"m", model::MarkKind::File, true}}, "repo"});
  // Each write is finished before the next is asked, so nothing waits in a queue and the draft
  // stays ahead of the marks.
  EXPECT_EQ(store->carried(), (std::vector<std::string>{"summary S", "marks"}))
      << "carried out before write returned";
  ASSERT_EQ(answers.count(), 2u);
  // The callback also runs on the calling thread, so a caller must not hold a lock that the
  // callback takes.
  EXPECT_EQ(answers.on[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace drevik::window
