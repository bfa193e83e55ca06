#include "window/runtime/store_writer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace drevik::window {
namespace {

using progress::StoreWrite;
namespace write = progress::write;

// A store that writes down each write it carries out, and holds the first one until let go, so
// that the writes asked meanwhile wait in the queue.
class HeldStore final : public model::ProgressStore {
 public:
  Result<std::unordered_set<std::string>> read_mark_keys() override { return {}; }
  Result<model::StoredNotes> read_notes() override { return model::StoredNotes{}; }
  Result<model::StoredNotes> read_scope_notes(std::string_view) override {
    return model::StoredNotes{};
  }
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
  Result<void> clear_drafts(std::span<const std::string>) override {
    const std::lock_guard lock(mutex_);
    carried_.emplace_back("clear");
    return {};
  }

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

StoreWrite draft(std::string kind, std::string body, std::uint32_t line = 1) {
  return write::Draft{{.scope = "s",
                       .kind = std::move(kind),
                       .start = line,
                       .finish = line,
                       .body = std::move(body)},
                      "repo"};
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
      store->wait_started();
      for (const StoreWrite& w : c.asked) {
        writer.write(w);
      }
      store->let_go();
      writer.settle();
    }
    EXPECT_EQ(store->carried(), c.carried) << c.what;
  }
}

}  // namespace
}  // namespace drevik::window
