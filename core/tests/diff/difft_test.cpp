#include "diff/difft/difft.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include "diff/engine.hpp"
#include "diff/line_diff.hpp"
#include "log/log.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace drevik::diff {
namespace {

const std::string stand_in = test::fixtures_dir() + "/difft/difft";

DifftCommand stub(std::vector<std::pair<std::string, std::string>> env = {}) {
  return {stand_in, std::move(env)};
}

// ---------------------------------------------------------------- reading the report

TEST(DifftReport, ReadsEveryFieldAndSkipsUnknownKeys) {
  // The keys come in an unusual order, and the unknown "extra" holds a "status" of its own that
  // must not be mistaken for the report's. The numbers are the largest that fit 32 bits for a line
  // and 64 bits for a column, and the whitespace after the value is allowed.
  const auto report = read_difft_report(R"( {
    "extra": {"nested": [1, {"deep": [null, -2.5]}], "status": 3},
    "aligned_lines": [[0, null], [null, 4294967295]],
    "status": "changed",
    "chunks": [[{"lhs": {"line_number": 7}, "rhs": null, "more": [1]},
                {"rhs": {"line_number": 2, "changes": [{"highlight": "string", "end": 18446744073709551615,
                                                         "content": "x", "start": 0}]}}]],
    "language": "Rust" } )"
                                        "\n\t\r ");
  ASSERT_TRUE(report) << report.error().one_line();
  FileReport expected;
  expected.language = "Rust";
  expected.status = "changed";
  expected.aligned_lines = {{0, std::nullopt}, {std::nullopt, 4294967295u}};
  expected.chunks = {
      {ReportRow{SideLine{7, {}}, std::nullopt},
       ReportRow{std::nullopt, SideLine{2, {{0, 18446744073709551615u, "string"}}}}}};
  EXPECT_EQ(*report, expected);

  // A null list is accepted for these two keys and reads as empty; the refusals below show that
  // "changes" does not allow it.
  const auto bare = read_difft_report(
      R"({"language": "Go", "status": "created", "aligned_lines": null, "chunks": null})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->aligned_lines.empty());
  EXPECT_TRUE(bare->chunks.empty());
}

TEST(DifftReport, RefusesWhatIsNotAReport) {
  // These two wrap the left side of a single row, so that a case needs to spell out only the
  // object under test.
  const std::string row_start = R"({"language": "Rust", "status": "changed", "chunks": [[{"lhs": )";
  const std::string row_end = "}]]}";
  // Limits are tried one step outside: 4294967296 is one more than a 32-bit number holds, and -1
  // is just below zero. Form counts as well as value, so -0 and 1e2 are refused although both
  // stand for whole numbers.
  const struct {
    const char* name;
    std::string output;
    std::string message;  // a part of the error's text
  } cases[] = {
      {"empty output", "", ""},
      {"a second value", R"({"language": "Rust", "status": "x"} {})", ""},
      {"trailing text", R"({"language": "Rust", "status": "x"} x)", ""},
      {"duplicate key", R"({"language": "Rust", "status": "x", "status": "y"})",
       "duplicate field `status`"},
      {"duplicate key in a change",
       row_start +
           R"({"line_number": 0, "changes": [{"start": 0, "start": 1, "end": 2, "highlight": "x"}]})" +
           row_end,
       "duplicate field `start`"},
      {"missing status", R"({"language": "Rust"})", "missing field `status`"},
      {"missing line number", row_start + R"({"changes": []})" + row_end,
       "missing field `line_number`"},
      {"missing highlight",
       row_start + R"({"line_number": 0, "changes": [{"start": 0, "end": 1}]})" + row_end,
       "missing field `highlight`"},
      {"line number too large", row_start + R"({"line_number": 4294967296})" + row_end,
       "4294967296"},
      {"negative line number", row_start + R"({"line_number": -1})" + row_end, "-1"},
      {"negative zero", R"({"language": "R", "status": "x", "aligned_lines": [[-0, 0]]})", "-0"},
      {"a byte order mark before the value",
       "\xEF\xBB\xBF"
       R"({"language": "R", "status": "x"})",
       ""},
      {"fractional start",
       row_start +
           R"({"line_number": 0, "changes": [{"start": 1.5, "end": 2, "highlight": "x"}]})" +
           row_end,
       "1.5"},
      {"exponent", row_start + R"({"line_number": 1e2})" + row_end, "floating point"},
      {"aligned index too large",
       R"({"language": "R", "status": "x", "aligned_lines": [[0, 4294967296]]})", "4294967296"},
      {"aligned pair of three", R"({"language": "R", "status": "x", "aligned_lines": [[0, 1, 2]]})",
       "size 2"},
      {"aligned pair of one", R"({"language": "R", "status": "x", "aligned_lines": [[0]]})",
       "size 2"},
      {"language of another type", R"({"language": 5, "status": "x"})", "expected a string"},
      {"changes null", row_start + R"({"line_number": 0, "changes": null})" + row_end,
       "expected a sequence"},
      {"a row that is not an object", R"({"language": "R", "status": "x", "chunks": [[3]]})",
       "struct Row"},
      {"not an object", "[]", "struct FileReport"},
  };
  for (const auto& c : cases) {
    const auto report = read_difft_report(c.output);
    ASSERT_FALSE(report) << c.name;
    // Looks for a part of the text only, enough to show that the error names the right field or
    // value without fixing the rest of the wording.
    EXPECT_NE(report.error().one_line().find(c.message), std::string::npos)
        << c.name << ": " << report.error().one_line();
  }
}

// ---------------------------------------------------------------- mapping the report

TEST(DifftReport, MapsRowsAndGathersChangesPerLine) {
  FileReport report;
  report.language = "C";
  // Line numbers count from zero, and the third pair is an old line with no partner on the new
  // side.
  report.aligned_lines = {{0, 0}, {1, 1}, {2, std::nullopt}};
  report.chunks = {
      {ReportRow{SideLine{1, {{0, 1, "normal"}}}, SideLine{1, {}}}},
      {ReportRow{SideLine{1, {{3, 4, "keyword"}}}, std::nullopt},
       ReportRow{SideLine{2, {{0, 2, "normal"}}}, {}}},
  };
  const model::EngineDiff diff = map_difft_report(report, "a\nb = c\nxy\n", "a\nb = d\n");
  EXPECT_EQ(diff.language, "C");
  EXPECT_EQ(diff.pairs, report.aligned_lines);
  // Line 0 is aligned but in no chunk: no entry. Old line 1 gathers both chunks' changes in order.
  EXPECT_EQ(diff.old_changes, (model::LineChanges{{1, {{0, 1}, {3, 4}}}, {2, {{0, 2}}}}));
  EXPECT_EQ(diff.new_changes, (model::LineChanges{{1, {}}}));

  report.aligned_lines.clear();
  report.chunks.clear();
  // A report that aligns nothing gives no pairs even though the texts have lines. engine_diff
  // relies on this to turn to the line diff, as a test further down shows.
  EXPECT_TRUE(map_difft_report(report, "a\n", "b\n").pairs.empty());
}

// ---------------------------------------------------------------- languages and the choice

TEST(DifftLanguages, ReadsIndentedPatternsAndTakesMatchingFiles) {
  // Only lines that begin with a space carry patterns. The language names are passed over, and so
  // are the line led by a tab and the "*.py" that follows a name on its line. Patterns may be
  // separated by tabs or a no-break space, and "a*b*c" is dropped because it has two stars.
  const auto languages = read_difft_languages(
      "Rust\r\n *.rs\r\nMake\n Makefile\n Docker\n\t *.c\n Dockerfile.*\t \xC2\xA0*.d.ts\nPython "
      "*.py\n a*b*c\n");
  ASSERT_TRUE(languages);
  EXPECT_EQ(languages->names, (std::set<std::string>{"Makefile", "Docker"}));
  EXPECT_EQ(languages->extensions, (std::set<std::string>{".rs", ".d.ts"}));
  // A star that is not followed by a plain extension is kept as the text before it and the text
  // after it.
  EXPECT_EQ(languages->globs, (std::vector<DifftGlob>{{"Dockerfile.", ""}}));
  // Output without a single pattern counts as no list, not as an empty one. An empty list would
  // take no files, while no list takes them all.
  EXPECT_FALSE(read_difft_languages("Rust\nGo\n\n"));
  EXPECT_EQ(read_difft_languages(" *\n")->globs, (std::vector<DifftGlob>{{"", ""}}));

  const DifftProbe probe{"v", languages};
  const struct {
    const char* path;
    bool taken;
  } cases[] = {
      {"src/Makefile", true},
      {"lib/x.rs", true},
      {"Dockerfile.dev", true},
      {"types/a.d.ts", true},
      {"x.rsx", false},
      {"Dockerfile", false},
      {"x.py", false},
      {"src/makefile", false},
      {"a.rs/..", false},
      {"dir/x.rs/", true},
      {"", false},
  };
  // Only the last part of the path is matched, and case matters. "Dockerfile" fails because the
  // glob needs the dot, "x.rsx" because the ending must match to the end, and "a.rs/.." because it
  // ends in no file name. A slash at the end is ignored.
  for (const auto& c : cases) {
    EXPECT_EQ(difft_takes(probe, c.path), c.taken) << c.path;
  }
  // Without a list of languages there is nothing to rule a file out, so any path goes to the
  // engine.
  EXPECT_TRUE(difft_takes(DifftProbe{"v", std::nullopt}, "anything.xyz"));
}

TEST(DifftProbe, KeepsTheVersionInLowerCaseAndTheLanguagesWhenListed) {
  // The version ends in a capital E with an acute accent, bytes C3 89, and the label expects C3
  // A9. Lowering only ASCII letters would leave it as it was.
  const EngineChoice found =
      choose_diff_engine(stub({{"DIFFT_STUB_VERSION", "Difftastic 0.99.0 \xC3\x89"}}));
  ASSERT_TRUE(found.probe());
  EXPECT_EQ(found.engine_label(), "difftastic 0.99.0 \xC3\xA9 with line diff beside it");
  ASSERT_TRUE(found.probe()->languages);
  EXPECT_TRUE(found.probe()->languages->extensions.contains(".rs"));

  // Failing to list languages does not discard the engine: the probe still succeeds and has only
  // its version.
  const auto unlisted = probe_difft_languages(stub({{"DIFFT_STUB_PROBE", "list-fails"}}));
  ASSERT_TRUE(unlisted);
  EXPECT_EQ(unlisted->version, "difftastic 0.99.0 (stand-in)");
  EXPECT_FALSE(unlisted->languages);

  // Three ways to end up without an engine: the version call fails, it prints nothing, or the
  // program does not exist.
  for (const auto& command : {stub({{"DIFFT_STUB_PROBE", "version-fails"}}),
                              stub({{"DIFFT_STUB_PROBE", "version-empty"}}),
                              DifftCommand{"drevik-test-no-such-difft", {}}}) {
    const EngineChoice none = choose_diff_engine(command);
    EXPECT_FALSE(none.probe()) << command.program;
    EXPECT_EQ(none.engine_label(), "line diff");
    const auto diff = none.engine_diff("a.rs", "a\n", "b\n");
    ASSERT_TRUE(diff);
    // The whole result must equal the plain line diff, so no note is set: lacking difftastic is
    // not a failure to report on a file.
    EXPECT_EQ(*diff, diff_lines("a\n", "b\n"));
  }
}

// ---------------------------------------------------------------- running the engine on files

EngineChoice stand_in_choice(const std::string& program = stand_in) {
  return EngineChoice("test", DifftProbe{"difftastic 0.99.0 (stand-in)", std::nullopt},
                      DifftCommand{program, {}});
}

TEST(DifftEngine, NarrowsStringChangesOfTheReport) {
  const std::string old_text = "fn main() {\nlet s = \"hello world\";\n";
  const std::string new_text = "fn main() {\nlet s = \"hello there\";\n}\n";
  const auto diff = stand_in_choice().engine_diff("src/greet.rs", old_text, new_text);
  ASSERT_TRUE(diff) << diff.error().text();
  EXPECT_EQ(diff->language, "Rust");
  EXPECT_EQ(diff->pairs, (std::vector<model::LinePair>{{0, 0}, {1, 1}, {std::nullopt, 2}}));
  // Ranges count from zero and leave out their end. The quote opens at 8, "hello" fills 9 to 13
  // and the space is 14, so "world" is 15 up to 20. "there" is as long, so both sides have the
  // same range, and the shared "hello" is left unmarked.
  EXPECT_EQ(diff->old_changes, (model::LineChanges{{1, {{15, 20}}}}));
  EXPECT_EQ(diff->new_changes, (model::LineChanges{{1, {{15, 20}}}, {2, {{0, 1}}}}));
}

TEST(DifftEngine, FeedsLargeSidesAndReadsLoudOutputWithoutStalling) {
  const std::string old_text(200000, 'a');
  std::string new_text;
  // Makes 30000 lines of 5 bytes, 150000 in all. Like the old side, that is more than a pipe
  // usually holds, so the writing cannot finish until the child reads.
  for (int k = 0; k < 30000; ++k) new_text += "line\n";
  const auto choice = stand_in_choice();
  const struct {
    const char* path;
    std::string old_text;
    std::string language;
  } cases[] = {
      {"echo/big.rs", old_text, "Echo 200000 150000"},
      {"echo/empty.rs", "", "Echo 0 150000"},
      {"loud/big.rs", old_text, "Loud"},
      {"fail/no-read.rs", old_text, "Rust"},  // never reads: its writers meet a broken pipe
  };
  for (const auto& c : cases) {
    const auto diff = choice.engine_diff(c.path, c.old_text, new_text);
    ASSERT_TRUE(diff) << c.path << ": " << diff.error().text();
    EXPECT_EQ(diff->language, c.language) << c.path;
  }
  // Several files at once, each with its own child and writers.
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and no lock is needed. The
  // elements are read only after the joins.
  std::vector<std::string> languages(4);
  for (std::size_t k = 0; k < 4; ++k) {
    // The index is captured by value because the loop goes on changing k while the threads run.
    threads.emplace_back([&, k] {
      // The lengths differ by one byte from thread to thread, so output that reached the wrong
      // caller would show in the counts.
      const auto diff = choice.engine_diff("echo/x.rs", std::string(70000 + k, 'x'), new_text);
      languages[k] = diff ? diff->language : diff.error().text();
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(languages[k], "Echo " + std::to_string(70000 + k) + " 150000");
}

TEST(DifftEngine, FallsBackToTheLineDiffWhenTheEngineFails) {
  test::TempDir dir;
  const auto log_path = dir.path() / "run.log";
  // Opened before anything runs, because the checks below read this file to see why each fallback
  // was made.
  ASSERT_TRUE(log::open_log(log_path));
  const auto choice = stand_in_choice();
  const std::string old_text = "a\nb\n";
  const std::string new_text = "a\nc\n";
  // The line diff, with a note of its own for the file's header.
  model::EngineDiff failed_lines = diff_lines(old_text, new_text);
  failed_lines.note = "difft failed on this file — comparing lines instead";
  // An exit with an error status and a death by signal lead to the same diff and the same note.
  for (const char* path : {"fail/exit2.rs", "fail/signal.rs"}) {
    const auto diff = choice.engine_diff(path, old_text, new_text);
    ASSERT_TRUE(diff) << path << ": " << diff.error().text();
    EXPECT_EQ(*diff, failed_lines) << path;
  }
  // A report that aligns nothing: the line diff's rows under the engine's language, and nothing
  // went wrong to note.
  const auto unaligned = choice.engine_diff("unaligned.rs", old_text, new_text);
  ASSERT_TRUE(unaligned);
  EXPECT_EQ(unaligned->language, "Rust");
  // The pairs come from the line diff, but the language the engine found is kept.
  EXPECT_EQ(unaligned->pairs, diff_lines(old_text, new_text).pairs);
  EXPECT_EQ(unaligned->note, std::nullopt);

  // Reports whose rows leave a line out, or name one past a side's end (the stand-in prints a
  // report with the rows [0, 0] and [1, 1] for this path): the line diff's rows, so an added
  // line is never hidden.
  const struct {
    // The third field is the reason expected in the log.
    std::string old_text, new_text, logged;
  } partial[] = {
      {"a\nb\n", "a\nb\nadded\n", "line 3 of the new side is in none of its rows"},
      {"a\nb\nc\n", "a\nb\n", "line 3 of the old side is in none of its rows"},
      {"a\n", "a\nb\n", "its row names line 2 of the old side, which has 1"},
  };
  for (const auto& c : partial) {
    const auto diff = choice.engine_diff("fail/no-read.rs", c.old_text, c.new_text);
    ASSERT_TRUE(diff) << c.logged;
    EXPECT_EQ(diff->language, "Rust") << c.logged;
    EXPECT_EQ(diff->pairs, diff_lines(c.old_text, c.new_text).pairs) << c.logged;
    EXPECT_EQ(diff->note, "difft's report left lines out — comparing lines instead") << c.logged;
    // The search text runs from the bracket before the message to the line's end, so nothing may
    // follow the reason on that line.
    EXPECT_NE(
        test::read_file(log_path).find(
            "] difft's report of fail/no-read.rs does not account for every line, so it is drawn "
            "line by line: " +
            c.logged + "\n"),
        std::string::npos)
        << c.logged;
  }

  // One level below engine_diff the same failure is still an error, carrying the message of the
  // failed run. Turning it into a line diff is engine_diff's doing.
  const auto failure = run_difft(DifftCommand{stand_in, {}}, "fail/exit2.rs", old_text, new_text);
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error(),
            (DiffEngineError{
                EngineFailed{"difft", "fail/exit2.rs", "error: could not parse the old side"}}));
  EXPECT_NE(test::read_file(log_path).find("] difft failed on fail/exit2.rs, so it is drawn line "
                                           "by line: error: could not parse the old side\n"),
            std::string::npos);

  // A difftastic that ran and could not be waited for (an ignored SIGCHLD reaps it unseen): the
  // line diff, and the log says what failed.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  // The earlier setting is kept in before, because a signal's disposition belongs to the whole
  // process and would otherwise carry over into later tests.
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
  const auto unwaited = choice.engine_diff("plain.rs", old_text, new_text);
  ::sigaction(SIGCHLD, &before, nullptr);
  // Checked only after the signal setting is put back: a failed ASSERT leaves the test at once and
  // would skip the restoring.
  ASSERT_TRUE(unwaited) << unwaited.error().text();
  EXPECT_EQ(*unwaited, failed_lines);
  EXPECT_NE(test::read_file(log_path).find("] difft failed on plain.rs, so it is drawn line by "
                                           "line: difftastic could not be waited for: No child "
                                           "processes\n"),
            std::string::npos)
      << test::read_file(log_path);
}

TEST(DifftEngine, ReturnsUnreadableReportsAndAMissingEngine) {
  const auto choice = stand_in_choice();
  for (const char* path : {"fail/bad-json.rs", "fail/trailing.rs"}) {
    // A report that cannot be read is not replaced by a line diff: the caller gets an error that
    // names the engine's version, since its output format may have changed.
    const auto diff = choice.engine_diff(path, "a\n", "b\n");
    ASSERT_FALSE(diff) << path;
    const auto* unparsable = std::get_if<Unparsable>(&diff.error().value);
    ASSERT_NE(unparsable, nullptr) << diff.error().debug_text();
    EXPECT_EQ(unparsable->version, "Difftastic 0.99.0 (stand-in)");  // asked afresh, case kept
    EXPECT_EQ(
        diff.error().text(),
        fmt::format(
            "could not read what difft printed for {} (Difftastic 0.99.0 (stand-in)); its output "
            "format is explicitly unstable and may have changed shape",
            path));
    // The reader's own complaint is kept as the single cause beneath the general message.
    EXPECT_EQ(diff.error().to_error().causes.size(), 1u);
  }
  // Here the program cannot be asked for its version either. The error stays Unparsable and says
  // so in place of the version, so the second failure does not hide the first.
  const auto gone = parse_difft_report("", "x.rs", DifftCommand{"drevik-test-no-such-difft", {}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(std::get<Unparsable>(gone.error().value).version,
            "version unknown \xE2\x80\x94 asking the engine for it failed too");

  // Removed after the probe: the files it would take fail; the others still get the line diff.
  const EngineChoice removed("x", DifftProbe{"v", DifftLanguages{{}, {".rs"}, {}}},
                             DifftCommand{"drevik-test-no-such-difft", {}});
  const auto missing = removed.engine_diff("a.rs", "a\n", "b\n");
  // A missing program is an error, unlike one that ran and failed, which gives a line diff with a
  // note.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "difft is not installed, or not on PATH");
  EXPECT_EQ(missing.error().debug_text(), "EngineMissing { engine: \"difft\" }");
  // The probe does not list .txt, so this file goes straight to the line diff and the missing
  // program is not needed.
  EXPECT_TRUE(removed.engine_diff("a.txt", "a\n", "b\n"));
}

}  // namespace
}  // namespace drevik::diff
