#pragma once

// A progress store for review tests: the real store of a file, with one chosen write made to fail
// as a full disk would, and every write the review asks for kept as a line.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "model/progress_store.hpp"

namespace drevik::test {

class FailingStore final : public model::ProgressStore {
 public:
  explicit FailingStore(std::shared_ptr<model::ProgressStore> real) : real_(std::move(real)) {}

  /// Makes the next write but `skip` fail.
  void fail_write(std::size_t skip = 0) { failing_ = writes_.size() + skip; }

  /// "marks" or "scope {key}" per write asked for, failed ones included.
  [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }

  [[nodiscard]] std::size_t scope_writes() const {
    std::size_t n = 0;
    for (const auto& w : writes_) {
      n += w.starts_with("scope ") ? 1U : 0U;
    }
    return n;
  }

  Result<std::unordered_set<std::string>> read_mark_keys() override {
    return real_->read_mark_keys();
  }
  Result<model::StoredNotes> read_notes() override { return real_->read_notes(); }
  Result<model::StoredNotes> read_scope_notes(std::string_view scope) override {
    return real_->read_scope_notes(scope);
  }
  Result<void> set_marks(std::span<const model::MarkChange> changes,
                         std::string_view repo) override {
    if (failed("marks")) {
      return fail("database or disk is full");
    }
    return real_->set_marks(changes, repo);
  }
  Result<void> touch_marks(std::span<const std::string> keys) override {
    return real_->touch_marks(keys);
  }
  Result<void> save_scope_notes(std::string_view scope, std::string_view repo,
                                std::span<const model::NoteRow> rows) override {
    if (failed(fmt::format("scope {}", scope))) {
      return fail("database or disk is full");
    }
    return real_->save_scope_notes(scope, repo, rows);
  }

 private:
  bool failed(std::string write) {
    writes_.push_back(std::move(write));
    return failing_ && *failing_ + 1 == writes_.size();
  }

  std::shared_ptr<model::ProgressStore> real_;
  std::vector<std::string> writes_;
  std::optional<std::size_t> failing_;
};

}  // namespace drevik::test
