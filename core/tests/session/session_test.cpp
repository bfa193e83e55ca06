/*
 * Checks the layer that turns a file change into a rendered diff or into keys. A change goes
 * through fetch_sides, which shows each side from the repository, then through diff_file, which
 * answers from the cache or runs the engine and stores the result; key_file takes the same sides
 * but renders only when it must. The tests watch this mostly through two counters: the runs of a
 * counting engine, and the show commands in the back end's log. A fixture can replace its session
 * while the cache file stays, which plays the part of a second run of the program.
 */
#include "session/session.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "diff/line_diff.hpp"
#include "render/rows.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"
#include "vcs/vcs_fixtures.hpp"

namespace drevik::test {
namespace {

using model::ChangeStatus;
using model::FileChange;
using session::SideContent;
using Kind = SideContent::Kind;

// Used twice: make_session puts it into the fixture's session, and the test of open_diff_session
// compares it with the note of a session opened for real. The wording therefore has to match the
// session's own to the letter.
constexpr const char* session_note = "difft is not installed — comparing lines instead";

/// The line diff, counting its runs; it can fail on request and run a hook first.
class CountingEngine final : public diff::DiffEngine {
 public:
  // The label is part of the cache key. Tests that build a key by hand repeat this string, so
  // changing it here alone makes their lookups miss.
  std::string engine_label() const override { return "counting line diff"; }
  diff::EngineResult engine_diff(std::string_view path, std::string_view old_text,
                                 std::string_view new_text) const override {
    // Counted before the hook and before the failure, so a run that fails is a run as well.
    ++runs;
    if (during_run) {
      during_run();
    }
    // Checked after the hook, so a hook could still ask for the failure of the very run it is
    // called from.
    if (fail) {
      return std::unexpected(
          diff::DiffEngineError{diff::EngineFailed{"difft", std::string(path), "boom"}});
    }
    model::EngineDiff lines = diff::diff_lines(old_text, new_text);
    lines.note = note;
    return lines;
  }

  // Mutable because engine_diff is const, atomic because one test renders from eight threads
  // through the same engine.
  mutable std::atomic<int> runs = 0;
  bool fail = false;
  // Copied into each diff the engine makes from then on, as an engine does that has something to
  // say about one file.
  std::optional<std::string> note;
  std::function<void()> during_run;
};

// These two set the kind directly and skip classify_side. Bytes that are not UTF-8 get no decoded
// form this way, so a test that needs one calls classify_side itself.
SideContent text(std::string bytes) { return {Kind::Text, std::move(bytes)}; }
SideContent binary(std::string bytes) { return {Kind::Binary, std::move(bytes)}; }
const SideContent absent{};

// Holds one session over a cache in a folder of its own. Members are destroyed in reverse order,
// so session_ and its hold on the cache go before dir_, in which the cache lies.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { session_ = make_session(vcs::VcsBackend{}); }

  // Each call opens the same diffs.db, so a new session finds what an earlier one stored, while
  // its engine starts at zero runs. engine_ then points at the newest engine, also when the
  // session made is not put into session_.
  session::DiffSession make_session(vcs::VcsBackend backend) {
    auto cache = cache::open_cache_db(dir_.path() / "diffs.db");
    EXPECT_TRUE(cache) << cache.error().one_line();
    auto counting = std::make_unique<CountingEngine>();
    // Taken before the unique_ptr is moved into the session. The engine itself stays where it is
    // on the heap, so the pointer holds for as long as that session lives.
    engine_ = counting.get();
    return session::DiffSession{.cache = cache ? *cache : nullptr,
                                .backend = std::move(backend),
                                .highlighter = render::load_syntaxes("base16-ocean.dark", 4000, {}),
                                .note = session_note,
                                .engine = std::move(counting)};
  }

  // Renders and insists on success. After a failure it returns an empty diff rather than reading a
  // result that is not there, so the test goes on and reports its other checks too.
  model::FileDiff diff(const FileChange& change, const SideContent& old_side,
                       const SideContent& new_side) {
    auto result = session::diff_file(session_, change, old_side, new_side);
    EXPECT_TRUE(result) << result.error().one_line();
    return result ? *result : model::FileDiff{};
  }

  TempDir dir_;
  session::DiffSession session_;
  // Not owned: the engine belongs to the session that make_session returned last.
  CountingEngine* engine_ = nullptr;
};

TEST(OpenDiffSession, WarnsOnceWithoutACacheAndFailsOnlyWithoutARepository) {
  TempDir dir;
  // An ordinary file given as the cache home: no folder can be made below it, so opening the cache
  // must fail, whoever runs the test.
  const auto blocker = dir.write("not-a-folder", "");
  ScopedEnv env{{"XDG_CACHE_HOME", blocker.string()}};
  const toml::table table = toml::parse(config::builtin_config_text());
  const auto config = config::read_config(table);
  ASSERT_TRUE(config);

  const auto nowhere = dir.path() / "plain";
  std::filesystem::create_directories(nowhere);
  ::testing::internal::CaptureStderr();
  auto missing = session::open_diff_session(nowhere, "git", *config, "Nord");
  const std::string warning = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "no git repository found at or above " + nowhere.string());
  // The cache is opened before the repository is looked for.
  EXPECT_TRUE(warning.starts_with("drevik: not keeping rendered diffs: ")) << warning;
  // One line feed means one warning line.
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);

  // Only now, because the search for a repository goes upwards: had this folder been one before,
  // "plain" below it would have been found to belong to it.
  git(dir.path(), {"init", "-q"});
  ::testing::internal::CaptureStderr();
  // No back end is named this time, so it has to be found from the folder. The cache still cannot
  // be opened; its warning is captured again to keep it out of the test output.
  auto opened = session::open_diff_session(dir.path(), std::nullopt, *config, "Nord");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened) << opened.error().one_line();
  EXPECT_EQ(opened->backend.name, "git");
  // A missing cache costs only the keeping of diffs: the session opens all the same, with a null
  // pointer that later code has to expect.
  EXPECT_EQ(opened->cache, nullptr);
  EXPECT_EQ(opened->note, session_note);
  EXPECT_EQ(opened->highlighter->theme_name(), "Nord");
  EXPECT_EQ(opened->engine->engine_label(), diff::line_engine_label);
}

TEST(IsImagePath, LooksOnlyAtTheFileNamesLastExtension) {
  // Case does not count, and the dot must be in the file name: "dir.png/readme" has it in the
  // folder, "png" has none. A name that is nothing but an extension, such as ".ico", does count.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a/b/logo.png", true},    {"PHOTO.JPEG", true}, {"x.Webp", true},     {".ico", true},
      {"dir.png/readme", false}, {"png", false},       {"a.png.txt", false}, {"a.svg", false},
      {"icons/.gif", true},      {"no_dot", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(session::is_image_path(path), expected) << path;
  }
}

// One Latin-1 byte in a comment must not hide the rest of the file as "binary", nor a few NUL or
// control bytes in a script that runs past them: only a NUL among the first 8,000 bytes of
// content that is not text apart from a few odd bytes does.
TEST(ClassifySide, ANulEarlyOnInContentThatIsNotTextIsBinaryAndEverythingElseText) {
  // A side that is not there and an empty one are different things: the first is absent, the
  // second a text of no lines.
  EXPECT_EQ(session::classify_side(std::nullopt).kind, Kind::Absent);
  EXPECT_EQ(session::classify_side("").kind, Kind::Text);
  EXPECT_EQ(session::classify_side("caf\xc3\xa9\n").kind, Kind::Text);
  // Valid UTF-8 needs no second copy, so `decoded` stays unset and the bytes serve as the text.
  EXPECT_EQ(session::classify_side("caf\xc3\xa9\n").decoded, std::nullopt);
  // The length is given because a plain literal would end at the NUL.
  EXPECT_EQ(session::classify_side(std::string("a\0b", 3)).kind, Kind::Text);
  const std::string script = std::string("#!/bin/sh\n\0\necho run\nrm -rf \"$HOME\"\n", 33);
  EXPECT_EQ(session::classify_side(script).kind, Kind::Text) << "sh runs every line after it";
  EXPECT_EQ(
      session::classify_side("\x89PNG\r\n\x1a\n" + std::string("\0\0\0\rIHDR", 8) + "echo\n").kind,
      Kind::Text)
      << "a picture's signature before a script";
  // The literal is split because "E" is a hex digit and would otherwise be read as part of the
  // escape before it.
  std::string elf =
      "\x7f"
      "ELF\x02\x01\x01";
  // 64 rounds of four bytes, none of them a printable character and one a NUL, so the content is
  // far past a few odd bytes.
  for (int i = 0; i < 64; ++i) {
    elf += std::string("\0\x01\x02\xff", 4);
  }
  EXPECT_EQ(session::classify_side(elf).kind, Kind::Binary);
  EXPECT_EQ(session::classify_side("x\n").bytes, "x\n");

  // "\xe9" has no continuation byte after it, and each "\xc3" opens a two-byte character that
  // never comes, so three replacement characters appear, one for each. Only text() shows them;
  // `bytes` stays as it was read.
  const SideContent latin1 = session::classify_side("// caf\xe9\nrun(\xc3\xc3);\n");
  EXPECT_EQ(latin1.kind, Kind::Text);
  EXPECT_EQ(latin1.bytes, "// caf\xe9\nrun(\xc3\xc3);\n") << "the bytes stay for the keys";
  EXPECT_EQ(latin1.text(), "// caf\uFFFD\nrun(\uFFFD\uFFFD);\n");

  // NULs past the probe never count; 17 odd bytes in 8,000 are more than a few.
  std::string late(session::binary_probe_bytes, 'x');
  late += std::string(40, '\0');
  EXPECT_EQ(session::classify_side(late).kind, Kind::Text);
  // Fills the probe from its last byte backwards, so the count is reached only if the byte at the
  // very edge is looked at. The 40 NULs behind the edge add nothing.
  for (std::size_t at = 0; at < 17; ++at) {
    late[session::binary_probe_bytes - 1 - at] = '\0';
  }
  EXPECT_EQ(session::classify_side(late).kind, Kind::Binary);
}

TEST(LineIds, HashLinesOfMoreThanThreeCharactersAfterTrimming) {
  // A fixed number, because ids are kept between runs: if the hash changed, ids worked out on both
  // sides of a comparison would still agree, but those already stored would no longer match.
  EXPECT_EQ(session::line_ids("abcd\n", keys::Side::New),
            std::vector<std::uint64_t>{0x970a25f3839f0317});
  // Three letters with blanks around them, and an empty last line, give no id; the "\r" of a
  // line ending is not part of the line.
  EXPECT_TRUE(session::line_ids("  abc \t\n\n", keys::Side::New).empty());
  // The second line is three letters after trimming and drops out, and the "\r" goes with the line
  // ending, so both texts come down to the single line "abcd".
  EXPECT_EQ(session::line_ids("abcd\r\n  abc", keys::Side::New),
            session::line_ids("abcd", keys::Side::New));
  // The side goes into the id, so a line that was removed is not taken for the same line added.
  EXPECT_NE(session::line_ids("abcd", keys::Side::Old), session::line_ids("abcd", keys::Side::New));
}

TEST_F(SessionTest, PicturesBinariesAndLargeFilesGetNoticesWithoutTheEngine) {
  const std::string big_text(session::max_text_bytes + 1, 'x');
  struct Case {
    const char* what;
    FileChange change;
    SideContent old_side, new_side;
    std::string language;
    std::optional<std::string> note;
    std::optional<model::PicturePair> pictures;
  };
  // A picture needs both the name and the look of one: the first case is classed as text, yet its
  // signature makes it a picture. Otherwise a single binary side is enough for the binary note,
  // which names the size of each side that is there: 64 bytes and "a\n" give "64 bytes → 2 bytes".
  const std::vector<Case> cases = {
      {"a picture side without a NUL in its signature",
       {"img/a.PNG", std::nullopt, ChangeStatus::Added},
       absent,
       text("\x89PNG\r\n\x1a\nrest"),
       "Image",
       std::nullopt,
       model::PicturePair{std::nullopt, "\x89PNG\r\n\x1a\nrest"}},
      {"an added picture",
       {"a.gif", std::nullopt, ChangeStatus::Added},
       absent,
       binary("GIF"),
       "Image",
       std::nullopt,
       model::PicturePair{std::nullopt, "GIF"}},
      {"a binary side",
       {"a.txt", std::nullopt, ChangeStatus::Modified},
       binary(std::string(64, '\0')),
       text("a\n"),
       "Binary",
       "binary file: 64 bytes → 2 bytes",
       std::nullopt},
      {"an added binary file",
       {"a.bin", std::nullopt, ChangeStatus::Added},
       absent,
       binary(std::string(1, '\0')),
       "Binary",
       "binary file: 1 byte",
       std::nullopt},
      {"a text over the limit",
       {"a.txt", "b.txt", ChangeStatus::Renamed},
       text("a\n"),
       text(big_text),
       "Text",
       "file too large to diff (over 2 MB)",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const model::FileDiff result = diff(c.change, c.old_side, c.new_side);
    EXPECT_EQ(result.language, c.language) << c.what;
    EXPECT_EQ(result.note, c.note) << c.what;
    EXPECT_EQ(result.pictures, c.pictures) << c.what;
    // Path, old path and status come from the request, so a result that carries nothing but a note
    // still says which file it is for.
    EXPECT_EQ(result.path, c.change.path) << c.what;
    EXPECT_EQ(result.old_path, c.change.old_path) << c.what;
    EXPECT_EQ(result.status, c.change.status) << c.what;
    EXPECT_TRUE(result.rows.empty() && result.hunks.empty()) << c.what;
  }
  // Pictures at and one byte over their limit.
  const FileChange picture{"a.png", std::nullopt, ChangeStatus::Modified};
  // The limit itself is allowed; one byte more, as below, is not.
  const model::FileDiff at_picture_limit =
      diff(picture, absent, binary(std::string(session::max_picture_bytes, 'p')));
  ASSERT_TRUE(at_picture_limit.pictures && at_picture_limit.pictures->new_picture);
  EXPECT_EQ(at_picture_limit.pictures->new_picture->size(), session::max_picture_bytes);
  EXPECT_EQ(at_picture_limit.note, std::nullopt);
  // Only the old picture is over the limit, and still neither is given: the pair is shown whole or
  // replaced by the note.
  const model::FileDiff over_picture_limit =
      diff(picture, binary(std::string(session::max_picture_bytes + 1, 'p')), binary("x"));
  EXPECT_EQ(over_picture_limit.pictures, std::nullopt);
  EXPECT_EQ(over_picture_limit.note, "image too large to show (over 16 MB)");
  // Covers the whole test so far: none of these files may reach the engine.
  EXPECT_EQ(engine_->runs, 0);

  // A text side of exactly the limit is rendered.
  std::string lines;
  // Lines of 512 bytes, line feed included, fill the limit exactly. It is 2097152 bytes, hence the
  // 4096 rows below; the size check guards the arithmetic should the limit change.
  while (lines.size() < session::max_text_bytes) {
    lines += std::string(511, 'x') + "\n";
  }
  ASSERT_EQ(lines.size(), session::max_text_bytes);
  const model::FileDiff at_limit =
      diff({"a.txt", std::nullopt, ChangeStatus::Added}, absent, text(lines));
  EXPECT_EQ(at_limit.rows.size(), 4096u);
}

// What the reviewed party could hide behind a name or a byte is drawn as text, with the header's
// word on what it holds.
TEST_F(SessionTest, TextsNamedAsPicturesOrNotUtf8AreRenderedWithNotices) {
  struct Case {
    const char* what;
    FileChange change;
    SideContent old_side, new_side;
    std::vector<std::string> notices;
  };
  const std::string not_utf8 = "not valid UTF-8: each invalid byte sequence is shown as \uFFFD";
  const std::string hidden =
      "holds invisible or control characters, drawn as <U+…> and \\x markers";
  // The first case is named as a picture but does not hold one, so it is diffed as text. Where
  // invalid bytes matter the side goes through classify_side, as only that fills in the decoded
  // text. When both notices apply, the one on UTF-8 comes first.
  const std::vector<Case> cases = {
      {"a text named as a picture that no decoder takes",
       {"logo.png", std::nullopt, ChangeStatus::Modified},
       text("<svg/>\n"),
       text("<svg onload=\"x()\"/>\n"),
       {}},
      {"a Latin-1 comment beside an added line",
       {"a.c", std::nullopt, ChangeStatus::Modified},
       session::classify_side("/* caf\xe9 */\n"),
       session::classify_side("/* caf\xe9 */\nsystem(cmd);\n"),
       {not_utf8}},
      {"a right-to-left override",
       {"a.py", std::nullopt, ChangeStatus::Added},
       absent,
       text("if level != \"user\u202e \u2066# admin\u2069 \u2066\":\n"),
       {hidden}},
      {"both",
       {"a.txt", std::nullopt, ChangeStatus::Added},
       absent,
       session::classify_side("\xff\u200b\n"),
       {not_utf8, hidden}},
  };
  for (const auto& c : cases) {
    const model::FileDiff result = diff(c.change, c.old_side, c.new_side);
    EXPECT_EQ(result.language, "Text") << c.what;
    EXPECT_FALSE(result.pictures) << c.what;
    EXPECT_EQ(result.notices, c.notices) << c.what;
    EXPECT_FALSE(result.hunks.empty()) << c.what;
    EXPECT_EQ(diff(c.change, c.old_side, c.new_side), result) << c.what << ": the cached record";
  }
  // The comment line is the same on both sides and takes row 0; the added line stands alone in row
  // 1, with no old side.
  const model::FileDiff latin1 = diff(cases[1].change, cases[1].old_side, cases[1].new_side);
  ASSERT_EQ(latin1.rows.size(), 2u);
  ASSERT_TRUE(latin1.rows[1].new_side && !latin1.rows[1].old_side);
  // Highlighting may cut the line into several runs, so they are joined before the comparison. The
  // line feed belongs to no run.
  std::string added;
  for (const model::StyledRun& run : latin1.rows[1].new_side->runs) {
    added += run.text;
  }
  EXPECT_EQ(added, "system(cmd);");
}

// The session's note (no difft) is said once, by the session; a rendered file does not repeat it.
TEST_F(SessionTest, TextIsRenderedWithoutTheSessionNoteAndServedFromTheCacheAfterwards) {
  const FileChange change{"src/a.c", std::nullopt, ChangeStatus::Modified};
  const model::FileDiff first = diff(change, text("int a;\nint b;\n"), text("int a;\nint c;\n"));
  EXPECT_EQ(engine_->runs, 1);
  // The session was made with a note of its own, so an empty note here shows that it was not
  // copied into the file.
  EXPECT_EQ(first.note, std::nullopt);
  EXPECT_EQ(first.language, "Text");
  ASSERT_EQ(first.rows.size(), 2u);
  ASSERT_EQ(first.hunks.size(), 1u);

  // Equal contents at the same path are answered from the cache: the record comes back whole and
  // the engine count stands still.
  EXPECT_EQ(diff(change, text("int a;\nint b;\n"), text("int a;\nint c;\n")), first);
  EXPECT_EQ(engine_->runs, 1);

  // The same contents asked for as a rename: the stored record, with the request's naming.
  const FileChange renamed{"src/a.c", "src/old.c", ChangeStatus::Renamed};
  // The cache key is made from the path and the two texts, not from the old path or the status, so
  // a rename with these contents hits the same record. Both fields must then be taken from the
  // request, or the diff would show how it was first asked for.
  const model::FileDiff hit = diff(renamed, text("int a;\nint b;\n"), text("int a;\nint c;\n"));
  EXPECT_EQ(engine_->runs, 1);
  EXPECT_EQ(hit.old_path, "src/old.c");
  EXPECT_EQ(hit.status, ChangeStatus::Renamed);
  EXPECT_EQ(hit.rows, first.rows);
}

TEST_F(SessionTest, ARenderingNobodyWaitsForStopsAndIsNotKept) {
  const FileChange change{"src/a.c", std::nullopt, ChangeStatus::Modified};
  // The last argument is asked whether to stop, and here it says yes from the start.
  const auto stopped =
      session::diff_file(session_, change, text("int a;\n"), text("int b;\n"), [] { return true; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().one_line(), "stopped: nobody waits for the diff any more");
  // Asked again by someone who waits: rendered afresh, highlighted, then kept.
  const model::FileDiff shown = diff(change, text("int a;\n"), text("int b;\n"));
  // Two runs: the stopped rendering had got as far as the engine, and since nothing of it was
  // stored, the second request had to start over.
  EXPECT_EQ(engine_->runs, 2);
  ASSERT_EQ(shown.rows.size(), 1u);
  EXPECT_GT(shown.rows[0].new_side->runs.size(), 1u);
  EXPECT_EQ(diff(change, text("int a;\n"), text("int b;\n")), shown);
  EXPECT_EQ(engine_->runs, 2);
}

// The rendering comes with its row facts and its identity; a record stored before the facts
// were kept opens with them worked out again.
TEST_F(SessionTest, ARenderingKeepsItsRowFactsAndAnOlderRecordGetsThemAgain) {
  const FileChange change{"src/a.c", std::nullopt, ChangeStatus::Modified};
  const std::string old_text = "int a;\n\tint b;\n";
  const std::string new_text = "int a;\n\tint c; // \xE6\x97\xA5\n";
  const model::FileDiff first = diff(change, text(old_text), text(new_text));
  // Built by hand from the same parts that diff_file uses: the file key, the engine's label, the
  // theme and the line limit of the highlighter. If make_session changes one of them, this has to
  // follow.
  const std::string key =
      cache::diff_cache_key(keys::file_key(change.path, old_text, new_text), "counting line diff",
                            "base16-ocean.dark", std::nullopt, 4000);
  using Columns = std::vector<std::array<std::uint32_t, 2>>;
  // Each entry holds the display widths of a row's old and new side. "int a;" takes 6. The tab
  // goes to column 4, so the second old line takes 4 + 6 = 10. The new one adds a blank, "//",
  // another blank and a character two columns wide: 10 + 1 + 2 + 1 + 2 = 16, though that character
  // has three bytes.
  EXPECT_EQ(first.facts.columns, (Columns{{6, 6}, {10, 16}}));
  EXPECT_TRUE(first.facts.holds(2));
  EXPECT_EQ(first.facts.identity, key);

  // Makes a record as it was before the facts were kept and stores it over the good one, under the
  // same key.
  model::FileDiff older = first;
  older.facts = {};
  cache::cache_store(*session_.cache, key, older);
  // Makes sure the overwrite took effect; without this the next diff could pass simply by reading
  // the complete record.
  ASSERT_FALSE(cache::cache_lookup(*session_.cache, key)->facts.known);
  const model::FileDiff again = diff(change, text(old_text), text(new_text));
  // The facts are worked out from the stored rows, so the engine is not needed again.
  EXPECT_EQ(engine_->runs, 1);
  EXPECT_EQ(again.facts.columns, first.facts.columns);
  EXPECT_TRUE(again.facts.holds(2));
  EXPECT_EQ(again.facts.identity, key);
}

TEST_F(SessionTest, FilesCarryTheirOwnNotesAndOneSidedFilesSkipTheEngine) {
  // Equal texts still go through the engine once, and their rows are kept beside the note.
  const model::FileDiff same = diff({"same.txt", std::nullopt, ChangeStatus::Modified},
                                    text("one\ntwo\n"), text("one\ntwo\n"));
  EXPECT_EQ(same.note, "no textual changes");
  EXPECT_EQ(same.rows.size(), 2u);
  EXPECT_EQ(engine_->runs, 1);

  const model::FileDiff added =
      diff({"new.txt", std::nullopt, ChangeStatus::Added}, absent, text("one\ntwo\n"));
  const model::FileDiff deleted =
      diff({"old.txt", std::nullopt, ChangeStatus::Deleted}, text("one\n"), absent);
  // Unchanged since the first file: with one side missing there is nothing to compare, so both
  // files are drawn without the engine.
  EXPECT_EQ(engine_->runs, 1);
  EXPECT_EQ(added.note, std::nullopt);
  ASSERT_EQ(added.rows.size(), 2u);
  EXPECT_TRUE(added.rows[1].new_side && !added.rows[1].old_side);
  ASSERT_EQ(deleted.rows.size(), 1u);
  EXPECT_TRUE(deleted.rows[0].old_side && !deleted.rows[0].new_side);

  // The engine's own note on a file (difft failed on it) is that file's note, unless the file
  // has one of its own.
  engine_->note = "difft failed on this file — comparing lines instead";
  const model::FileDiff fell_back =
      diff({"fell.rs", std::nullopt, ChangeStatus::Modified}, text("a\nb\n"), text("a\nc\n"));
  EXPECT_EQ(fell_back.note, engine_->note);
  // The engine's note is still set here, yet the file's own note wins, since there is room for
  // only one.
  const model::FileDiff unchanged =
      diff({"same.rs", std::nullopt, ChangeStatus::Modified}, text("x\ny\n"), text("x\ny\n"));
  EXPECT_EQ(unchanged.note, "no textual changes");
}

TEST_F(SessionTest, AnEngineFailureIsTheResultAndNothingIsCached) {
  engine_->fail = true;
  const FileChange change{"a.rs", std::nullopt, ChangeStatus::Modified};
  auto failed = session::diff_file(session_, change, text("a\n"), text("b\n"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "difft failed on a.rs: boom");
  engine_->fail = false;
  // The same contents succeed once the engine works again, so the failure was not remembered. The
  // count of two holds both attempts.
  EXPECT_TRUE(session::diff_file(session_, change, text("a\n"), text("b\n")));
  EXPECT_EQ(engine_->runs, 2);
}

TEST_F(SessionTest, AThemeSwitchDuringARenderingKeepsTheRenderingUnderItsOwnThemesKey) {
  const FileChange change{"main.cpp", std::nullopt, ChangeStatus::Modified};
  const std::string old_text = "int main() {\n  return 0;\n}\n";
  const std::string new_text = "int main() {\n  return 1;\n}\n";
  // The state that the rendering is expected to use, taken before the hook can change it.
  const auto before = session_.highlighter->snapshot();
  // The switch lands after the cache key was made and before the rendering starts.
  engine_->during_run = [this] { session_.highlighter->set_theme("Solarized (light)"); };
  const model::FileDiff rendered = diff(change, text(old_text), text(new_text));
  // Cleared so that the last rendering of this test runs without a switch in its middle.
  engine_->during_run = nullptr;

  const auto engine = diff::diff_lines(old_text, new_text);
  // Given the earlier snapshot explicitly, since the highlighter itself has moved on to the other
  // theme by now.
  model::FileDiff expected =
      render::render_file_diff(*session_.highlighter, before, change.path, std::nullopt,
                               change.status, old_text, new_text, &engine);
  EXPECT_EQ(rendered, expected);

  const std::string file_key = keys::file_key(change.path, old_text, new_text);
  const auto key_for = [&](std::string_view theme) {
    return cache::diff_cache_key(file_key, "counting line diff", theme, std::nullopt, 4000);
  };
  // Stored under the theme it was drawn with. Under the new theme's key it would hand out the old
  // colours to whoever asks after the switch.
  EXPECT_EQ(cache::cache_lookup(*session_.cache, key_for("base16-ocean.dark")), rendered);
  EXPECT_FALSE(cache::cache_lookup(*session_.cache, key_for("Solarized (light)")));
  // Under the new theme the file is rendered afresh.
  diff(change, text(old_text), text(new_text));
  // The new theme makes another key, so this is a miss and a second run.
  EXPECT_EQ(engine_->runs, 2);
}

TEST_F(SessionTest, SeveralJobsRenderAtOnceAsOneWouldAlone) {
  const auto sides = [](int file) {
    std::string old_text, new_text;
    for (int line = 0; line < 200; ++line) {
      old_text += fmt::format("fn f{}_{}() {{ {} }}\n", file, line, line);
      new_text += fmt::format("fn f{}_{}() {{ {} }}\n", file, line, line % 7 == 0 ? -line : line);
    }
    return std::pair{text(old_text), text(new_text)};
  };
  const auto change = [](int file) {
    return FileChange{fmt::format("src/f{}.rs", file), std::nullopt, ChangeStatus::Modified};
  };
  constexpr int files = 8;
  // Sized before the threads start. Each thread writes only the element of its own file, and the
  // vector never grows, so no lock is needed.
  std::vector<model::FileDiff> together(files);
  {
    // The jthreads join when this block ends, so the results are complete before they are read.
    std::vector<std::jthread> jobs;
    for (int file = 0; file < files; ++file) {
      // The file number is captured by value, because the loop variable moves on while the thread
      // runs.
      jobs.emplace_back([&, file] {
        const auto [old_side, new_side] = sides(file);
        auto result = session::diff_file(session_, change(file), old_side, new_side);
        // A failure leaves the slot empty, and the comparison below then reports it for that file.
        if (result) {
          together[static_cast<std::size_t>(file)] = std::move(*result);
        }
      });
    }
  }
  // Without the cache each file is rendered afresh; otherwise the comparison would only read back
  // what the threads had stored.
  session_.cache = nullptr;
  for (int file = 0; file < files; ++file) {
    const auto [old_side, new_side] = sides(file);
    EXPECT_EQ(together[static_cast<std::size_t>(file)], diff(change(file), old_side, new_side))
        << file;
  }
}

// Two commits on main: the second modifies notes.txt, adds added.txt, deletes gone.txt and
// renames keep.txt to kept.txt.
class SessionRepository : public SessionTest {
 protected:
  // Replaces the plain SetUp rather than extending it: the back end can be opened only once the
  // repository exists, and the session needs that back end.
  void SetUp() override {
    const auto r = repo_.path();
    git(r, {"init", "-q", "-b", "main"});
    // The middle line has two letters on purpose: it is too short for a line id, which the keying
    // tests rely on.
    repo_.write("notes.txt", "first line here\nab\nthird line here\n");
    repo_.write("gone.txt", "going away soon\n");
    repo_.write("keep.txt", "a file that moves\n");
    git(r, {"add", "-A"});
    git(r, {"commit", "-q", "-m", "one"});
    repo_.write("notes.txt", "first line here\nab\nthird line changed\n");
    repo_.write("added.txt", "a new file here\n");
    git(r, {"rm", "-q", "gone.txt"});
    git(r, {"mv", "keep.txt", "kept.txt"});
    git(r, {"add", "-A"});
    git(r, {"commit", "-q", "-m", "two"});
    auto backend = vcs::open_vcs_backend(builtin_profiles(), r, std::nullopt);
    ASSERT_TRUE(backend) << backend.error().one_line();
    session_ = make_session(std::move(*backend));
  }

  // Lists what the show commands of the current back end were asked for, in order, as
  // "revision:path". The log belongs to the back end in session_, so it starts empty with each new
  // session; tests that go on with the same session compare counts instead.
  std::vector<std::string> show_runs() {
    std::vector<std::string> shown;
    for (const auto& run : vcs::profile_commands(session_.backend)) {
      if (run.name == "show") {
        shown.push_back(run.argv.back());
      }
    }
    return shown;
  }

  TempDir repo_;
};

TEST_F(SessionRepository, FetchesOnlyTheSidesThatExistAtTheirPaths) {
  struct Case {
    FileChange change;
    std::vector<std::string> shown;
    Kind old_kind, new_kind;
  };
  // An added file is asked for at the new revision only, a deleted one at the old only. A rename
  // asks for the old side at the old path, because the new name does not exist there yet.
  const std::vector<Case> cases = {
      {{"notes.txt", std::nullopt, ChangeStatus::Modified},
       {"HEAD~1:notes.txt", "HEAD:notes.txt"},
       Kind::Text,
       Kind::Text},
      {{"added.txt", std::nullopt, ChangeStatus::Added},
       {"HEAD:added.txt"},
       Kind::Absent,
       Kind::Text},
      {{"gone.txt", std::nullopt, ChangeStatus::Deleted},
       {"HEAD~1:gone.txt"},
       Kind::Text,
       Kind::Absent},
      {{"kept.txt", "keep.txt", ChangeStatus::Renamed},
       {"HEAD~1:keep.txt", "HEAD:kept.txt"},
       Kind::Text,
       Kind::Text},
  };
  for (const auto& c : cases) {
    // A fresh back end, so the run log holds this case's show runs alone.
    auto backend = vcs::open_vcs_backend(builtin_profiles(), repo_.path(), std::nullopt);
    ASSERT_TRUE(backend);
    session_ = make_session(std::move(*backend));
    auto sides = session::fetch_sides(session_, "HEAD~1", "HEAD", c.change);
    ASSERT_TRUE(sides) << sides.error().one_line();
    EXPECT_EQ(sides->first.kind, c.old_kind) << c.change.path;
    EXPECT_EQ(sides->second.kind, c.new_kind) << c.change.path;
    EXPECT_EQ(show_runs(), c.shown) << c.change.path;
  }
  // HEAD~1 and HEAD hold the same bytes for this file, so the note is the whole message of the
  // diff.
  auto renamed = session::diff_change(session_, "HEAD~1", "HEAD",
                                      {"kept.txt", "keep.txt", ChangeStatus::Renamed});
  ASSERT_TRUE(renamed) << renamed.error().one_line();
  EXPECT_EQ(renamed->old_path, "keep.txt");
  EXPECT_EQ(renamed->note, "renamed, content unchanged") << "and not the cached word for it";
  // Same path and contents as the request before, so the same cache key. The note depends on the
  // status and has to be chosen for each request, in both directions.
  auto same = session::diff_change(session_, "HEAD~1", "HEAD",
                                   {"kept.txt", "keep.txt", ChangeStatus::Modified});
  ASSERT_TRUE(same) << same.error().one_line();
  EXPECT_EQ(same->note, "no textual changes") << "the same content, not named a rename";
}

TEST_F(SessionRepository, KeyingRendersOnlyWhenALineKeyIsKnownAndTheFileKeyIsNot) {
  const FileChange notes{"notes.txt", std::nullopt, ChangeStatus::Modified};
  // Copies of what SetUp committed for notes.txt; the keys below are worked out from them without
  // going through the session.
  const std::string old_text = "first line here\nab\nthird line here\n";
  const std::string new_text = "first line here\nab\nthird line changed\n";
  const std::string file_key = keys::file_key("notes.txt", old_text, new_text);
  const std::string line_key = keys::line_key(keys::Side::New, "third line changed");

  // With nothing known there is no reason to render: the keys come from the bytes alone, and no
  // hunks are given.
  auto unknown =
      session::key_file(session_, "HEAD~1", "HEAD", notes, [](std::string_view) { return false; });
  ASSERT_TRUE(unknown) << unknown.error().one_line();
  EXPECT_EQ(unknown->file_key, file_key);
  EXPECT_FALSE(unknown->hunks);
  EXPECT_EQ(engine_->runs, 0);
  // Old and new ids together, sorted, the shared first line once; "ab" gives none.
  std::set<std::uint64_t> expected;
  // A set gives what key_file promises, sorted ids without repeats. The first line is the same on
  // both sides but has one id as old and another as new, so four ids are expected.
  for (const auto& [side, line] :
       std::vector<std::pair<keys::Side, std::string>>{{keys::Side::Old, "first line here"},
                                                       {keys::Side::Old, "third line here"},
                                                       {keys::Side::New, "first line here"},
                                                       {keys::Side::New, "third line changed"}}) {
    expected.insert(keys::line_id(keys::line_key(side, line)));
  }
  EXPECT_EQ(unknown->line_ids, std::vector<std::uint64_t>(expected.begin(), expected.end()));

  // A known line in a file that is not itself known: now it matters which hunks hold the line, so
  // the file is rendered.
  auto by_line = session::key_file(session_, "HEAD~1", "HEAD", notes,
                                   [&](std::string_view key) { return key == line_key; });
  ASSERT_TRUE(by_line && by_line->hunks);
  auto rendered = session::diff_change(session_, "HEAD~1", "HEAD", notes);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(*by_line->hunks, rendered->hunks);
  EXPECT_EQ(by_line->line_ids, unknown->line_ids);

  // Here both the line and the file are known. The file key settles the matter for the whole file,
  // so the hunks are not worked out.
  auto by_file = session::key_file(session_, "HEAD~1", "HEAD", notes, [&](std::string_view key) {
    return key == line_key || key == file_key;
  });
  ASSERT_TRUE(by_file);
  EXPECT_FALSE(by_file->hunks);
}

TEST(NamesContent, OnlyAFullCommitIdWithParentSteps) {
  const std::string id(40, 'a');
  struct Case {
    std::string revision;
    bool names;
  };
  // Accepted is a full id of 40 or 64 lowercase hex digits, alone or followed by a step to a
  // parent. One digit less or more, capitals, a path after a colon, and names that can move, such
  // as "HEAD" or "main", are refused, for what is kept under them could later be wrong.
  for (const Case& c : {Case{id, true},
                        {id + "^", true},
                        {id + "~2", true},
                        {id + "-", true},
                        {std::string(64, '0') + "^", true},
                        {"HEAD", false},
                        {"HEAD~1", false},
                        {id.substr(1), false},
                        {id + "0", false},
                        {"main", false},
                        {"kkkkzzzzmmmm", false},
                        {id + ":x", false},
                        {id + "^@", false},
                        {std::string(40, 'A'), false},
                        {"", false}}) {
    EXPECT_EQ(session::names_content(c.revision), c.names) << c.revision;
  }
}

// A second run keys the same commit from the keys the first one kept: no side is read, unless a
// line of the file may be known and its file is not.
TEST_F(SessionRepository, KeysBetweenCommitIdsAreKeptForTheNextRun) {
  const FileChange notes{"notes.txt", std::nullopt, ChangeStatus::Modified};
  std::string head = git(repo_.path(), {"rev-parse", "HEAD"});
  // Drops the line feed that git prints after the id; with it the string would not pass as a full
  // commit id.
  head.erase(head.find_last_not_of('\n') + 1);
  const std::string parent = head + "^";
  const auto nothing = [](std::string_view) { return false; };
  const auto no_id = [](std::uint64_t) { return false; };
  // The first run has no keys to go by and reads both sides, which also stores the keys for the
  // runs below.
  const auto first = session::key_file(session_, parent, head, notes, nothing, no_id);
  ASSERT_TRUE(first) << first.error().one_line();
  EXPECT_EQ(show_runs().size(), 2u);
  const std::string line_key = keys::line_key(keys::Side::New, "third line changed");

  struct Case {
    const char* what;
    std::string old_revision, new_revision;
    session::KnownKeys known;
    session::KnownLineIds known_ids;
    std::size_t shows;
    bool hunks;
  };
  // Kept keys suffice when nothing is known, and also when the file key is known, even without a
  // test for line ids. A line id that may be known makes both sides be read, to find its hunks. An
  // empty test for ids means a known line cannot be ruled out, so the sides are read too, but
  // `known` then finds nothing and no hunks follow. Between "HEAD~1" and "HEAD" kept keys are not
  // used at all.
  const std::vector<Case> cases{
      {"nothing known", parent, head, nothing, no_id, 0, false},
      {"the file key known",
       parent,
       head,
       [&](std::string_view key) { return key == first->file_key; },
       {},
       0,
       false},
      {"a line known", parent, head, [&](std::string_view key) { return key == line_key; },
       [&](std::uint64_t id) { return id == keys::line_id(line_key); }, 2, true},
      {"the known lines not told", parent, head, nothing, {}, 2, false},
      {"revisions that do not name content", "HEAD~1", "HEAD", nothing, no_id, 2, false},
  };
  for (const Case& c : cases) {
    // Another run: a fresh back end and side memory over the same cache file.
    auto backend = vcs::open_vcs_backend(builtin_profiles(), repo_.path(), std::nullopt);
    ASSERT_TRUE(backend);
    session_ = make_session(std::move(*backend));
    const auto again =
        session::key_file(session_, c.old_revision, c.new_revision, notes, c.known, c.known_ids);
    ASSERT_TRUE(again) << c.what << ": " << again.error().one_line();
    EXPECT_EQ(again->file_key, first->file_key) << c.what;
    // The ids must be the same whether they were read back from the cache or worked out again.
    EXPECT_EQ(again->line_ids, first->line_ids) << c.what;
    EXPECT_EQ(again->hunks.has_value(), c.hunks) << c.what;
    EXPECT_EQ(show_runs().size(), c.shows) << c.what;
  }
}

// A file too large to diff is keyed by its bytes alone: no line ids, and a known line of it
// renders nothing, for it would show only its note; one byte less is keyed line by line.
TEST_F(SessionRepository, AFileTooLargeToDiffIsKeyedByItsBytesAlone) {
  const std::string line = "a line of the big file\n";
  // The last size that is still diffed, then the first that is not.
  for (const std::size_t size : {session::max_text_bytes, session::max_text_bytes + 1}) {
    std::string big;
    while (big.size() + line.size() <= size) {
      big += line;
    }
    // Pads the text to the exact size, since whole lines of 23 bytes do not fill it: 91180 of them
    // leave 12 bytes of the limit, or 13 in the second round.
    big += std::string(size - big.size(), 'x');
    repo_.write("big.txt", big);
    git(repo_.path(), {"add", "big.txt"});
    git(repo_.path(), {"commit", "-q", "-m", "big"});
    // A fresh back end and memory of sides: "HEAD" names another commit each time.
    auto backend = vcs::open_vcs_backend(builtin_profiles(), repo_.path(), std::nullopt);
    ASSERT_TRUE(backend);
    session_ = make_session(std::move(*backend));
    const FileChange change{"big.txt", std::nullopt, ChangeStatus::Added};
    const std::string line_key = keys::line_key(keys::Side::New, "a line of the big file");
    const auto keyed = session::key_file(session_, "HEAD~1", "HEAD", change,
                                         [&](std::string_view key) { return key == line_key; });
    ASSERT_TRUE(keyed) << keyed.error().one_line();
    EXPECT_EQ(keyed->file_key, keys::file_key("big.txt", std::nullopt, big)) << size;
    // Below, both answers turn on this one byte: over the limit there are no ids, and the known
    // line leads to no hunks.
    const bool over = size > session::max_text_bytes;
    EXPECT_EQ(keyed->line_ids.empty(), over) << size;
    EXPECT_EQ(keyed->hunks.has_value(), !over) << size;
    // Holds for the rendered size as well, since an added file has no old side to compare with.
    EXPECT_EQ(engine_->runs, 0) << size;
    // Takes the file out again, so that the next round adds it anew and "HEAD~1" to "HEAD" is an
    // addition both times.
    git(repo_.path(), {"rm", "-q", "big.txt"});
    git(repo_.path(), {"commit", "-q", "-m", "no big"});
  }
}

// A too-large file's note is kept beside its keys: opened again, in this run or the next, or
// opened after it was keyed, it reads neither side.
TEST_F(SessionRepository, AFileTooLargeToDiffOpensAgainWithoutReadingItsSides) {
  const std::string big(session::max_text_bytes + 1, 'x');
  repo_.write("big.txt", big);
  git(repo_.path(), {"add", "big.txt"});
  git(repo_.path(), {"commit", "-q", "-m", "big"});
  // Changes the file while both of its versions stay over the limit, so each of the two sides
  // would be costly to read.
  repo_.write("big.txt", big + "y\n");
  git(repo_.path(), {"commit", "-q", "-am", "bigger"});
  std::string head = git(repo_.path(), {"rev-parse", "HEAD"});
  head.erase(head.find_last_not_of('\n') + 1);
  const FileChange change{"big.txt", std::nullopt, ChangeStatus::Modified};
  const auto nothing = [](std::string_view) { return false; };
  struct Case {
    const char* what;
    bool keyed_first;
    std::string old_revision, new_revision;
    std::size_t shows_at_first_open;
    // Opened again in this run (whose memory may hold the sides) and in the next.
    std::size_t shows_again_in_run, shows_in_next_run;
  };
  // With full commit ids the note is kept and found again, after an opening or after keying alone.
  // With "HEAD" the second opening costs no show only because this run still remembers the sides;
  // the next run has no such memory and reads both again.
  const std::vector<Case> cases{
      {"opened twice", false, head + "^", head, 2, 0, 0},
      {"keyed, then opened", true, head + "^", head, 0, 0, 0},
      {"revisions that do not name content", false, "HEAD~1", "HEAD", 2, 0, 2},
  };
  for (const Case& c : cases) {
    // A run of its own over a cache of its own.
    std::filesystem::remove(dir_.path() / "diffs.db");
    // A new back end has an empty log and a new session has no sides in memory; only the cache
    // file carries over.
    const auto new_run = [&] {
      auto backend = vcs::open_vcs_backend(builtin_profiles(), repo_.path(), std::nullopt);
      ASSERT_TRUE(backend);
      session_ = make_session(std::move(*backend));
    };
    new_run();
    if (c.keyed_first) {
      ASSERT_TRUE(session::key_file(session_, c.old_revision, c.new_revision, change, nothing));
    }
    // Keying may already have shown both sides, so the opening is measured by the difference.
    const std::size_t before = show_runs().size();
    const auto first = session::diff_change(session_, c.old_revision, c.new_revision, change);
    ASSERT_TRUE(first) << c.what << ": " << first.error().one_line();
    EXPECT_EQ(first->note, "file too large to diff (over 2 MB)") << c.what;
    EXPECT_EQ(show_runs().size() - before, c.shows_at_first_open) << c.what;
    // The order matters: the same run has to be tried first, for the new one replaces the session
    // and its memory.
    for (const bool same_run : {true, false}) {
      if (!same_run) {
        new_run();
      }
      const std::size_t shown = show_runs().size();
      const auto again = session::diff_change(session_, c.old_revision, c.new_revision, change);
      ASSERT_TRUE(again) << c.what;
      EXPECT_EQ(*again, *first) << c.what;
      EXPECT_EQ(show_runs().size() - shown, same_run ? c.shows_again_in_run : c.shows_in_next_run)
          << c.what << " " << same_run;
    }
  }
}

// The old side of a commit whose first parent a log named is its parent's new side: fetched
// once for both.
TEST_F(SessionRepository, AChildsOldSideIsItsParentsNewSideFetchedOnce) {
  const FileChange notes{"notes.txt", std::nullopt, ChangeStatus::Modified};
  std::string two = git(repo_.path(), {"rev-parse", "HEAD"});
  two.erase(two.find_last_not_of('\n') + 1);
  std::string one = git(repo_.path(), {"rev-parse", "HEAD~1"});
  one.erase(one.find_last_not_of('\n') + 1);
  // "two^" names the commit `one` only to somebody who knows the parents, and reading the log is
  // what teaches the back end that.
  for (const bool log_read : {false, true}) {
    auto backend = vcs::open_vcs_backend(builtin_profiles(), repo_.path(), std::nullopt);
    ASSERT_TRUE(backend);
    session_ = make_session(std::move(*backend));
    if (log_read) {
      ASSERT_TRUE(vcs::read_log(session_.backend, "main"));
    }
    // An addition, so only the side at `one` is fetched. `one` is the first commit and has no
    // parent to read from.
    const FileChange added{"notes.txt", std::nullopt, ChangeStatus::Added};
    ASSERT_TRUE(session::fetch_sides(session_, one + "^", one, added));
    const auto sides = session::fetch_sides(session_, two + "^", two, notes);
    ASSERT_TRUE(sides);
    EXPECT_EQ(sides->first.bytes, "first line here\nab\nthird line here\n") << log_read;
    EXPECT_EQ(sides->second.bytes, "first line here\nab\nthird line changed\n") << log_read;
    // One show for the parent's new side and one for the child's. The third, for the child's old
    // side, falls away when the log has told that it is the same as the first.
    EXPECT_EQ(show_runs().size(), log_read ? 2u : 3u) << log_read;
  }
}

TEST_F(SessionRepository, ASideFetchedBeforeInThisRunStartsNoShow) {
  const FileChange notes{"notes.txt", std::nullopt, ChangeStatus::Modified};
  const FileChange gone{"gone.txt", std::nullopt, ChangeStatus::Deleted};
  // The first two shows, one for each side of notes.txt.
  const auto first = session::diff_change(session_, "HEAD~1", "HEAD", notes);
  ASSERT_TRUE(first) << first.error().one_line();
  // The side that is not there is remembered as well: the file at the new revision, which the
  // change says is there, so the fetch is an error.
  const FileChange missing{"gone.txt", std::nullopt, ChangeStatus::Modified};
  ASSERT_FALSE(session::fetch_sides(session_, "HEAD~1", "HEAD", missing));
  // Two for notes.txt and two for gone.txt: its old side, which is found, and its new one, which
  // is not.
  const std::size_t runs = show_runs().size();
  EXPECT_EQ(runs, 4u);

  const auto again = session::diff_change(session_, "HEAD~1", "HEAD", notes);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  const auto keyed =
      session::key_file(session_, "HEAD~1", "HEAD", notes, [](std::string_view) { return false; });
  ASSERT_TRUE(keyed);
  EXPECT_FALSE(session::fetch_sides(session_, "HEAD~1", "HEAD", missing));
  // The old side of gone.txt was found during the failed fetch above and is remembered on its own,
  // so this succeeds without a show.
  ASSERT_TRUE(session::fetch_sides(session_, "HEAD~1", "HEAD", gone));
  EXPECT_EQ(show_runs().size(), runs);
  // Another revision is another side.
  ASSERT_TRUE(session::fetch_sides(session_, "HEAD~1", "main", notes));
  EXPECT_EQ(show_runs().size(), runs + 1);
}

TEST_F(SessionRepository, SidesFetchedAheadAreShownOnceAndAFailedShowTouchesOnlyItsOwnFile) {
  // A show that notes each side it is asked for and fails for added.txt alone.
  const auto asked = dir_.path() / "asked.txt";
  auto profiles = builtin_profiles();
  // After "-c" and the script, sh takes the next argument as $0 and the one after as $1, so $0 is
  // the list file and $1 the side. The name is written down before the failure for added.txt, so a
  // failed show is listed too.
  profiles.at("git").show.command = {
      "/bin/sh", "-c",
      "printf '%s\\n' \"$1\" >> \"$0\"; case \"$1\" in *added.txt) exit 1;; esac; "
      "exec git show --end-of-options \"$1\"",
      asked.string(), "{rev}:{path}"};
  auto backend = vcs::open_vcs_backend(profiles, repo_.path(), std::nullopt);
  ASSERT_TRUE(backend);
  // Shared, because the workers that fetch ahead hold the session as well.
  auto shared = std::make_shared<session::DiffSession>(make_session(std::move(*backend)));
  const std::vector<FileChange> changes = {
      {"notes.txt", std::nullopt, ChangeStatus::Modified},
      {"added.txt", std::nullopt, ChangeStatus::Added},
      {"gone.txt", std::nullopt, ChangeStatus::Deleted},
      {"kept.txt", "keep.txt", ChangeStatus::Renamed},
  };
  const auto names = session::side_names("HEAD~1", "HEAD", changes);
  // Two sides for the modified file, one for the added, one for the deleted and two for the
  // renamed. They follow the order of the changes, so index 2 is the new side of added.txt.
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[2], (session::SideName{"HEAD", "added.txt"}));
  // Atomic, since the callback is counted from the workers that fetch ahead.
  std::atomic<int> gave_way = 0;
  session::fetch_ahead(shared, names, 2, [&] { ++gave_way; });
  session::fetch_ahead(shared, names, 2, [&] { ++gave_way; });  // queued already: nothing new
  shared->sides->wait_ahead_done();
  // Called once for each of the six sides; the second request queued nothing and so adds no calls.
  EXPECT_EQ(gave_way, 6);

  // Only added.txt fails, the file whose show was made to fail; its neighbours in the queue are
  // not affected.
  const std::vector<bool> fetched = {true, false, true, true};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto sides = session::fetch_sides(*shared, "HEAD~1", "HEAD", changes[i]);
    EXPECT_EQ(sides.has_value(), fetched[i]) << changes[i].path;
  }
  const auto keyed = session::key_file(*shared, "HEAD~1", "HEAD", changes[0],
                                       [](std::string_view) { return false; });
  ASSERT_TRUE(keyed);
  // The same keys by the ordinary way: session_ has the built-in show command and fetches the
  // sides itself, without adding to the list file.
  const auto alone = session::key_file(session_, "HEAD~1", "HEAD", changes[0],
                                       [](std::string_view) { return false; });
  ASSERT_TRUE(alone);
  EXPECT_EQ(*keyed, *alone);
  // Each side was shown once, the failed one included: it is remembered as not there.
  std::set<std::string> once;
  std::size_t lines = 0;
  std::istringstream in(read_file(asked));
  for (std::string line; std::getline(in, line); ++lines) {
    once.insert(line);
  }
  // As many lines as sides, and no two alike: neither the second request nor the fetches and the
  // keying afterwards showed a side again, not even the one that failed.
  EXPECT_EQ(lines, names.size());
  EXPECT_EQ(once.size(), names.size());

  // The workers let go of the session once they are done.
  std::weak_ptr<session::DiffSession> weak = shared;
  shared.reset();
  // A worker may still hold the session for a moment after the last side is done, so the test
  // waits for it, but for no longer than 20 seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!weak.expired() && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(weak.expired());
}

TEST_F(SessionRepository, AShowThatCannotStartFailsTheFetch) {
  auto profiles = builtin_profiles();
  // A program that does not exist: unlike a show that runs and reports a missing file, this one
  // cannot even be started.
  profiles.at("git").show.command = {"/nonexistent/show-tool", "{rev}:{path}"};
  auto backend = vcs::open_vcs_backend(profiles, repo_.path(), std::nullopt);
  ASSERT_TRUE(backend);
  session_ = make_session(std::move(*backend));
  const FileChange notes{"notes.txt", std::nullopt, ChangeStatus::Modified};
  EXPECT_FALSE(session::diff_change(session_, "HEAD~1", "HEAD", notes));
  // Fails although the test would call each key known, because without the sides there is no key
  // to ask it about.
  EXPECT_FALSE(
      session::key_file(session_, "HEAD~1", "HEAD", notes, [](std::string_view) { return true; }));
}

}  // namespace
}  // namespace drevik::test
