#include "vcs/commands.hpp"

#include <gtest/gtest.h>

namespace drevik::vcs {
namespace {

using Argv = std::vector<std::string>;

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST(Commands, PlaceholdersAreSubstitutedInsideSingleArguments) {
  struct Case {
    Argv command;
    Placeholders placeholders;
    Argv argv;
  };
  const Case cases[] = {
      {{"show", "{rev}:{path}"},
       {{"{rev}", "abc"}, {"{path}", "a b.txt"}},
       {"show", "abc:a b.txt"}},
      // A value holding a later placeholder is replaced again by the later pair.
      {{"{rev}"}, {{"{rev}", "x{path}"}, {"{path}", "p"}}, {"xp"}},
      {{"{x}", "{rev}{rev}", ""}, {{"{rev}", "-r"}}, {"{x}", "-r-r", ""}},
      {{"log", "{revset}"}, {{"{revset}", "'; rm -rf / #"}}, {"log", "'; rm -rf / #"}},
      {{}, {{"{rev}", "a"}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(substitute_placeholders(c.command, c.placeholders), c.argv);
  }
}

CommandReader reader_of(std::string separator, std::vector<std::string> patterns) {
  config::CommandSpec command_spec;
  command_spec.record_separator = std::move(separator);
  command_spec.patterns = std::move(patterns);
  auto reader = compile_reader(command_spec, "test");
  EXPECT_TRUE(reader) << reader.error().one_line();
  return reader ? std::move(*reader) : CommandReader{};
}

TEST(Commands, RecordsAreCutTrimmedAndReadByTheFirstMatchingPattern) {
  const CommandReader lines = reader_of("\n", {"^(?<word>[a-z]+)$"});
  const RecordsRead crlf = read_records(lines, "a\r\n\r\nb\n");
  EXPECT_EQ(crlf.matched, (std::vector<regex::Captures>{{{"word", "a"}}, {{"word", "b"}}}));
  EXPECT_TRUE(crlf.unrecognised.empty());

  // A leading separator gives an empty first piece, which is skipped; spaces are kept.
  const CommandReader leading = reader_of("\x1e", {"^(?<x>\\S+)$"});
  const RecordsRead read = read_records(leading, "\x1eone\x1e two \r\n\x1e");
  EXPECT_EQ(read.matched, (std::vector<regex::Captures>{{{"x", "one"}}}));
  EXPECT_EQ(read.unrecognised, (std::vector<std::string>{" two "}));

  // The git name-status patterns: the second decides a plain line, with no old_path.
  const CommandReader git =
      reader_of("\n", {R"(^(?<status>[RC])\d*\t(?<old_path>[^\t]+)\t(?<path>.+)$)",
                       R"(^(?<status>[A-Z])\d*\t(?<path>.+)$)"});
  const RecordsRead files = read_records(git, "M\tsrc/a.rs\nR087\told\tnew\nweird\n");
  EXPECT_EQ(files.matched, (std::vector<regex::Captures>{
                               {{"status", "M"}, {"path", "src/a.rs"}},
                               {{"status", "R"}, {"old_path", "old"}, {"path", "new"}}}));
  EXPECT_EQ(files.unrecognised, (std::vector<std::string>{"weird"}));

  // A multi-character separator is cut as a whole; no patterns leaves everything unrecognised.
  const RecordsRead none = read_records(reader_of("--", {}), "a-b--c");
  EXPECT_TRUE(none.matched.empty());
  EXPECT_EQ(none.unrecognised, (std::vector<std::string>{"a-b", "c"}));
}

TEST(Commands, ReaderCompileFaults) {
  config::CommandSpec command_spec;
  command_spec.patterns = {"^ok$", "(", "also("};
  const auto bad = compile_reader(command_spec, "hg.files");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "hg.files: could not compile pattern (");
  ASSERT_EQ(bad.error().causes.size(), 1u);

  command_spec.patterns = {};
  command_spec.record_separator = "";
  EXPECT_TRUE(compile_reader(command_spec, "x.log"));  // no separator: the patterns cut
}

// Without a separator the patterns cut the records, one after another, so what a field holds
// (a separator, a whole forged record) stays inside that field; and every capture keeps the
// bytes it was read from.
TEST(Commands, RecordsWithoutASeparatorAreCutByThePatterns) {
  const CommandReader git =
      reader_of("", {R"(^(?<status>[RC])\d*\x00(?<old_path>[^\x00]+)\x00(?<path>[^\x00]+)\x00)",
                     R"(^(?<status>[A-Z])\d*\x00(?<path>[^\x00]+)\x00)"});
  using namespace std::string_literals;
  const RecordsRead files =
      read_records(git, "M\0a\tb\nA\0A\0x\0R100\0\nM\0old\0A\0-new\0D\0\xff\xfe\0"s);
  EXPECT_EQ(files.matched, (std::vector<regex::Captures>{
                               {{"status", "M"}, {"path", "a\tb\nA"}},
                               {{"status", "A"}, {"path", "x"}},
                               {{"status", "R"}, {"old_path", "\nM"}, {"path", "old"}},
                               {{"status", "A"}, {"path", "-new"}},
                               {{"status", "D"}, {"path", "\uFFFD\uFFFD"}},
                           }));
  EXPECT_TRUE(files.unrecognised.empty());
  ASSERT_EQ(files.matched_bytes.size(), 5u);
  EXPECT_EQ(files.matched_bytes[4].at("path"), "\xff\xfe");
  EXPECT_EQ(files.matched_bytes[2].at("old_path"), "\nM");

  // Where nothing matches, the rest is one unrecognised record, and nothing after it is read.
  const RecordsRead broken = read_records(git, "M\0a\0??\0M\0b\0\n"s);
  EXPECT_EQ(broken.matched, (std::vector<regex::Captures>{{{"status", "M"}, {"path", "a"}}}));
  EXPECT_EQ(broken.unrecognised, (std::vector<std::string>{"??\0M\0b\0"s}));

  // Bytes that are not UTF-8 before a capture move it in the text, not in the bytes.
  const CommandReader words = reader_of("\n", {"^(?<a>[^ ]*) (?<b>.*)$"});
  const RecordsRead mixed = read_records(words, "\xc3\xa9\xff\x80 z\xfez\nok \xe2\x82"s);
  EXPECT_EQ(mixed.matched,
            (std::vector<regex::Captures>{{{"a", "é\uFFFD\uFFFD"}, {"b", "z\uFFFDz"}},
                                          {{"a", "ok"}, {"b", "\uFFFD"}}}));
  EXPECT_EQ(mixed.matched_bytes,
            (std::vector<regex::Captures>{{{"a", "\xc3\xa9\xff\x80"}, {"b", "z\xfez"}},
                                          {{"a", "ok"}, {"b", "\xe2\x82"}}}));
}

TEST(Commands, RunLogKeepsTheLastFiveOfEachNameInCommandOrder) {
  CommandRunLog log;
  for (const char* name : {"show", "files", "custom", "log", "files_between"}) {
    log.record(CommandRun{.name = name});
  }
  for (int i = 0; i < 6; ++i) {
    log.record(CommandRun{.name = "files", .argv = {std::to_string(i)}});
  }
  std::vector<std::string> listed;
  for (const auto& run : log.copy()) {
    listed.push_back(run.name + (run.argv.empty() ? "" : run.argv[0]));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"log", "files1", "files2", "files3", "files4",
                                              "files5", "files_between", "show", "custom"}));
  // Shared, the same runs in the same order, and not copied again for each look at them: a
  // log run holds every record it read.
  const auto shared = log.shared();
  ASSERT_EQ(shared.size(), listed.size());
  const auto copies = log.copy();
  for (std::size_t i = 0; i < shared.size(); ++i) {
    EXPECT_EQ(*shared[i], copies[i]) << i;
    EXPECT_EQ(shared[i].get(), log.shared()[i].get()) << i;
  }
  EXPECT_TRUE(order_commands("aaa", "zzz"));
  EXPECT_TRUE(order_commands("show", "aaa"));
  EXPECT_FALSE(order_commands("log", "log"));
}

TEST(Commands, DisplayTexts) {
  const std::string long_text(4096, 'x');
  EXPECT_EQ(cut_text(long_text), long_text);
  EXPECT_EQ(cut_text(long_text + "é"), long_text + "…");
  const std::string accents = repeat("é", 4096);
  EXPECT_EQ(cut_text(accents), accents);  // counted in characters, not bytes

  struct Escape {
    char32_t c;
    std::string text;
  };
  // Both ends of each control range and the characters just outside them.
  const Escape escapes[] = {{0x00, "\\x00"},  {U'\t', "\\t"},  {U'\n', "\\n"},  {U'\r', "\\x0d"},
                            {0x1b, "\\x1b"},  {0x1f, "\\x1f"}, {U' ', " "},     {U'~', "~"},
                            {0x7f, "\\x7f"},  {0x80, "\\x80"}, {0x85, "\\x85"}, {0x9f, "\\x9f"},
                            {0xA0, "\u00a0"}, {U'a', "a"},     {0x1F600, "😀"}};
  for (const auto& e : escapes) {
    EXPECT_EQ(escape_char(e.c), e.text) << static_cast<unsigned>(e.c);
  }
  EXPECT_EQ(escape_control(""), "");
  EXPECT_EQ(escape_control("a\tb\x01\x1f "), "a\\tb\\x01\\x1f ");

  const std::string feeds(45, '\n');
  EXPECT_EQ(preview_text(feeds), repeat("\\n", 45));
  EXPECT_EQ(preview_text(feeds + "x").substr(90), "…");

  struct Quote {
    Argv argv;
    std::string text;
  };
  const Quote quotes[] = {
      {{"jj", "log", "-r", "trunk()..@"}, "jj log -r 'trunk()..@'"},
      {{""}, "''"},
      {{"it's"}, "'it'\\''s'"},
      {{"\t"}, "'\\t'"},
      {{"a-b_c./=:{}@^~+", "naïve", "日本"}, "a-b_c./=:{}@^~+ naïve 日本"},
      {{"a b", "$x"}, "'a b' '$x'"},
      {{}, ""},
  };
  for (const auto& q : quotes) {
    EXPECT_EQ(shell_quote_argv(q.argv), q.text);
  }
}

}  // namespace
}  // namespace drevik::vcs
