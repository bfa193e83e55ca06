/*
 * Puts the window's queries to a session on a real git repository and checks the answers. The
 * earlier tests call run_query or keying_job directly and get the answer on their own thread; the
 * last ones go through start_job, where a spawner runs the job and an inbox hands the message over
 * while Qt processes events. Tests replace the session's backend, side memory or cache before they
 * ask, since the answer depends on what the session holds at that moment. Failures come back as
 * values, either a text in place of the result or complete set to false.
 */
#include "window/runtime/jobs.hpp"
#include "queries/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QObject>

#include "config/reader.hpp"
#include "diff/line_diff.hpp"
#include "keys/keys.hpp"
#include "review/cursors.hpp"
#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"
#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

using model::ChangeStatus;
using model::FileChange;
using review::Query;
using review::QueryResult;

// The line diff, except that it throws for two paths: a text and a bare value.
class ThrowingEngine final : public diff::DiffEngine {
 public:
  std::string engine_label() const override { return "throwing line diff"; }
  diff::EngineResult engine_diff(std::string_view path, std::string_view old_text,
                                 std::string_view new_text) const override {
    if (path == "b.txt") {
      throw std::runtime_error("boom");
    }
    // An int is not a std::exception, so there is no what() to quote: the answer for p.txt ends in
    // "no message" where the one for b.txt ends in "boom".
    if (path == "p.txt") {
      throw 42;
    }
    return diff::diff_lines(old_text, new_text);
  }
};

// The statuses are those of the second commit against its parent: a.txt, b.txt and p.txt exist
// after the first commit, c.txt does not.
const FileChange a_txt{.path = "a.txt", .status = ChangeStatus::Modified};
const FileChange b_txt{.path = "b.txt", .status = ChangeStatus::Modified};
const FileChange c_txt{.path = "c.txt", .status = ChangeStatus::Added};
const FileChange p_txt{.path = "p.txt", .status = ChangeStatus::Modified};

// A git repository whose branch "work" holds two commits over master, read by a session whose
// engine throws for b.txt and p.txt.
class JobsTest : public ::testing::Test {
 protected:
  // Leaves master with one commit and work with two more, so that master..HEAD holds exactly two.
  // A fatal failure in here makes gtest skip the test's body, so no test goes on with a null
  // session_.
  void SetUp() override {
    const auto& root = dir_.path();
    test::git(root, {"init", "-q", "-b", "master"});
    dir_.write("base.txt", "base\n");
    commit("base");
    test::git(root, {"checkout", "-q", "-b", "work"});
    dir_.write("a.txt", "alpha line\n");
    dir_.write("b.txt", "bravo line\n");
    dir_.write("p.txt", "papa line\n");
    first_ = commit("first");
    dir_.write("a.txt", "alpha line\nanother line\n");
    dir_.write("b.txt", "bravo line\nmore lines\n");
    dir_.write("p.txt", "papa line\nmore lines\n");
    dir_.write("c.txt", "charlie line\n");
    second_ = commit("second");

    const toml::table table = toml::parse(config::builtin_config_text());
    const auto config = config::read_config(table);
    ASSERT_TRUE(config);
    auto opened = session::open_diff_session(root, "git", *config, "Nord");
    ASSERT_TRUE(opened) << opened.error().one_line();
    // Without a cache no answer can come from an earlier rendering, so the throwing engine is
    // really reached. The test on kept keys opens a cache of its own.
    opened->cache = nullptr;
    opened->engine = std::make_unique<ThrowingEngine>();
    session_ = std::make_shared<session::DiffSession>(std::move(*opened));
  }

  // Stages everything in the directory, so whatever a test has written there by then becomes part
  // of the commit. Returns the full id.
  std::string commit(const std::string& subject) {
    test::git(dir_.path(), {"add", "-A"});
    test::git(dir_.path(), {"commit", "-q", "-m", subject});
    auto id = test::git(dir_.path(), {"rev-parse", "HEAD"});
    // Git ends the id with a newline. It has to go before the id is compared with one from the log
    // or extended to a revision such as "<id>^".
    id.pop_back();
    return id;
  }

  // Answers before it returns, with no thread or inbox of the window between. Callers take the
  // kind they expect with std::get, which throws if the answer is of another kind.
  QueryResult run(const Query& query) { return queries::run_query(session_, query); }

  test::TempDir dir_;
  // The two commits of work, older first. second_ is HEAD only until a test commits more.
  std::string first_;
  std::string second_;
  // Shared because a started job holds a handle of its own: a test can drop this one and watch
  // through a weak pointer whether the job lets go of the other.
  std::shared_ptr<session::DiffSession> session_;
};

// The answer names the revset it was resolved from, which is how the default becomes visible when
// the query gives none. A revset that git cannot resolve gives a text with a fixed opening instead
// of an empty log.
TEST_F(JobsTest, ResolvesTheDefaultRevsetOrTheOneAsked) {
  const auto by_default = std::get<QueryResult::ResolveRevset>(run(Query::ResolveRevset{}));
  ASSERT_TRUE(by_default.log) << by_default.log.error();
  EXPECT_EQ(by_default.log->revset, "master..HEAD");
  EXPECT_EQ(by_default.log->commits.size(), 2u);

  const auto asked =
      std::get<QueryResult::ResolveRevset>(run(Query::ResolveRevset{.revset = "HEAD~1..HEAD"}));
  ASSERT_TRUE(asked.log) << asked.log.error();
  EXPECT_EQ(asked.log->revset, "HEAD~1..HEAD");
  // HEAD~1..HEAD leaves out HEAD~1 itself, so just the second commit remains.
  ASSERT_EQ(asked.log->commits.size(), 1u);
  EXPECT_EQ(asked.log->commits[0].id, second_);

  const auto bad =
      std::get<QueryResult::ResolveRevset>(run(Query::ResolveRevset{.revset = "nonesuch..HEAD"}));
  ASSERT_FALSE(bad.log);
  EXPECT_TRUE(bad.log.error().starts_with("resolving the revset failed: ")) << bad.log.error();
}

// A run includes its first commit, so the old side is that commit's parent: from first_ to second_
// compares base with second_, and base.txt, the same in both, is not listed.
TEST_F(JobsTest, ListsAndRendersFromTheParentOfTheFirstCommit) {
  const auto listed = std::get<QueryResult::ListFiles>(
      run(Query::ListFiles{.from = first_, .to = second_, .span_generation = 7}));
  EXPECT_EQ(listed.span_generation, 7u);
  ASSERT_TRUE(listed.files) << listed.files.error();
  EXPECT_EQ(listed.files->size(), 4u) << "a, b and p added by the first commit, c by the second";

  // A run from the root commit has no parent to list from: it is listed from nothing.
  std::string base = test::git(dir_.path(), {"rev-parse", "master"});
  base.pop_back();
  const auto from_root = std::get<QueryResult::ListFiles>(
      run(Query::ListFiles{.from = base, .to = second_, .from_root = true}));
  ASSERT_TRUE(from_root.files) << from_root.files.error();
  // Five are the four files of the branch and base.txt, which the root commit itself added. With
  // nothing on the old side, a.txt counts as added too, although the second commit modified it.
  ASSERT_EQ(from_root.files->size(), 5u);
  EXPECT_TRUE(std::ranges::all_of(
      *from_root.files, [](const FileChange& file) { return file.status == ChangeStatus::Added; }));
  // The same run without the flag asks for the parent of a commit that has none, and the listing
  // fails instead of falling back to an empty old side.
  EXPECT_FALSE(std::get<QueryResult::ListFiles>(
                   run(Query::ListFiles{.from = base, .to = second_, .from_root = false}))
                   .files);

  // The generation comes back with a failure as well, so the receiver can tell which request it
  // belongs to.
  const auto failed = std::get<QueryResult::ListFiles>(
      run(Query::ListFiles{.from = "0123456789abcdef", .to = second_, .span_generation = 8}));
  EXPECT_EQ(failed.span_generation, 8u);
  ASSERT_FALSE(failed.files);
  EXPECT_TRUE(failed.files.error().starts_with("listing the files failed: "))
      << failed.files.error();

  // A run of one commit names it at both ends. Between first_ and second_ one line was appended to
  // a.txt, which makes a single hunk.
  const auto rendered = std::get<QueryResult::RenderDiff>(run(
      Query::RenderDiff{.from = second_, .to = second_, .change = a_txt, .file_generation = 3}));
  EXPECT_EQ(rendered.file_generation, 3u);
  ASSERT_TRUE(rendered.diff) << rendered.diff.error();
  EXPECT_EQ((*rendered.diff)->path, "a.txt");
  EXPECT_EQ((*rendered.diff)->hunks.size(), 1u);
}

TEST_F(JobsTest, ARenderingForAFileLeftBehindStopsAndStillAnswers) {
  const Query query =
      Query::RenderDiff{.from = second_, .to = second_, .change = a_txt, .file_generation = 3};
  // The atomic holds the generation of the file still waited for. At 3 it equals the query's and
  // the diff is rendered. At 4 the reader has moved on, so the job stops with an error, and that
  // answer still carries 3, the generation it was asked with.
  for (const std::uint64_t waited : {std::uint64_t{3}, std::uint64_t{4}}) {
    const std::atomic<std::uint64_t> file_waited = waited;
    const auto answer = std::get<QueryResult::RenderDiff>(
        queries::run_query(session_, query, queries::chain_answer_after, &file_waited));
    EXPECT_EQ(answer.file_generation, 3u);
    if (waited == 3) {
      ASSERT_TRUE(answer.diff) << answer.diff.error();
      EXPECT_EQ((*answer.diff)->hunks.size(), 1u);
    } else {
      ASSERT_FALSE(answer.diff);
      EXPECT_EQ(answer.diff.error(),
                "rendering the diff failed: stopped: nobody waits for the diff any more");
    }
  }
}

// Both kinds of throw have to end inside the query: on a job's own thread an exception that
// escaped would terminate the program.
TEST_F(JobsTest, AThrowBecomesTheFailureText) {
  const struct {
    FileChange change;
    std::string text;
  } cases[] = {{b_txt, "rendering the diff panicked: boom"},
               {p_txt, "rendering the diff panicked: no message"}};
  for (const auto& c : cases) {
    const auto rendered = std::get<QueryResult::RenderDiff>(
        run(Query::RenderDiff{.from = second_, .to = second_, .change = c.change}));
    ASSERT_FALSE(rendered.diff) << c.change.path;
    EXPECT_EQ(rendered.diff.error(), c.text);
  }
  // A RenderNext that throws gives the default answer, with no failure text in it.
  EXPECT_EQ(run(Query::RenderNext{.from = second_, .to = second_, .change = p_txt}),
            QueryResult(QueryResult::RenderNext{}));
}

TEST_F(JobsTest, KeyingAndDrawingLeaveOutTheFilesThatFail) {
  // A known line of b.txt makes keying render it, and its rendering throws.
  auto known = std::make_shared<progress::KeySet>();
  known->insert(keys::line_key(keys::Side::New, "bravo line"));
  const auto keyed = std::get<QueryResult::KeyCommit>(run(Query::KeyCommit{
      .commit_id = second_, .files = {a_txt, b_txt, c_txt}, .known = known, .index = 4}));
  EXPECT_EQ(keyed.index, 4u);
  // b.txt threw, so the answer is marked incomplete, yet a.txt and c.txt on either side of it are
  // kept in the order asked.
  EXPECT_FALSE(keyed.complete);
  ASSERT_EQ(keyed.files.size(), 2u);
  EXPECT_EQ(keyed.files[0].change, a_txt);
  EXPECT_EQ(keyed.files[1].change, c_txt);
  EXPECT_FALSE(keyed.files[0].keying.file_key.empty());

  // Without a file that throws the answer is complete. known may be null when there are no known
  // lines to look for.
  const auto all = std::get<QueryResult::KeyCommit>(run(Query::KeyCommit{
      .commit_id = second_, .files = {a_txt, c_txt}, .known = nullptr, .index = 1}));
  EXPECT_TRUE(all.complete);

  const auto span = std::get<QueryResult::KeySpan>(run(Query::KeySpan{.from = second_,
                                                                      .to = second_,
                                                                      .files = {b_txt, a_txt},
                                                                      .known = known,
                                                                      .first = 0,
                                                                      .last = 1}));
  // One file of the two is left while last still reads 1, so a receiver cannot work out the number
  // of files from the range.
  EXPECT_EQ(span.files.size(), 1u);
  EXPECT_EQ(span.last, 1u);

  const auto drawn = std::get<QueryResult::DrawFiles>(run(Query::DrawFiles{
      .from = second_, .to = second_, .files = {b_txt, a_txt, p_txt}, .first = 1, .last = 1}));
  // Of the three files only a.txt comes back, since the engine throws for the other two.
  ASSERT_EQ(drawn.files.size(), 1u);
  EXPECT_EQ(drawn.files[0].path, "a.txt");
  EXPECT_EQ(drawn.files[0].hunks.size(), 1u);
}

TEST_F(JobsTest, KeyingManyFilesAtOnceAnswersThemInTheOrderAsked) {
  std::vector<FileChange> changes;
  // Each file holds its own number, so a keying that landed at another file's place would differ
  // from the one expected there.
  for (int i = 0; i < 24; ++i) {
    const std::string name = "many/" + std::to_string(i) + ".txt";
    dir_.write(name, "line number " + std::to_string(i) + " of a file\n");
    changes.push_back({.path = name, .status = ChangeStatus::Added});
  }
  changes.push_back(b_txt);  // renders for its known line, and throws
  changes.push_back(a_txt);
  const std::string third = commit("third");
  auto known = std::make_shared<progress::KeySet>();
  known->insert(keys::line_key(keys::Side::New, "bravo line"));

  for (const queries::KeyingFor keying_for :
       {queries::KeyingFor::PickedRun, queries::KeyingFor::Chain}) {
    const queries::Keying keyed =
        queries::keying_job(*session_, third + "^", third, changes, known, keying_for);
    EXPECT_FALSE(keyed.complete);
    // 24 new files, b.txt and a.txt make 26 changes. b.txt fails, so 25 are answered.
    ASSERT_EQ(keyed.files.size(), changes.size() - 1);
    for (std::size_t i = 0; i < keyed.files.size(); ++i) {
      // b.txt sits at index 24 of the changes and is missing from the answer. Places 0 to 23 match
      // one to one, and the answer's place 24 is the change at 25, a.txt.
      const FileChange& change = changes[i < 24 ? i : i + 1];
      EXPECT_EQ(keyed.files[i].change, change);
      // The reference is the same file keyed by itself with no line known, so neither the files
      // around it nor the known line of b.txt may alter its keys.
      const auto alone = session::key_file(*session_, third + "^", third, change,
                                           [](std::string_view) { return false; });
      ASSERT_TRUE(alone);
      EXPECT_EQ(keyed.files[i].keying, *alone) << change.path;
    }
  }
}

// A chain over six commits on a session whose show notes each side it is asked for and fails for
// bad.txt: the answers come in the chain's order, each as keying its commit alone gives it, and
// no side is shown twice, however far ahead the chain fetched or wherever it stopped.
TEST_F(JobsTest, AChainFetchingAheadAnswersInItsOrderAsEachCommitAloneWouldAndShowsEachSideOnce) {
  for (int i = 0; i < 6; ++i) {
    dir_.write("a.txt", "alpha line " + std::to_string(i) + "\n");
    dir_.write("n" + std::to_string(i) + ".txt", "a new file number " + std::to_string(i) + "\n");
    if (i == 3) {
      dir_.write("bad.txt", "shown by no show\n");
    }
    commit("more " + std::to_string(i));
  }
  const auto asked = dir_.path() / "asked.txt";  // written after the last commit
  auto profiles = test::builtin_profiles();
  // After sh -c and the script, the next argument is $0 and the one after it $1: here the path of
  // the log and the side, as in "<id>:a.txt". The side is noted before the case can exit, so a
  // show that fails is counted too. Appending keeps the lines of shows that run side by side.
  profiles.at("git").show.command = {
      "/bin/sh", "-c",
      "printf '%s\\n' \"$1\" >> \"$0\"; case \"$1\" in *bad.txt) exit 1;; esac; "
      "exec git show --end-of-options \"$1\"",
      asked.string(), "{rev}:{path}"};
  const auto logged = std::get<QueryResult::ResolveRevset>(run(Query::ResolveRevset{}));
  ASSERT_TRUE(logged.log);
  const std::vector<model::Commit>& commits = logged.log->commits;
  ASSERT_EQ(commits.size(), 8u);

  // What keying each commit alone gives, without a memory of sides and with git's own show.
  session_->sides = nullptr;
  // This has to come before the loop below replaces the backend. Here bad.txt can still be shown,
  // so it is among these files and is taken out again for the comparison.
  std::vector<queries::Keying> alone;
  for (const auto& commit : commits) {
    alone.push_back(
        queries::keying_job(*session_, commit.id + "^", commit.id, commit.files, nullptr));
  }

  // The first round breaks off after three of the eight commits, when sides of later ones may
  // already have been fetched; the second goes through to the end.
  for (const std::size_t stop : {std::size_t{3}, commits.size()}) {
    // Each round starts with an empty log, a new backend and a new memory of sides. Sides
    // remembered from the first round would not be shown in the second, and its count at the end
    // would fall short.
    std::filesystem::remove(asked);
    auto backend = vcs::open_vcs_backend(profiles, dir_.path(), std::nullopt);
    ASSERT_TRUE(backend);
    session_->backend = std::move(*backend);
    session_->sides = std::make_shared<session::SideMemory>();
    // The window reads the log first: its commits' parents are known.
    ASSERT_TRUE(std::get<QueryResult::ResolveRevset>(run(Query::ResolveRevset{})).log);
    for (std::size_t i = 0; i < stop; ++i) {
      const auto keyed = std::get<QueryResult::KeyCommit>(
          run(Query::KeyCommit{.commit_id = commits[i].id,
                               .files = commits[i].files,
                               .known = nullptr,
                               .index = i,
                               .ahead = review::chain_ahead(commits, i, 0)}));
      EXPECT_EQ(keyed.index, i);
      // The fixture's two commits come first, so the one made at i == 3 in the loop above, which
      // added bad.txt, stands at 2 + 3 = 5.
      EXPECT_EQ(keyed.complete, i != 5) << "only the commit that added bad.txt fails, " << i;
      // bad.txt is left out; the rest is what git's own show gives.
      std::vector<review::KeyedFile> expected = alone[i].files;
      std::erase_if(expected,
                    [](const review::KeyedFile& f) { return f.change.path == "bad.txt"; });
      EXPECT_EQ(keyed.files, expected) << i;
    }
    // A chain that stopped (the window closed) leaves its workers to end on their own.
    session_->sides->wait_ahead_done();
    // The log is read only once the workers are done, as a show still running could add a line
    // after the count.
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(asked));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    // A side shown twice leaves two equal lines, which the set folds into one, and the sizes then
    // differ.
    const std::set<std::string> once(lines.begin(), lines.end());
    EXPECT_EQ(once.size(), lines.size()) << "stopped after " << stop;
    // Only a full chain has a known total. After a stop, the number of sides fetched ahead depends
    // on how far the workers came.
    if (stop == commits.size()) {
      // A commit's old side is its first parent's side: the new side of the commit before it,
      // where that commit changed the same file, is not shown again.
      std::set<std::string> sides;
      for (const auto& commit : commits) {
        for (const auto& side :
             session::side_names(commit.parents.front(), commit.id, commit.files)) {
          sides.insert(side.revision + ":" + side.path);
        }
      }
      // The side of bad.txt is in both counts, since the script notes it before it fails.
      EXPECT_EQ(lines.size(), sides.size());
    }
  }
}

// A first run's chain keys on past its commit into those it named until its time to answer has
// passed, and brings them in one answer, each as keying it alone gives; with no time, one commit.
TEST_F(JobsTest, AChainReadingSidesAnswersTheCommitsItReachedInItsTime) {
  for (int i = 0; i < 3; ++i) {
    dir_.write("a.txt", "alpha line " + std::to_string(i) + "\n");
    dir_.write("n" + std::to_string(i) + ".txt", "a new file number " + std::to_string(i) + "\n");
    commit("more " + std::to_string(i));
  }
  const auto logged = std::get<QueryResult::ResolveRevset>(run(Query::ResolveRevset{}));
  ASSERT_TRUE(logged.log);
  const std::vector<model::Commit>& commits = logged.log->commits;
  // Two commits from the fixture and three from the loop.
  ASSERT_EQ(commits.size(), 5u);
  session_->sides = nullptr;
  std::vector<queries::Keying> alone;
  for (const auto& commit : commits) {
    alone.push_back(
        queries::keying_job(*session_, commit.id + "^", commit.id, commit.files, nullptr));
  }

  // An hour does not run out, so the answer for commit 0 brings the other 4 along. Zero has passed
  // at once, so it brings commit 0 alone.
  const struct {
    std::chrono::milliseconds after;
    std::size_t later;
  } cases[] = {{std::chrono::hours(1), commits.size() - 1}, {std::chrono::milliseconds(0), 0}};
  for (const auto& c : cases) {
    // Each case starts with an empty memory, so the second does not profit from sides the first
    // has read.
    session_->sides = std::make_shared<session::SideMemory>();
    const auto keyed = std::get<QueryResult::KeyCommit>(
        queries::run_query(session_,
                           Query::KeyCommit{.commit_id = commits[0].id,
                                            .files = commits[0].files,
                                            .known = nullptr,
                                            .index = 0,
                                            .ahead = review::chain_ahead(commits, 0, 0)},
                           c.after));
    EXPECT_EQ(keyed.index, 0u);
    EXPECT_EQ(keyed.files, alone[0].files);
    ASSERT_EQ(keyed.later.size(), c.later) << c.after.count();
    for (std::size_t k = 0; k < keyed.later.size(); ++k) {
      // later leaves out the commit asked for, so its place k holds the chain's commit k + 1.
      EXPECT_EQ(keyed.later[k].index, k + 1);
      EXPECT_EQ(keyed.later[k].files, alone[k + 1].files) << k;
      EXPECT_TRUE(keyed.later[k].complete) << k;
    }
    // Workers may still be reading ahead when the answer is back. They are waited for before the
    // next case replaces the memory.
    session_->sides->wait_ahead_done();
  }
}

// A run after one that kept the keys: one answer brings every commit the chain named, each as
// the first run keyed it, reading no side.
TEST_F(JobsTest, AChainOverKeptKeysAnswersTheCommitsAheadAtOnce) {
  auto cache = cache::open_cache_db(dir_.path() / "diffs.db");
  ASSERT_TRUE(cache);
  session_->cache = *cache;
  const auto logged = std::get<QueryResult::ResolveRevset>(run(Query::ResolveRevset{}));
  ASSERT_TRUE(logged.log);
  const std::vector<model::Commit>& commits = logged.log->commits;
  ASSERT_EQ(commits.size(), 2u);
  // Asks for one commit of the chain with the ones after it named as ahead. It reads session_ at
  // each call, so the same lambda serves the first run and the next one.
  const auto ask = [&](std::size_t i, std::chrono::milliseconds answer_after) {
    return std::get<QueryResult::KeyCommit>(
        queries::run_query(session_,
                           Query::KeyCommit{.commit_id = commits[i].id,
                                            .files = commits[i].files,
                                            .known = nullptr,
                                            .index = i,
                                            .ahead = review::chain_ahead(commits, i, 0)},
                           answer_after));
  };
  // The first run keys them one by one, given no time to key on: nothing was kept, so no commit
  // comes early.
  std::vector<QueryResult::KeyCommit> first_run;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    first_run.push_back(ask(i, std::chrono::milliseconds(0)));
    EXPECT_TRUE(first_run.back().later.empty()) << i;
  }
  // The next run, whose show cannot start: a side it reads fails its file.
  auto profiles = test::builtin_profiles();
  profiles.at("git").show.command = {"/nonexistent/show-tool", "{rev}:{path}"};
  auto backend = vcs::open_vcs_backend(profiles, dir_.path(), std::nullopt);
  ASSERT_TRUE(backend);
  session_->backend = std::move(*backend);
  // The first run's memory of sides goes together with its backend, so the kept keys are all that
  // is left to answer from.
  session_->sides = std::make_shared<session::SideMemory>();
  const auto again = ask(0, std::chrono::milliseconds(0));
  EXPECT_TRUE(again.complete);
  EXPECT_EQ(again.files, first_run[0].files);
  // The time is zero again, and in the first run that brought no later commit. Commit 1 comes
  // along now because its keys were kept, so the limit does not hold back what needs no reading.
  ASSERT_EQ(again.later.size(), 1u);
  EXPECT_EQ(again.later[0].index, 1u);
  EXPECT_EQ(again.later[0].files, first_run[1].files);
  EXPECT_TRUE(again.later[0].complete);
}

// Each answer repeats what identifies its query, such as the generation, the index or the range,
// so the receiver can settle the request that is pending. Kinds with a place for an error carry a
// text; KeyCommit says it with complete = false and DrawFiles with an empty list.
TEST(Jobs, AJobThatCannotStartAnswersAsFailed) {
  const std::string no_thread = " failed: could not start a thread for it";
  EXPECT_EQ(queries::unstarted_answer(Query::ResolveRevset{}),
            QueryResult(QueryResult::ResolveRevset{
                .log = std::unexpected("resolving the revset" + no_thread)}));
  EXPECT_EQ(queries::unstarted_answer(Query::ListFiles{.span_generation = 2}),
            QueryResult(QueryResult::ListFiles{
                .span_generation = 2, .files = std::unexpected("listing the files" + no_thread)}));
  EXPECT_EQ(queries::unstarted_answer(Query::RenderDiff{.file_generation = 5}),
            QueryResult(QueryResult::RenderDiff{
                .file_generation = 5, .diff = std::unexpected("rendering the diff" + no_thread)}));
  EXPECT_EQ(queries::unstarted_answer(Query::KeyCommit{.index = 3}),
            QueryResult(QueryResult::KeyCommit{.index = 3, .files = {}, .complete = false}));
  EXPECT_EQ(queries::unstarted_answer(Query::DrawFiles{.first = 1, .last = 2}),
            QueryResult(QueryResult::DrawFiles{.first = 1, .last = 2, .files = {}}));
}

// A latch a held job waits on.
struct Latch {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  // open changes under the mutex, so a waiter cannot find it false and then miss the notification.
  // It stays true, and a wait that begins after the release returns at once.
  void release() {
    const std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
};

// Members are built in the order declared: the application before the QObject, and the vector
// before the inbox whose callback appends to it. The callback captures this, so a Receiver must
// stay where it was made.
struct Receiver {
  QApplication& app = test::qt_app();
  QObject target;
  std::vector<Message> received;
  std::shared_ptr<Inbox<Message>> inbox = std::make_shared<Inbox<Message>>(
      &target, [this](Message m) { received.push_back(std::move(m)); });

  // count is the total since the receiver was made, not the number of new messages, which is why
  // callers ask for 1, then 2, then 3. Messages are delivered only while this thread processes
  // events, so it keeps doing that and gives up with false after 20 seconds.
  bool wait_for(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < count && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return received.size() >= count;
  }
};

TEST_F(JobsTest, AnswersArriveOnTheWindowsThreadOnceOrNotAtAll) {
  Receiver r;
  // A real thread.
  start_job(executor_spawner(), session_, Query::ListFiles{.from = first_, .to = second_}, r.inbox);
  ASSERT_TRUE(r.wait_for(1));
  EXPECT_TRUE(
      std::get<QueryResult::ListFiles>(std::get<Message::QueryDone>(r.received[0]).result).files);

  // No thread: the failed answer at once.
  const Spawner refusing = [](threads::Priority, std::function<void()>) { return false; };
  // The spawner's false means the body will not run. The failed answer still travels through the
  // inbox, so events have to be processed before it shows up.
  start_job(refusing, session_, Query::KeyCommit{.index = 9}, r.inbox);
  ASSERT_TRUE(r.wait_for(2));
  EXPECT_EQ(std::get<Message::QueryDone>(r.received[1]).result,
            QueryResult(QueryResult::KeyCommit{.index = 9, .files = {}, .complete = false}));

  // A body dropped unrun: the receiver hears Nothing.
  const Spawner dropping = [](threads::Priority, std::function<void()> body) {
    body = nullptr;
    return true;
  };
  // This spawner reports success, so the job does not count as unstarted, and the answer comes
  // without the body having run.
  start_job(dropping, session_, Query::RenderNext{}, r.inbox);
  ASSERT_TRUE(r.wait_for(3));
  EXPECT_TRUE(std::holds_alternative<Message::Nothing>(r.received[2]));

  // A held job that ends after the inbox closed posts nothing and still lets go of the session.
  Latch latch;
  std::atomic<bool> ended{false};
  const Spawner holding = [&](threads::Priority, std::function<void()> body) {
    std::thread([&latch, &ended, body = std::move(body)] {
      latch.wait();
      body();
      ended = true;
    }).detach();
    return true;
  };
  start_job(holding, session_, Query::ResolveRevset{}, r.inbox);
  // The order matters: the job is stuck at the latch until the inbox is closed and the test's
  // handle is gone. Released earlier, it could still post its answer, and the weak pointer would
  // say nothing about the job's own handle.
  r.inbox->close();
  std::weak_ptr<session::DiffSession> weak = session_;
  session_.reset();
  latch.release();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ended && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(ended);
  // Gives a message posted despite the close its chance to arrive. The count must stay at 3, one
  // for each of the three jobs before.
  QCoreApplication::processEvents();
  EXPECT_EQ(r.received.size(), 3u);
  EXPECT_TRUE(weak.expired());
}

TEST_F(JobsTest, TheChainAndTheLookAheadGiveWayToTheWindowAndWhatAPersonWaitsForDoesNot) {
  Receiver r;
  // On Linux niceness belongs to a thread, and 0 asks for the calling one. The window's value is
  // measured, not assumed to be 0, because the tests may themselves run niced.
  const int window = ::getpriority(PRIO_PROCESS, 0);
  // Niceness ends at 19, so the sum is capped there. Tests started at 19 would get 19 for both
  // values, with no difference left to see, and the next line stops them.
  const int background = std::min(19, window + threads::ahead_niceness);
  ASSERT_GT(background, window) << "the tests run as nice as a job could be";
  struct Case {
    const char* what;
    Query query;
    int niceness;
  };
  const Case cases[] = {
      {"the keying chain",
       Query::KeyCommit{
           .commit_id = second_, .files = {a_txt}, .known = {}, .index = 0, .ahead = {}},
       background},
      {"the look-ahead rendering",
       Query::RenderNext{.from = first_, .to = second_, .change = a_txt}, background},
      {"the files of a run", Query::ListFiles{.from = first_, .to = second_}, window},
      {"the diff shown",
       Query::RenderDiff{.from = first_, .to = second_, .change = a_txt, .file_generation = 0},
       window},
      {"the keys of the picked run",
       Query::KeySpan{
           .from = first_, .to = second_, .files = {a_txt}, .known = {}, .first = 0, .last = 0},
       window},
  };
  // Counts over all cases, since wait_for compares with everything received so far.
  std::size_t answers = 0;
  for (const Case& c : cases) {
    // The job on the program's executor, its thread asked how nice it is once it has answered.
    std::promise<int> seen;
    std::future<int> niceness = seen.get_future();
    // Passes the priority on unchanged and wraps only the body, so the executor treats the job as
    // it would any other. The niceness has to be read inside the wrapper, on the thread that ran
    // the body.
    const Spawner asking = [&seen](threads::Priority priority, std::function<void()> body) {
      return executor_spawner()(priority, [&seen, body = std::move(body)] {
        body();
        seen.set_value(::getpriority(PRIO_PROCESS, 0));
      });
    };
    start_job(asking, session_, c.query, r.inbox);
    ASSERT_TRUE(r.wait_for(++answers)) << c.what;
    // The answer can arrive before the thread has read its niceness, as set_value comes after
    // body(). get() blocks until the value is there.
    EXPECT_EQ(niceness.get(), c.niceness) << c.what;
  }
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), window) << "the window's thread stays as it was";
}

}  // namespace
}  // namespace drevik::window
