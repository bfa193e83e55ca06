/*
 * Checks the command line parser from argument list to result: either a filled `Cli` or a
 * `ParseExit` with a status and the texts for the two output streams. The tests go through
 * `parsed` or `stopped`, which each demand one of the two outcomes and report the other as a
 * failure. They cover values, aliases and subcommands, then usage errors, then the help texts. One
 * test takes its command lines from the README, so that the documented synopses keep parsing.
 */
#include "cli/cli.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include "support/paths.hpp"

namespace drevik::cli {
namespace {

using Args = std::vector<std::string>;

// A stop is recorded with `ADD_FAILURE`, which lets the function go on, because the fatal
// assertions of GoogleTest need a function returning void. The caller then gets a default `Cli`,
// so its own expectations may fail after this one.
Cli parsed(const Args& args) {
  auto result = parse_command_line(args);
  if (const auto* exit = std::get_if<ParseExit>(&result)) {
    ADD_FAILURE() << "did not parse: status " << exit->status << "\n" << exit->err << exit->out;
    return {};
  }
  return std::get<Cli>(result);
}

// The counterpart of `parsed`: a command line that parses is the failure here.
ParseExit stopped(const Args& args) {
  auto result = parse_command_line(args);
  if (!std::holds_alternative<ParseExit>(result)) {
    ADD_FAILURE() << "parsed, but was expected to stop";
    return {};
  }
  return std::get<ParseExit>(result);
}

TEST(CommandLine, NoArgumentsLeavesEverythingAbsent) {
  const Cli cli = parsed({});
  EXPECT_EQ(cli, Cli{});
  EXPECT_EQ(cli.format, Format::Md);
  EXPECT_FALSE(cli.command);
}

TEST(CommandLine, EveryOptionIsReadIntoItsField) {
  // Values differ from what an empty command line leaves, as "json" does from the default "md", so
  // an option that is dropped shows. `-b` is left out because it excludes `-r`. The list also
  // shows that a leading plus is read and that a lone "-" is a value, not an option.
  const Cli cli = parsed({"-r",
                          "main..@",
                          "--vcs",
                          "git",
                          "--repo",
                          "/r",
                          "--appearance",
                          "light",
                          "--view",
                          "split",
                          "--theme-dark",
                          "D",
                          "--theme-light",
                          "L",
                          "--font-size",
                          "13.5",
                          "--ui-scale",
                          "+1.25",
                          "--format",
                          "json",
                          "-o",
                          "out.md",
                          "--log",
                          "-",
                          "--print-default-config"});
  EXPECT_EQ(cli.revisions, "main..@");
  EXPECT_EQ(cli.branch, std::nullopt);
  EXPECT_EQ(cli.vcs, "git");
  EXPECT_EQ(cli.repo, std::filesystem::path("/r"));
  EXPECT_EQ(cli.appearance, config::Appearance::Light);
  EXPECT_EQ(cli.view, config::View::Split);
  EXPECT_EQ(cli.theme_dark, "D");
  EXPECT_EQ(cli.theme_light, "L");
  // 13.5 and 1.25 have exact binary forms, so comparing floats for equality is sound here.
  EXPECT_EQ(cli.font_size, 13.5f);
  EXPECT_EQ(cli.ui_scale, 1.25f);
  EXPECT_EQ(cli.format, Format::Json);
  EXPECT_EQ(cli.output, std::filesystem::path("out.md"));
  EXPECT_EQ(cli.log, std::filesystem::path("-"));
  EXPECT_TRUE(cli.print_default_config);
  EXPECT_FALSE(cli.command);
}

TEST(CommandLine, NumbersReadAsFloatsWithoutARangeCheck) {
  const float inf = std::numeric_limits<float>::infinity();
  // 1e39 lies above the largest float, about 3.4e38, and becomes infinity; 1e-50 lies below the
  // smallest one above zero and becomes 0. "-1e39" also shows that a value may begin with a dash.
  for (const auto& [text, value] : std::vector<std::pair<std::string, float>>{
           {"1e39", inf}, {"-1e39", -inf}, {"1e-50", 0.0f}, {"+Infinity", inf}, {".5", 0.5f}}) {
    EXPECT_EQ(parsed({"--font-size", text}).font_size, value) << text;
  }
}

TEST(CommandLine, BranchAndItsAliasesAreOneOption) {
  for (const Args& args : {Args{"-b", "feat"}, Args{"--branch", "feat"}, Args{"--bookmark", "feat"},
                           Args{"--bookmark=feat"}}) {
    EXPECT_EQ(parsed(args).branch, "feat") << args.front();
  }
}

TEST(CommandLine, EveryWordOfTheValueListsIsAccepted) {
  // The words come from the value lists themselves, so a word added to a list is tested without a
  // change here.
  for (const auto& [word, value] : appearance_values) {
    EXPECT_EQ(parsed({"--appearance", std::string(word)}).appearance, value);
  }
  for (const auto& [word, value] : view_values) {
    EXPECT_EQ(parsed({"--view", std::string(word)}).view, value);
  }
  for (const auto& [word, value] : format_values) {
    EXPECT_EQ(parsed({"--format", std::string(word)}).format, value);
  }
}

TEST(CommandLine, Subcommands) {
  struct Case {
    Args args;
    CliCommand command;
  };
  // `hooks check` without names equals an empty `HooksCommand`; with names it holds them in the
  // order given, "b" before "a". After `check`, words such as "help" or "trust" are hook names and
  // no longer subcommands.
  const std::vector<Case> cases = {
      {{"vcs", "check"}, VcsCommand::Check},
      {{"hooks", "check"}, HooksCommand{}},
      {{"hooks", "check", "b", "a"}, HooksCommand{Check{{"b", "a"}}}},
      {{"hooks", "check", "check", "help", "trust", "vcs"},
       HooksCommand{Check{{"check", "help", "trust", "vcs"}}}},
      {{"trust"}, Trust{false}},
      {{"trust", "--revoke"}, Trust{true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.args).command, c.command) << c.args.back();
  }
  // Top-level options go before the subcommand.
  const Cli cli = parsed({"--repo", "/r", "-b", "x", "vcs", "check"});
  EXPECT_EQ(cli.repo, std::filesystem::path("/r"));
  EXPECT_EQ(cli.branch, "x");
  EXPECT_EQ(cli.command, CliCommand(VcsCommand::Check));
}

// Each synopsis under the README's "Commands that work today", with its optional parts left
// out and with each one's first choice taken, is a command line that parses.
TEST(CommandLine, TheReadmesSynopsesParse) {
  const std::string readme = test::read_file(test::source_dir() + "/README.md");
  const auto section = readme.find("## Commands that work today\n");
  // Fatal, because the position is used to cut the text just below.
  ASSERT_NE(section, std::string::npos);
  // The search starts one past the heading so that it finds the next one. If this is the last
  // section, `find` gives npos and the length is still large enough for `substr` to run to the end
  // of the file.
  const std::string text = readme.substr(section, readme.find("\n## ", section + 1) - section);
  std::size_t synopses = 0;
  for (std::size_t at = text.find("\n- `drevik"); at != std::string::npos;
       at = text.find("\n- `drevik", at + 1)) {
    // Skips the newline, dash, space and backtick, four characters, so the synopsis starts at the
    // program's name.
    const std::size_t start = at + 4;
    const std::string synopsis = text.substr(start, text.find('`', start) - start);
    ++synopses;
    // For a synopsis "drevik x [--a | --b]", `bare` becomes "x" and `full` becomes "x --a": the
    // bracket opens a group, "--a" is its first choice, and the bar shuts out "--b".
    Args bare;
    Args full;
    std::istringstream words(synopsis.substr(std::string("drevik").size()));
    bool optional = false;
    bool first_choice = true;
    for (std::string word; words >> word;) {
      // An opening bracket starts a new group, so the first choice counts again even if the last
      // group ended after a bar.
      if (word.starts_with("[")) {
        optional = true;
        first_choice = true;
        word.erase(0, 1);
      }
      // Noted before the bracket is cut off and acted on only after the word has been placed,
      // because the last word still belongs to its group.
      const bool closes = word.ends_with("]");
      if (closes) word.pop_back();
      if (word == "|") {
        first_choice = false;
      } else if (!optional) {
        bare.push_back(word);
        full.push_back(word);
      } else if (first_choice) {
        full.push_back(word);
      }
      if (closes) optional = false;
    }
    for (const Args& args : {bare, full}) {
      const auto result = parse_command_line(args);
      const auto* exit = std::get_if<ParseExit>(&result);
      EXPECT_EQ(exit, nullptr) << synopsis << "\n" << (exit ? exit->err : "");
    }
  }
  // Without a lower bound, a change in the README's list style would leave the loop with nothing
  // to check and the test would pass.
  EXPECT_GE(synopses, 4u) << text;
}

TEST(CommandLine, PathsNeedNotBeText) {
  // The bytes 0xff and 0xfe occur in no UTF-8 text. Paths must come through byte for byte, which
  // is why the native form is compared.
  const std::string bytes = "/tmp/\xff\xfe";
  const Cli cli = parsed({"--repo", bytes, "-o", bytes, "--log", bytes});
  EXPECT_EQ(cli.repo->native(), bytes);
  EXPECT_EQ(cli.output->native(), bytes);
  EXPECT_EQ(cli.log->native(), bytes);
}

TEST(CommandLine, UsageErrorsExitTwoOnStandardError) {
  struct Case {
    Args args;
    std::string message_part;
  };
  // Not UTF-8 either, but given to options and names that are text, where it must be turned down.
  const std::string not_text = "a\xff";
  // Each part is looked for anywhere in the error text. A short option is reported by its long
  // name, so `-r` expects "--revisions". Value words are matched by case, flags take no value, and
  // a top-level option after the subcommand is left over as not expected.
  const std::vector<Case> cases = {
      {{"--bogus"}, "--bogus"},
      {{"frobnicate"}, "frobnicate"},
      {{"-r"}, "--revisions"},
      {{"-r", "a", "-r", "b"}, "--revisions"},
      {{"--print-default-config", "--print-default-config"}, "--print-default-config"},
      {{"trust", "--revoke", "--revoke"}, "--revoke"},
      {{"-b", "x", "-r", "y"}, "excludes"},
      {{"--bookmark", "x", "--revisions", "y"}, "excludes"},
      {{"--format", "JSON"}, "possible values: json, md"},
      {{"--appearance", "Dark"}, "possible values: system, dark, light"},
      {{"--view", "both"}, "possible values: auto, unified, split"},
      {{"--font-size", "large"}, "--font-size"},
      {{"--ui-scale", "1.5x"}, "--ui-scale"},
      {{"--ui-scale", ""}, "--ui-scale"},
      {{"--ui-scale", "+-1"}, "--ui-scale"},
      {{"--ui-scale", "nan(1)"}, "--ui-scale"},
      {{"--print-default-config=false"}, "print-default-config"},
      {{"trust", "--revoke=false"}, "revoke"},
      {{"a", "b", "c"}, "not expected: a b c\n"},
      {{"vcs", "check", "--repo", "x"}, "not expected: --repo x\n"},
      {{"-r", not_text}, "UTF-8"},
      {{"--vcs", not_text}, "UTF-8"},
      {{"--theme-dark", not_text}, "UTF-8"},
      {{"hooks", "check", not_text}, "UTF-8"},
      {{"--format", not_text}, "possible values"},
      {{"vcs"}, "subcommand"},
      {{"hooks", "chek"}, "not expected: chek\n"},
      {{"hooks"}, "subcommand"},
      {{"vcs", "check", "--repo", "x"}, "--repo"},
      {{"trust", "-V"}, "-V"},
      {{"help", "nope"}, "nope"},
  };
  for (const Case& c : cases) {
    const ParseExit exit = stopped(c.args);
    EXPECT_EQ(exit.status, 2) << c.args.front();
    // Nothing may reach standard output on a usage error, so a caller that reads the output never
    // takes a message for a result.
    EXPECT_EQ(exit.out, "") << c.args.front();
    EXPECT_NE(exit.err.find(c.message_part), std::string::npos) << exit.err;
  }
}

TEST(CommandLine, HelpAndVersionExitZeroOnStandardOutput) {
  const std::string about = "A review window for an agent's own diffs";
  const std::string trust_short = "Allow this repository's configuration to say what to run\n";
  // The short text ends its line without a full stop where the long one has one, so neither prefix
  // can match the other's output.
  const std::string trust_long =
      "Allow this repository's configuration to say what to run.\n\nEverything else";
  const std::string vcs_long = "what was left over.\n\nWhere you work on a profile.";
  const std::string hooks_long = "how it came back.\n\nWhere you work on a hook.";
  struct Case {
    Args args;
    std::string starts_with;
  };
  // `help trust` and `trust --help` must begin alike, and the last case shows that help is still
  // given after another option has been read.
  const std::vector<Case> cases = {
      {{"-V"}, "drevik " DREVIK_VERSION "\n"},
      {{"--version"}, "drevik " DREVIK_VERSION "\n"},
      {{"-h"}, about},
      {{"--help"}, about},
      {{"help"}, about},
      {{"trust", "-h"}, trust_short},
      {{"trust", "--help"}, trust_long},
      {{"help", "trust"}, trust_long},
      {{"vcs", "--help"}, "Run each of this repository's VCS commands once"},
      {{"hooks", "check", "-h"}, "Run every hook with a made-up review and report what each did\n"},
      {{"vcs", "help", "check"}, "Exercise the profile and print every step of it\n"},
      {{"-r", "x", "-h"}, about},
  };
  for (const Case& c : cases) {
    const ParseExit exit = stopped(c.args);
    EXPECT_EQ(exit.status, 0) << c.args.front();
    EXPECT_EQ(exit.err, "");
    // `rfind` with position 0 can match only at the start, so 0 means the output begins with the
    // text.
    EXPECT_EQ(exit.out.rfind(c.starts_with, 0), 0u) << exit.out;
  }
  EXPECT_NE(stopped({"vcs", "--help"}).out.find(vcs_long), std::string::npos);
  // The closing paragraphs belong to the long help alone; `-h` on the same subcommand must leave
  // them out.
  EXPECT_EQ(stopped({"vcs", "-h"}).out.find(vcs_long), std::string::npos);
  EXPECT_NE(stopped({"hooks", "--help"}).out.find(hooks_long), std::string::npos);
  EXPECT_NE(stopped({"help", "hooks"}).out.find(hooks_long), std::string::npos);
}

TEST(CommandLine, HelpListsOptionsAndSubcommandsWithTheirTexts) {
  const std::string help = stopped({"--help"}).out;
  for (const char* part :
       {"-r,--revisions REVISIONS", "-b,--branch,--bookmark NAME", "--print-default-config",
        "Revisions to review, in the repository's own revset syntax (jj: `trunk()..@`, git: "
        "`master..HEAD`). Defaults per VCS",
        "Write a running account of what the window is doing here; `-` means standard error. Off "
        "by "
        "default — it is for working out why a run went wrong, and a file outlives the window that "
        "went away",
        "Run every hook once, with a made-up review, and show what each was given and how it came "
        "back\n",
        "{system, dark, light}", "{json, md}=md"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Options come in the order of the definition.
  EXPECT_LT(help.find("--revisions"), help.find("--vcs"));
  // `find` gives the first mention, which need not be the option's own entry: another option's
  // text may name it, as "Separate from --ui-scale" does.
  EXPECT_LT(help.find("--vcs"), help.find("--ui-scale"));
  EXPECT_LT(help.find("--ui-scale"), help.find("--log"));
}

// `-h` gives each option the first sentence of what `--help` says of it, and leaves out the exit
// statuses; both list every option and subcommand.
TEST(CommandLine, ShortHelpCutsEachTextToItsFirstSentence) {
  const std::string brief = stopped({"-h"}).out;
  const std::string full = stopped({"--help"}).out;
  const std::string vcs_first = "Force a VCS instead of detecting one.";
  const std::string vcs_rest = " The value is free text rather than a fixed list";
  // Shows that the full help goes on after the first sentence; otherwise the check on the short
  // help would prove no cut.
  EXPECT_NE(full.find(vcs_first + vcs_rest), std::string::npos) << full;
  // The newline straight after the full stop proves that nothing of the rest follows.
  EXPECT_NE(brief.find(vcs_first + "\n"), std::string::npos) << brief;
  for (const char* rest : {"Defaults per VCS", "Off by default", "Separate from --ui-scale",
                           "Prose by default", "Exit status: 0"}) {
    EXPECT_EQ(brief.find(rest), std::string::npos) << rest;
    // Each text must also stand in the full help, or a reworded one would pass the check above for
    // being absent from both.
    EXPECT_NE(full.find(rest), std::string::npos) << rest;
  }
  // A bound on the whole: with a full help of 4000 bytes the short one must stay under 3000.
  EXPECT_LT(brief.size(), full.size() * 3 / 4);
  // The subcommands are looked for with the line start and the spaces around them, so that a
  // mention inside a sentence does not count.
  for (const char* word :
       {"--revisions", "--branch", "--vcs", "--repo", "--appearance", "--view", "--theme-dark",
        "--theme-light", "--font-size", "--ui-scale", "--format", "--output", "--log",
        "--print-default-config", "\n  vcs ", "\n  hooks ", "\n  trust "}) {
    EXPECT_NE(brief.find(word), std::string::npos) << word;
  }
  // The exit statuses are the program's own: a subcommand's long help does not repeat them.
  EXPECT_NE(stopped({"help"}).out.find("Exit status: 0"), std::string::npos);
  EXPECT_EQ(stopped({"trust", "--help"}).out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace drevik::cli
