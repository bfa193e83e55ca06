// Spell checking through the whole program: the scripted window's start record, the hook
// documents and `hooks check`, with the machine's enchant, with it hidden, and with a stand-in
// reached beside XDG_DATA_DIRS.
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process.hpp"
#include "support/enchant.hpp"
#include "support/git_repo.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace drevik::test {
namespace {

using Json = nlohmann::ordered_json;
using Env = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// Both programs come from the build tree: the tests here that need a window's record use the
// scripted one, and the hooks check test uses the real one.
const std::string scripted_program = test::binary_dir() + "/drevik-scripted";
const std::string drevik_program = test::binary_dir() + "/app/drevik";

// The expected reason when no library is found. It is compared whole, in the speller status and
// inside the log line, so a change to the program's wording or to its list of library names must
// be repeated here.
const std::string not_found =
    "no enchant on this machine, under any of libenchant-2.so.2, libenchant-2.so, libenchant.so.1, "
    "libenchant.so, on the loader's path or beside any of XDG_DATA_DIRS";

// Runs a whole program against a repository, configuration, hook folder, record and log that all
// lie in one temporary folder. A test calls configure() first, then submit() or run(), and then
// reads what the run left behind through record(), hook_document() and spell_log().
class SpellingPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto repo = dir_.path() / "repo";
    std::filesystem::create_directories(repo);
    // The branch is named outright because the review in submit() has the revset "main", whatever
    // default branch the machine's git is set to.
    git({"init", "-q", "-b", "main"});
    dir_.write("repo/a.txt", "a\n");
    git({"add", "-A"});
    // The identity is passed on the command line, so the commit does not depend on the machine's
    // git configuration.
    git({"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "-m", "one"});
  }

  void git(std::vector<std::string> args) { test::git(dir_.path() / "repo", std::move(args)); }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  // The user's configuration: the tags, and a hook that keeps each event's document.
  void configure(const Json& tags) {
    // Documents of an earlier configuration are removed, so a test that runs the program several
    // times cannot take an old document for a new one.
    std::filesystem::remove_all(dir_.path() / "hooks");
    std::filesystem::create_directories(dir_.path() / "hooks");
    // After the script, sh takes "x" as $0, the hooks folder as $1 and the event as $2. For
    // "submitted" the document on standard input thus lands in hooks/submitted.json, where
    // hook_document() looks for it.
    const Json command = {"sh", "-c", "cat > \"$1/$2.json\"", "x", path("hooks"), "{event}"};
    // A JSON array of strings is also a valid TOML array, so dump() serves for both values. The
    // spell_check line must stay above the [hooks.record] header, or TOML would read it as a key
    // of that table.
    dir_.write("config/drevik/config.toml",
               "spell_check = " + tags.dump() +
                   "\n[hooks.record]\nkind = \"command\"\non = [\"opened\", \"submitted\"]\n"
                   "command = " +
                   command.dump() + "\n");
  }

  Json hook_document(const std::string& event) const {
    return Json::parse(read_file(dir_.path() / "hooks" / (event + ".json")));
  }

  process::Outcome run(const std::string& program, std::vector<std::string> args, Env extra = {}) {
    // The home and XDG folders point into the temporary folder, which keeps the user's own
    // settings out of the test. With fatal-criticals a GLib critical aborts the process, so it
    // shows as a failed exit code.
    Env env = {
        {"HOME", dir_.path().string()},
        {"XDG_CONFIG_HOME", path("config")},
        {"XDG_STATE_HOME", path("state")},
        {"XDG_CACHE_HOME", path("cache")},
        {"DREVIK_WINDOW_SCRIPT", path("script.json")},
        {"DREVIK_WINDOW_RECORD", path("record.json")},
        {"G_DEBUG", "fatal-criticals"},
    };
    env.insert(env.end(), extra.begin(), extra.end());
    // The common options go between the program and the caller's arguments, so {"hooks", "check"}
    // ends the command line as a subcommand.
    args.insert(args.begin(), {program, "--repo", path("repo"), "--log", path("run.log")});
    auto outcome = process::run({.argv = std::move(args), .env = std::move(env), .timeout = 30s});
    EXPECT_TRUE(outcome) << outcome.error().one_line();
    return outcome ? *outcome : process::Outcome{};
  }

  // A submitted review through the scripted window; its summary and remark hold one unknown word.
  process::Outcome submit(Env extra = {}) {
    // The scripted window reads these keys with at(), which throws on an absent key, so location
    // and first_sent are written as null and not left out.
    const Json review = {{"decision", "comment"},
                         {"summary", "Looks right."},
                         {"vcs", "git"},
                         {"revset", "main"},
                         {"repo_root", path("repo")},
                         {"comments",
                          {{{"id", "c1"},
                            {"commits", Json::array()},
                            {"location", nullptr},
                            {"body", "Fine, but\nthe word frobnicate is not."},
                            {"first_sent", nullptr}}}}};
    dir_.write("script.json",
               Json{{"outcome", "submitted"}, {"review", review}, {"store", false}}.dump());
    return run(scripted_program, {}, std::move(extra));
  }

  // The window writes the record before it acts on the outcome and truncates the file each time,
  // so this gives the start record of the latest run.
  Json record() const { return Json::parse(read_file(dir_.path() / "record.json")); }

  // The spell check log lines, without their time fields.
  std::vector<std::string> spell_log() const {
    std::vector<std::string> lines;
    const std::string log = read_file(dir_.path() / "run.log");
    // A line such as "[  0.123s] spell check: x" yields "spell check: x". The dot does not match a
    // line break, so a capture ends with its line. The whole file is scanned, so the tests that
    // compare exact lines after several runs need each run to begin its log afresh.
    static const std::regex line(R"(\[ *\d+\.\d{3}s\] (spell check: .*))");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
      lines.push_back((*it)[1]);
    return lines;
  }

  TempDir dir_;
};

// Used where the machine's own dictionaries are listed, since others may be installed beside the
// one looked for. An empty list gives false.
bool has(const Json& list, const std::string& tag) {
  for (const auto& item : list) {
    if (item == tag) return true;
  }
  return false;
}

TEST_F(SpellingPath, TheMachinesEnglishDictionaryChecksTheReview) {
  ASSERT_EQ(real_en_us_missing(), "");
  // One tag has a dictionary and the other has none, so a single run shows both the checking and
  // the report of a missing tag.
  configure({"en_US", "xx_YY"});
  const auto outcome = submit();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.stderr_bytes, "");
  // Objects of ordered_json compare by key order too, so these keys must stand in the order in
  // which the program writes them.
  const Json expected_status = {{"checking", true},
                                {"asked", {"en_US", "xx_YY"}},
                                {"dictionaries", {"en_US"}},
                                {"missing", {"xx_YY"}},
                                {"reason", nullptr}};
  EXPECT_EQ(record()["speller"], expected_status);
  EXPECT_TRUE(has(record()["dictionaries"], "en_US")) << record()["dictionaries"];
  Json spell_check = hook_document("submitted")["spell_check"];
  // The word is on the second line of the remark, with lines counted from 1. "the word " takes
  // columns 0 to 8, so the word starts at 9, and its ten letters put the exclusive end at 19.
  EXPECT_EQ(spell_check["misspelled"],
            (Json{{{"in", "c1"}, {"line", 2}, {"start", 9}, {"end", 19}, {"word", "frobnicate"}}}));
  // What remains of the hook's object must equal the status in the window's record.
  spell_check.erase("misspelled");
  EXPECT_EQ(spell_check, expected_status);
  const auto lines = spell_log();
  ASSERT_EQ(lines.size(), 1u);
  // The rest of the line lists the machine's dictionaries, which vary, so just the beginning is
  // compared exactly.
  EXPECT_TRUE(lines[0].starts_with("spell check: no dictionary for xx_YY; this machine has "))
      << lines[0];
  EXPECT_NE(lines[0].find("en_US"), std::string::npos);

  // With no tag, the settings window is still offered the machine's dictionaries; an empty tag
  // alone reaches enchant never and prints nothing (criticals are fatal here).
  for (const Json& tags : {Json::array(), Json{""}}) {
    configure(tags);
    const auto again = submit();
    ASSERT_EQ(again.exit_code, 0) << tags;
    EXPECT_EQ(again.stderr_bytes, "") << tags;
    EXPECT_TRUE(has(record()["dictionaries"], "en_US")) << tags;
    // The remark still holds the unknown word, but with no dictionary to check against the list
    // stays an empty array.
    EXPECT_EQ(hook_document("submitted")["spell_check"]["misspelled"], Json::array()) << tags;
  }
}

TEST_F(SpellingPath, HiddenEnchantOrAStandInBesideTheDataFolders) {
  TempDir shadow_dir;
  // The loader searches LD_LIBRARY_PATH ahead of the system's library folders, so the shadow
  // folder comes before a real enchant.
  const std::string shadow = enchant_shadow(shadow_dir).string();
  const auto share = [](const char* kind) { return (fake_enchant_root(kind) / "share").string(); };
  // Each case gives the added environment and the tags, then the expected speller status, offered
  // dictionaries and log lines. A library lacking one function counts as none at all, with the
  // asked tags all missing. The last case puts a folder that leads nowhere first, so the search
  // has to go on to the next entry.
  const struct {
    const char* what;
    Env env;
    Json tags;
    Json status;
    Json dictionaries;
    std::vector<std::string> log;
  } cases[] = {
      {"no enchant at all",
       {{"LD_LIBRARY_PATH", shadow}, {"XDG_DATA_DIRS", ""}},
       {"en_US", "de_DE"},
       {{"checking", false},
        {"asked", {"en_US", "de_DE"}},
        {"dictionaries", Json::array()},
        {"missing", {"en_US", "de_DE"}},
        {"reason", not_found}},
       Json::array(),
       {"spell check: " + not_found + ", so nothing is checked"}},
      {"a stand-in lacking a function",
       {{"LD_LIBRARY_PATH", shadow}, {"XDG_DATA_DIRS", share("no_suggest")}},
       {"en_US"},
       {{"checking", false},
        {"asked", {"en_US"}},
        {"dictionaries", Json::array()},
        {"missing", {"en_US"}},
        {"reason", "libenchant-2.so.2 carries no enchant_dict_suggest"}},
       Json::array(),
       {"spell check: libenchant-2.so.2 carries no enchant_dict_suggest, so nothing is checked"}},
      {"the scripted stand-in",
       {{"LD_LIBRARY_PATH", shadow}, {"XDG_DATA_DIRS", "/nowhere/share:" + share("scripted")}},
       {"en_US"},
       {{"checking", true},
        {"asked", {"en_US"}},
        {"dictionaries", {"en_US"}},
        {"missing", Json::array()},
        {"reason", nullptr}},
       {"de_DE", "en_US"},
       {}},
  };
  for (const auto& c : cases) {
    configure(c.tags);
    const auto outcome = submit(c.env);
    ASSERT_EQ(outcome.exit_code, 0) << c.what << ": " << outcome.stderr_bytes;
    EXPECT_EQ(outcome.stderr_bytes, "") << c.what;
    EXPECT_EQ(record()["speller"], c.status) << c.what;
    EXPECT_EQ(record()["dictionaries"], c.dictionaries) << c.what;
    EXPECT_EQ(spell_log(), c.log) << c.what;
  }
}

// Freeing the dictionaries takes long with real ones: the run ends once the "submitted" hooks
// are done and leaves them to the exit.
TEST_F(SpellingPath, TheRunEndsWithoutFreeingItsDictionaries) {
  TempDir shadow_dir;
  const FakeEnchantLog calls;
  configure({"en_US"});
  const auto outcome =
      submit({{"LD_LIBRARY_PATH", enchant_shadow(shadow_dir).string()},
              {"XDG_DATA_DIRS", (fake_enchant_root("scripted") / "share").string()},
              {"DREVIK_FAKE_ENCHANT_LOG", calls.path().string()}});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes;
  EXPECT_EQ(hook_document("submitted")["spell_check"]["checking"], true);
  const std::string log = read_file(calls.path());
  EXPECT_NE(log.find("request en_US\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("free_dict en_US\n"), std::string::npos) << log;
}

TEST_F(SpellingPath, HooksCheckNamesTheUnknownWordOfItsMadeUpReview) {
  ASSERT_EQ(real_en_us_missing(), "");
  configure({"en_US"});
  const auto outcome = run(drevik_program, {"hooks", "check"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stdout_bytes << outcome.stderr_bytes;
  // The hook is listed for "opened" and "submitted", yet the check run fills {event} with "check",
  // hence the file name.
  const Json document = hook_document("check");
  // The ten letters of the word span columns 92 to 102, the end being exclusive.
  EXPECT_EQ(
      document["spell_check"]["misspelled"],
      (Json{{{"in", "c1"}, {"line", 1}, {"start", 92}, {"end", 102}, {"word", "frobnicate"}}}));
  EXPECT_EQ(document["spell_check"]["checking"], true);
}

}  // namespace
}  // namespace drevik::test
