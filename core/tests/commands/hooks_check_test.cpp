/*
 * Runs the hooks check command on a fresh git repository and compares its printed report with
 * exact expected text. A test writes the user's configuration, or a repository file, into
 * temporary folders first, then calls the fixture's check, which runs the command and replaces the
 * measured times so that the text can be compared. The report has a fixed order: the configuration
 * listing, the hooks, the document they get on standard input, then one result for each run. The
 * tests also cover how names choose hooks and what is printed when none can run.
 */
#include "commands/hooks_check.hpp"

#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"

namespace drevik::test {
namespace {

namespace fs = std::filesystem;

// The text is kept even when the command fails, so a test can check how far the report got before
// the error.
struct HooksReport {
  Result<void> result;
  /// The report with every elapsed time written as N.
  std::string text;
};

class HooksCheck : public ::testing::Test {
 protected:
  // Naming the branch keeps the setup independent of the machine's own init.defaultBranch setting.
  void SetUp() override {
    git(repo_.path(), {"init", "-q", "-b", "main"});
    root_ = repo_.path().string();
  }

  // Call this before check: the command finds the file through XDG_CONFIG_HOME while it runs.
  void user_config(const std::string& text) { config_home_.write("drevik/config.toml", text); }

  HooksReport check(std::vector<std::string> names = {}) {
    std::ostringstream out;
    auto result = commands::hooks_check_command(repo_.path(), nullptr, std::nullopt, names, out);
    // Two patterns are needed because a failure ends as "(12ms)" and a success as "ok in 12ms" at
    // the end of its line. Limits such as "up to 10s" match neither and stay as printed.
    static const std::regex elapsed(R"(\d+ms\))");
    static const std::regex ok_in(R"( in \d+ms\n)");
    std::string text = std::regex_replace(out.str(), elapsed, "Nms)");
    return {std::move(result), std::regex_replace(text, ok_in, " in Nms\n")};
  }

  TempDir repo_;
  TempDir config_home_;
  // Declared after config_home_ because its initializer uses that folder's path. Members are
  // destroyed in reverse order, so this goes before the folder it points to.
  ScopedEnv env_{{"XDG_CONFIG_HOME", config_home_.path().string()}};
  std::string root_;
};

// The head of the report when just the built-in text and the user's file apply, including the
// blank line that ends the section.
std::string listing(const std::string& user) {
  return "configuration, in the order it was applied:\n  <built-in> (defines commands)\n  " + user +
         " (defines commands)\n\n";
}

TEST_F(HooksCheck, TheWholeReport) {
  // With sh -c, the first argument after the script becomes $0. So "x y" is $0, {repo_root} is $1,
  // and "$@" starts at the root, which is why "x y" is missing from the args file. The hook named
  // fails sets neither events nor a timeout, so the report must show the defaults: submitted and
  // 10s.
  user_config(
      "spell_check = []\n"
      "[hooks.record]\nkind = \"command\"\non = [\"opened\"]\n"
      "command = [\"sh\", \"-c\", \"cat > \\\"$1\\\"/input.json; printf '%s|' \\\"$@\\\" > "
      "\\\"$1\\\"/args\","
      " \"x y\", \"{repo_root}\", \"{event}\", \"{vcs}\", \"{revset}\", \"{decision}\"]\n"
      "timeout = 3\n"
      "[hooks.fails]\nkind = \"command\"\ncommand = [\"sh\", \"-c\", \"exit 1\"]\n");
  const HooksReport report = check();
  // One hook exits with status 1, yet the command as a whole succeeds: a hook's failure is
  // reported, not returned.
  ASSERT_TRUE(report.result) << report.result.error().one_line();
  const std::string user = (config_home_.path() / "drevik/config.toml").string();
  // The root is pasted in without JSON escaping, so this text holds as long as the temporary path
  // has no quote, backslash or control character.
  const std::string document_lines =
      "  {\n"
      "    \"event\": \"check\",\n"
      "    \"vcs\": \"git\",\n"
      "    \"repo_root\": \"" +
      root_ +
      "\",\n"
      "    \"revset\": \"<check>\",\n"
      "    \"review\": {\n"
      "      \"decision\": \"comment\",\n"
      "      \"summary\": \"This is `drevik hooks check`. Nothing was reviewed; the remarks below "
      "are made up.\",\n"
      "      \"vcs\": \"git\",\n"
      "      \"revset\": \"<check>\",\n"
      "      \"commit_ids\": [\n"
      "        \"0000000000000000\"\n"
      "      ],\n"
      "      \"repo_root\": \"" +
      root_ +
      "\",\n"
      "      \"comments\": [\n"
      "        {\n"
      "          \"id\": \"c1\",\n"
      "          \"commits\": [\n"
      "            {\n"
      "              \"id\": \"0000000000000000\",\n"
      "              \"short_id\": \"00000000\",\n"
      "              \"subject\": \"A commit that does not exist\"\n"
      "            }\n"
      "          ],\n"
      "          \"location\": {\n"
      "            \"path\": \"src/lib.rs\",\n"
      "            \"lines\": {\n"
      "              \"side\": \"new\",\n"
      "              \"start\": 1,\n"
      "              \"end\": 2,\n"
      "              \"quoted\": \"fn main() {\\n    todo!()\"\n"
      "            }\n"
      "          },\n"
      "          \"body\": \"A remark on two lines, going out for the first time, with a word in "
      "it no dictionary knows: frobnicate.\",\n"
      "          \"first_sent\": null\n"
      "        },\n"
      "        {\n"
      "          \"id\": \"c2\",\n"
      "          \"commits\": [\n"
      "            {\n"
      "              \"id\": \"0000000000000000\",\n"
      "              \"short_id\": \"00000000\",\n"
      "              \"subject\": \"A commit that does not exist\"\n"
      "            }\n"
      "          ],\n"
      "          \"location\": null,\n"
      "          \"body\": \"A remark on the commit itself, sent once before.\",\n"
      "          \"first_sent\": \"2026-01-01T00:00:00Z\"\n"
      "        }\n"
      "      ]\n"
      "    },\n"
      "    \"spell_check\": {\n"
      "      \"checking\": false,\n"
      "      \"asked\": [],\n"
      "      \"dictionaries\": [],\n"
      "      \"missing\": [],\n"
      "      \"reason\": \"no language is configured\",\n"
      "      \"misspelled\": []\n"
      "    }\n"
      "  }\n";
  // Hooks come in name order, though record is written first in the configuration. Arguments are
  // quoted as for a shell: one with a space gets single quotes, and a single quote inside becomes
  // '\''. Placeholders are shown unexpanded here.
  EXPECT_EQ(report.text, listing(user) +
                             "hooks, by name:\n"
                             "  fails: on submitted — command sh -c 'exit 1' — up to 10s\n"
                             "  record: on opened — command sh -c 'cat > \"$1\"/input.json; printf "
                             "'\\''%s|'\\'' \"$@\" > \"$1\"/args' "
                             "'x y' {repo_root} {event} {vcs} {revset} {decision} — up to 3s\n"
                             "\non standard input, every hook now gets:\n" +
                             document_lines +
                             "\n"
                             "fails: exit status: 1 (Nms)\n"
                             "record: ok in Nms\n");
  // The hook ran whatever its events, with the compact form and the check's placeholders.
  const std::string input = read_file(repo_.path() / "input.json");
  // ordered_json keeps the order of keys, so an equal dump proves that the hook got compact JSON
  // with no blanks or line feed around it.
  EXPECT_EQ(nlohmann::ordered_json::parse(input).dump(), input);
  EXPECT_NE(input.find(R"("event":"check","vcs":"git")"), std::string::npos) << input;
  EXPECT_EQ(read_file(repo_.path() / "args"), root_ + "|check|git|<check>|comment|");
}

TEST_F(HooksCheck, ChosenByName) {
  user_config(
      "[hooks.a]\nkind = \"command\"\non = []\ncommand = [\"true\"]\n"
      "[hooks.b]\nkind = \"command\"\non = [\"opened\", \"cancelled\"]\ncommand = "
      "[\"true\"]\ntimeout = 5\n");
  const std::string user = (config_home_.path() / "drevik/config.toml").string();
  struct Case {
    std::vector<std::string> names;
    std::string hooks;
    std::string results;
  };
  // The given order wins over name order, and a name given twice is listed and run twice. Hook a
  // has an empty event list, which leaves nothing between "on " and the next blank, and it still
  // runs.
  const Case cases[] = {
      {{"b", "a"},
       "  b: on opened, cancelled — command true — up to 5s\n  a: on  — command true — up to 10s\n",
       "b: ok in Nms\na: ok in Nms\n"},
      {{"a", "a"},
       "  a: on  — command true — up to 10s\n  a: on  — command true — up to 10s\n",
       "a: ok in Nms\na: ok in Nms\n"},
  };
  for (const auto& c : cases) {
    const HooksReport report = check(c.names);
    ASSERT_TRUE(report.result) << report.result.error().one_line();
    // Just the two ends are compared, since the document between them is spelled out in
    // TheWholeReport.
    EXPECT_TRUE(report.text.starts_with(listing(user) + "hooks, by name:\n" + c.hooks +
                                        "\non standard input, every hook now gets:\n  {\n"))
        << report.text;
    EXPECT_TRUE(report.text.ends_with("  }\n\n" + c.results)) << report.text;
  }

  const HooksReport unknown = check({"a", "nosuch"});
  ASSERT_FALSE(unknown.result);
  EXPECT_EQ(unknown.result.error().one_line(), "no hook is called nosuch; the hooks are: a, b");
  // The text stops after the configuration listing: one unknown name keeps even the valid hook a
  // from being listed or run.
  EXPECT_EQ(unknown.text, listing(user));
}

TEST_F(HooksCheck, NoHooksAndAnUntrustedRepositoryFile) {
  repo_.write(".drevik.toml", "[hooks.sneaky]\ncommand = [\"touch\", \"ran\"]\n");
  // Asking for a name is no error here, unlike nosuch above: with no hook configured at all, the
  // command says so and succeeds.
  const HooksReport report = check({"sneaky"});
  ASSERT_TRUE(report.result) << report.result.error().one_line();
  const std::string file = (repo_.path() / ".drevik.toml").string();
  EXPECT_EQ(report.text,
            "configuration, in the order it was applied:\n  <built-in> (defines commands)\n  " +
                file + " (defines commands — not trusted, ignored)\n  ! " + file +
                " says what to run, which a repository's file may not until it is trusted; run "
                "`drevik trust` in this repository to allow it\n\nno hooks are configured\n");
  // The hook's command would touch a file of this name, so this checks for its effect as well as
  // the report.
  EXPECT_FALSE(fs::exists(repo_.path() / "ran"));
}

}  // namespace
}  // namespace drevik::test
