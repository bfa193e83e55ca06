/*
 * Pins what the built-in configuration text means once parsed: the top-level settings, and the
 * commands and output patterns of the jj and git profiles. Each test reads the text afresh through
 * one helper and compares whole values, so a change to a built-in command or pattern has to be
 * repeated here. Further tests treat the text itself as material: its patterns must compile in
 * RE2, its commented examples must read once uncommented, and its comments must name the settings
 * that wait for trust. The last one reads the text over itself and expects no change.
 */
#include "config/builtin.hpp"

#include <algorithm>
#include <sstream>

#include <re2/re2.h>

#include <gtest/gtest.h>

#include "config/files.hpp"
#include "read_support.hpp"

namespace drevik::config {
namespace {

using Args = std::vector<std::string>;

// A failed read is recorded with EXPECT, as ASSERT cannot be used in a function that returns a
// value. The caller then goes on with a default Config, so later mismatches may just follow from
// the first failure.
Config builtin() {
  auto config = read_config(toml::parse(builtin_config_text()));
  EXPECT_TRUE(config) << config.error().text();
  return config ? *config : Config{};
}

TEST(Builtin, SetsEveryTopLevelKey) {
  const Config config = builtin();
  EXPECT_EQ(config.view, View::Auto);
  EXPECT_EQ(config.appearance, Appearance::System);
  EXPECT_EQ(config.ui_scale, 1.0F);
  EXPECT_EQ(config.font_size, 13.0F);
  // Compared with both the constant and the literal, so the constant and the text cannot change
  // together unnoticed.
  EXPECT_EQ(config.theme_dark, builtin_theme_dark);
  EXPECT_EQ(config.theme_dark, "base16-ocean.dark");
  EXPECT_EQ(config.theme_light, "InspiredGitHub");
  EXPECT_EQ(config.message_color, "text");
  EXPECT_EQ(config.highlight_max_lines, 4000U);
  EXPECT_EQ(config.key_style, KeyStyle::Vim);
  EXPECT_EQ(config.edit_style, EditStyle::Plain);
  EXPECT_TRUE(config.spell_check.empty());
  EXPECT_TRUE(config.languages.empty());
  EXPECT_TRUE(config.keys.empty());
  EXPECT_TRUE(config.hooks.empty());
  // The count rules out a third profile that the two lookups below would miss.
  ASSERT_EQ(config.vcs.size(), 2U);
  EXPECT_TRUE(config.vcs.contains("jj"));
  EXPECT_TRUE(config.vcs.contains("git"));
}

// Every field and path ends with a NUL, and the records are cut by the patterns themselves.
const std::string jj_log_pattern =
    R"((?s)^(?<id>[k-z]+)\x00(?<short_id>[0-9a-f]+)\x00(?<author>[^\x00]*)\x00(?<timestamp>[^\x00]*)\x00(?<parents>[k-z ]*)\x00(?<refs>[^\x00]*)\x00(?<description>[^\x00]*)\x00(?<files>(?:[^\x00]\x00[^\x00]*\x00[^\x00]+\x00)*)\x00)";
// Ids are 40 or 64 hex digits, and parents may be empty, as for a root commit. The literal m
// before the description matches the m in the log format. Among the files, R and C entries take
// two paths and other letters one; the R and C branch stands first because [A-Z] matches those
// letters too and would stop after the old path.
const std::string git_log_pattern =
    R"((?s)^(?<id>[0-9a-f]{40}(?:[0-9a-f]{24})?)\x00(?<short_id>[0-9a-f]{4,64})\x00(?<author>[^\x00]*)\x00(?<timestamp>[^\x00]*)\x00(?<parents>(?:[0-9a-f]{40}(?:[0-9a-f]{24})?(?: [0-9a-f]{40}(?:[0-9a-f]{24})?)*)?)\x00(?<refs>[^\x00]*)\x00m(?<description>[^\x00]*)\x00\x00\n?(?<files>(?::[0-7]{6} [0-7]{6} [0-9a-f]{4,64} [0-9a-f]{4,64} (?:[RC]\d*\x00[^\x00]+\x00[^\x00]+\x00|[A-Z]\d*\x00[^\x00]+\x00))*))";
// The old path may be empty but the new one may not.
const std::string jj_files_pattern =
    R"(^(?<status>[^\x00])\x00(?<old_path>[^\x00]*)\x00(?<path>[^\x00]+)\x00)";
// The second pattern accepts R and C too, but reads them wrongly: for an entry ending R100, NUL,
// a, NUL, b, NUL it takes a as the path, while the first gives old_path a and path b. Comparing
// the whole list pins their order.
const Args git_log_files_patterns = {
    R"(^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) [0-9a-f]{4,64} [0-9a-f]{4,64} (?<status>[RC])\d*\x00(?<old_path>[^\x00]+)\x00(?<path>[^\x00]+)\x00)",
    R"(^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) [0-9a-f]{4,64} [0-9a-f]{4,64} (?<status>[A-Z])\d*\x00(?<path>[^\x00]+)\x00)"};
// Unlike the log's patterns, these capture both object ids and want at least 40 digits, which fits
// the --no-abbrev in the two commands that use them.
const Args git_files_patterns = {
    R"(^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) (?<old_id>[0-9a-f]{40,64}) (?<new_id>[0-9a-f]{40,64}) (?<status>[RC])\d*\x00(?<old_path>[^\x00]+)\x00(?<path>[^\x00]+)\x00)",
    R"(^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) (?<old_id>[0-9a-f]{40,64}) (?<new_id>[0-9a-f]{40,64}) (?<status>[A-Z])\d*\x00(?<path>[^\x00]+)\x00)"};
// In a raw string \0 stays a backslash and a zero, which jj itself turns into the NUL that
// jj_files_pattern looks for after each field.
const std::string jj_files_template =
    R"(self.status_char() ++ "\0" ++ self.source().path() ++ "\0" ++ self.target().path() ++ "\0")";

TEST(Builtin, JjProfile) {
  // Copied on purpose: at returns a reference into a temporary Config that is gone after this
  // statement.
  const VcsProfile jj = builtin().vcs.at("jj");
  EXPECT_EQ(jj.marker, ".jj");
  EXPECT_EQ(jj.rank, 10);
  EXPECT_EQ(jj.default_revset, "trunk()..@");
  EXPECT_TRUE(jj.default_revset_fallbacks.empty());
  EXPECT_EQ(jj.parent, "{first_parent}");
  EXPECT_EQ(jj.branch_revset, "{branch}..@");

  // The last "\0" closes the record after the file list. A commit that modified one file a ends
  // with M, NUL, a, NUL, a, NUL, NUL, and one without files still has that closing NUL, which the
  // log pattern requires.
  EXPECT_EQ(
      jj.log.command,
      (Args{
          "jj", "log", "-r", "{revset}", "--no-graph", "--color", "never", "--ignore-working-copy",
          "-T",
          R"(change_id.short(12) ++ "\0" ++ commit_id.short(8) ++ "\0" ++ author.name() ++ "\0" ++ author.timestamp().format("%Y-%m-%d %H:%M") ++ "\0" ++ parents.map(|parent| parent.change_id().short(12)).join(" ") ++ "\0" ++ separate(" ", bookmarks, tags) ++ "\0" ++ description ++ "\0" ++ diff.files().map(|file| file.status_char() ++ "\0" ++ file.source().path() ++ "\0" ++ file.target().path() ++ "\0").join("") ++ "\0")"}));
  EXPECT_EQ(jj.log.record_separator, "");
  EXPECT_EQ(jj.log.patterns, Args{jj_log_pattern});
  // The log template writes each file with the same three fields as jj_files_template, so one
  // pattern serves both.
  EXPECT_EQ(jj.log.files, (SubReader{"", {jj_files_pattern}}));

  EXPECT_EQ(jj.files, (CommandSpec{{"jj", "diff", "-r", "{rev}", "--color", "never",
                                    "--ignore-working-copy", "-T", jj_files_template},
                                   "",
                                   {jj_files_pattern},
                                   std::nullopt}));
  EXPECT_EQ(jj.files_between,
            (CommandSpec{{"jj", "diff", "--from", "{from}", "--to", "{to}", "--color", "never",
                          "--ignore-working-copy", "-T", jj_files_template},
                         "",
                         {jj_files_pattern},
                         std::nullopt}));
  // "--" keeps a path that begins with "-" from being read as an option.
  EXPECT_EQ(
      jj.show,
      (CommandSpec{{"jj", "file", "show", "-r", "{rev}", "--ignore-working-copy", "--", "{path}"},
                   "\n",
                   {},
                   std::nullopt}));
}

// What every git command of the profile starts with: objects read as they are, no program of
// the repository's settings run, paths unquoted.
Args builtin_git_argv(std::initializer_list<std::string> rest) {
  // Each -c belongs to the setting after it, so the pairs must stay together. These settings
  // override the repository's own: core.fsmonitor can name a program to run, log.showSignature
  // would mix signature checks into the output, and protocol.allow=never stops git from using any
  // transport.
  Args args{"git",
            "--no-pager",
            "--no-replace-objects",
            "-c",
            "core.quotePath=false",
            "-c",
            "core.fsmonitor=false",
            "-c",
            "log.showSignature=false",
            "-c",
            "i18n.logOutputEncoding=UTF-8",
            "-c",
            "protocol.allow=never",
            "-c",
            "core.commitGraph=false"};
  // The subcommand and its options come last, because git takes global options such as -c just
  // before the subcommand's name.
  args.insert(args.end(), rest);
  return args;
}

TEST(Builtin, GitProfileQuotesNoPathAndTakesNoRevisionForAnOption) {
  const VcsProfile git = builtin().vcs.at("git");
  EXPECT_EQ(git.marker, ".git");
  EXPECT_EQ(git.rank, 20);
  EXPECT_EQ(git.default_revset, "master..HEAD");
  EXPECT_EQ(git.default_revset_fallbacks, Args{"main..HEAD"});
  EXPECT_EQ(git.parent, "{rev}^");
  EXPECT_EQ(git.branch_revset, "{branch}..HEAD");

  // The -M option is what yields the R entries with two paths. With --diff-merges=first-parent a
  // merge lists its changes against its first parent alone, in the plain raw form the pattern
  // reads. --end-of-options keeps a revset that begins with "-" from being read as an option.
  EXPECT_EQ(git.log.command,
            builtin_git_argv(
                {"log", "-z", "--no-color", "--no-ext-diff", "--no-textconv", "--root",
                 "--date=format:%Y-%m-%d %H:%M", "--ignore-submodules=none", "-O/dev/null",
                 "--decorate-refs=refs/heads", "--decorate-refs=refs/remotes",
                 "--decorate-refs=refs/tags", "--decorate-refs-exclude=refs/remotes/*/HEAD",
                 "--format=%H%x00%h%x00%an%x00%ad%x00%P%x00%(decorate:prefix=,suffix=,"
                 "separator=%x20,tag=)%x00m%B%x00",
                 "--raw", "-M", "--diff-merges=first-parent", "--end-of-options", "{revset}"}));
  EXPECT_EQ(git.log.record_separator, "");
  EXPECT_EQ(git.log.patterns, Args{git_log_pattern});
  EXPECT_EQ(git.log.files, (SubReader{"", git_log_files_patterns}));
  // Without --no-commit-id, diff-tree would print the commit's id first, and the patterns expect a
  // record to begin with a colon. Without --root, a commit that has no parent would list no files.
  EXPECT_EQ(
      git.files,
      (CommandSpec{builtin_git_argv({"diff-tree", "-r", "--root", "-z", "--no-commit-id", "--raw",
                                     "--no-abbrev", "-M", "--no-color", "--ignore-submodules=none",
                                     "-O/dev/null", "--no-ext-diff", "--no-textconv",
                                     "--end-of-options", "{rev}"}),
                   "", git_files_patterns, std::nullopt}));
  EXPECT_EQ(
      git.files_between,
      (CommandSpec{builtin_git_argv({"diff", "-z", "--raw", "--no-abbrev", "-M", "--no-color",
                                     "--no-ext-diff", "--no-textconv", "--ignore-submodules=none",
                                     "-O/dev/null", "--end-of-options", "{from}", "{to}"}),
                   "", git_files_patterns, std::nullopt}));
  // Revision and path form a single argument, so --end-of-options covers them both. There are no
  // patterns, as the output is the file's own text.
  EXPECT_EQ(git.show, (CommandSpec{builtin_git_argv({"show", "--no-ext-diff", "--no-textconv",
                                                     "--end-of-options", "{rev}:{path}"}),
                                   "\n",
                                   {},
                                   std::nullopt}));
}

TEST(Builtin, EveryPatternCompiles) {
  // The range is a member of the temporary Config, which keeps the whole object alive for the
  // loop. Going through a function that returns a reference might not.
  for (const auto& [name, profile] : builtin().vcs) {
    // The show command is left out because it has no patterns, which the assertion below would
    // reject.
    for (const CommandSpec* command_spec : {&profile.log, &profile.files, &profile.files_between}) {
      Args patterns = command_spec->patterns;
      if (command_spec->files) {
        patterns.insert(patterns.end(), command_spec->files->patterns.begin(),
                        command_spec->files->patterns.end());
      }
      ASSERT_FALSE(patterns.empty()) << name;
      for (std::string pattern : patterns) {
        // Rewrites (?<name> as (?P<name>, the spelling RE2 has long accepted. The new text no
        // longer contains "(?<", so searching again from the same place moves on and the loop
        // ends.
        for (auto at = pattern.find("(?<"); at != std::string::npos; at = pattern.find("(?<", at)) {
          pattern.replace(at, 3, "(?P<");
        }
        RE2 compiled(pattern);
        EXPECT_TRUE(compiled.ok()) << name << ": " << pattern << ": " << compiled.error();
      }
    }
  }
}

TEST(Builtin, CommentedExamplesReadWhenUncommented) {
  std::string text;
  bool in_table = false;
  std::istringstream lines{std::string(builtin_config_text())};
  for (std::string line; std::getline(lines, line);) {
    // Examples are uncommented just below these three headers, which must stand in the text as
    // live lines, until the next "# ---" rule.
    if (line == "[keys]" || line == "[languages]" || line == "[hooks]") {
      in_table = true;
    } else if (line.starts_with("# ---")) {
      in_table = false;
    } else if (in_table && line.starts_with("#   ")) {
      // Four characters go, so "#   do = ..." becomes "do = ...". Prose has a single blank after
      // the sign and stays a comment.
      line.erase(0, 4);
    }
    text += line + "\n";
  }
  auto config = read_config(toml::parse(text));
  ASSERT_TRUE(config) << config.error().text();
  // The counts catch an example that was left commented because its indent differs.
  EXPECT_EQ(config->keys.size(), 2U);
  EXPECT_EQ(config->languages,
            (LanguageMap{{"do", "bash"}, {"Justfile", "make"}, {".mjs", "javascript"}}));
  ASSERT_EQ(config->hooks.size(), 3U);
  // Both at and std::get throw, so a missing hook or one of another kind fails the test as well.
  EXPECT_EQ(std::get<Hook::Command>(config->hooks.at("tracker").kind).timeout, 30U);
  EXPECT_EQ(std::get<Hook::Command>(config->hooks.at("notify").kind).on,
            std::vector<HookEvent>{HookEvent::Opened});
}

// Every setting a repository's file may make only once trusted is named in a comment paragraph
// that says so.
TEST(Builtin, CommentsSayWhatWaitsForTrust) {
  // Starts with one empty paragraph so that back() is valid even if the first line is a comment.
  std::vector<std::string> paragraphs{""};
  std::istringstream lines{std::string(builtin_config_text())};
  for (std::string line; std::getline(lines, line);) {
    // A live line, an empty one or a bare "#" ends the paragraph. Several in a row add empty
    // paragraphs, which match nothing.
    if (!line.starts_with("#") || line == "#") {
      paragraphs.emplace_back();
    } else {
      // Keeping that blank joins wrapped lines into running text: "# only" followed by "# once" is
      // found as "only once".
      paragraphs.back() += line.substr(1);  // each line begins with a blank
    }
  }
  for (const std::string_view key : trusted_only_keys) {
    // The tables by their headers, the other keys by their names.
    const bool table = key == "vcs" || key == "hooks" || key == "keys";
    const std::string shown = table ? "[" + std::string(key) + "]" : std::string(key);
    // The name and both phrases must occur in the same paragraph; spread over two, they do not
    // count.
    const bool said = std::any_of(paragraphs.begin(), paragraphs.end(), [&](const auto& text) {
      return text.find(shown) != std::string::npos && text.find("only once") != std::string::npos &&
             text.find("trusted") != std::string::npos;
    });
    EXPECT_TRUE(said) << shown;
  }
}

// Guards the merge as well as the text: if lists were appended instead of replaced, each command
// and pattern list would come out doubled.
TEST(Builtin, PrintedTextAsTheUsersFileChangesNothing) {
  auto over = test::read_over_builtin(builtin_config_text());
  ASSERT_TRUE(over);
  EXPECT_EQ(*over, builtin());
}

}  // namespace
}  // namespace drevik::config
