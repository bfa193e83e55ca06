/*
 * Checks the content keys against digests computed outside the program, then the rules that decide
 * which inputs share a key. A key hashes a kind word and its parts, each closed by NUL, so neither
 * the kind nor the borders between parts can blur. Commit keys build on file keys, scope keys on a
 * list of other keys, and hunk keys on row texts, with line keys delivered beside them. Changing
 * the hashed layout in any way changes the keys and breaks the fixed digests here.
 */
#include "keys/keys.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace drevik::keys {
namespace {

using model::DiffRow;
using model::RowSide;
using model::StyledRun;

// The expected keys below are "v2:" and the first 32 hex digits that b3sum printed for the
// key input written out byte for byte (shown in each comment, \0 for NUL).

TEST(Keys, MatchTheReferenceDigests) {
  struct Case {
    const char* what;
    std::string key;
    const char* expected;
  };
  // Out of order and with a duplicate on purpose: commit_key must hash aa, aa, zz, so it sorts the
  // file keys but keeps repeats.
  const std::vector<std::string> unsorted_files = {"v2:zz", "v2:aa", "v2:aa"};
  const std::vector<std::string> scope_parts = {"v2:1", "v2:2"};
  // A missing file side adds only "absent", a present one adds "present" and then its content,
  // which may be empty. That is how an empty file and no file get different keys.
  const Case cases[] = {
      // line\0new\0abcd\0 and line\0old\0abcd\0
      {"line new", line_key(Side::New, "abcd"), "v2:970a25f3839f031760b2aacb11259518"},
      {"line old", line_key(Side::Old, "abcd"), "v2:ea312f412cd7555fa7e652cc20e0b3b2"},
      // message\0Fix\0\0
      {"message", message_key("Fix", ""), "v2:2e8cbd854829631bfeab30e74e860d73"},
      // file\0a.txt\0present\0\0absent\0
      {"file, empty old side", file_key("a.txt", std::string_view(), std::nullopt),
       "v2:6d5a47d76fed88959f71a32b9bb65399"},
      // file\0a.txt\0absent\0present\0x\n\0
      {"file, missing old side", file_key("a.txt", std::nullopt, "x\n"),
       "v2:01ed3da316578ef03bb39c871cb8f717"},
      // config\0/r/.drevik.toml\0[vcs]\n\0
      {"config", config_key("/r/.drevik.toml", "[vcs]\n"), "v2:4233f7d5be9366dd4fde8be384a46374"},
      // commit\0v2:bbb\0v2:aa\0v2:aa\0v2:zz\0
      {"commit", commit_key("v2:bbb", unsorted_files), "v2:bd47cd28f558e56663f532f86bc3904c"},
      // scope\0v2:1\0v2:2\0 and scope\0
      {"scope", scope_key(scope_parts), "v2:7aba5dd08775643df1ed8d2c46681e17"},
      {"empty scope", scope_key({}), "v2:6979c42cfd240396ec38c398948c744d"},
      // message\0Subj\0First para\nline two\0
      {"message with trailers",
       message_key("Subj", "First para\nline two\n\nSigned-off-by: a\r\nAcked-by: b\r\n"),
       "v2:75cdec5a32358e65116add9a4e4c9787"},
      // message\0Subj\0First para\n\nSigned-off-by: a\nnot a trailer\0
      {"message with a mixed last paragraph",
       message_key("Subj", "First para\n\nSigned-off-by: a\nnot a trailer\n\n  "),
       "v2:c3f51c858bbb34e2dc3c30186bc5b4a6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key, c.expected) << c.what;
  }
}

// Content far beyond one 1024-byte BLAKE3 chunk, here about 1,800 of them, must give the same
// digest as the reference tool.
TEST(Keys, LargeInputsHashAcrossManyChunks) {
  std::string content;
  for (int i = 0; i < 60000; ++i) {
    content += "line " + std::to_string(i) + " of a generated file\n";
  }
  // Guards the generator, since the fixed digest holds for exactly this text. Each line has 26
  // bytes besides its number, 1,560,000 in all, and the numbers 0 to 59999 add 288,890 digits.
  ASSERT_EQ(content.size(), 1848890u);
  // file\0big.txt\0absent\0present\0{content}\0
  EXPECT_EQ(file_key("big.txt", std::nullopt, content), "v2:1d534982954a28e274d84f36ebc63d28");
}

// The id skips "v2:" and reads the next 16 hex digits as one 64-bit number, highest digit first.
// The other 16 digits have no influence: 0000000000000001 followed by sixteen f gives 1.
TEST(Keys, LineIdIsTheFirstEightDigestBytes) {
  EXPECT_EQ(line_id(line_key(Side::New, "abcd")), 0x970a25f3839f0317u);
  EXPECT_EQ(line_id("v2:ffffffffffffffff0000000000000000"), 0xffffffffffffffffu);
  EXPECT_EQ(line_id("v2:0000000000000001ffffffffffffffff"), 1u);
}

TEST(Keys, KeysDependOnContentOnly) {
  EXPECT_NE(file_key("a", std::string_view(), "x"), file_key("a", std::nullopt, "x"));
  EXPECT_NE(file_key("a", "x", std::nullopt), file_key("a", std::nullopt, "x"));
  EXPECT_NE(file_key("a", "x", "y"), file_key("a", "x", "z"));
  // NUL separators keep parts apart: moving a byte between parts changes the key.
  EXPECT_NE(config_key("ab", "c"), config_key("a", "bc"));
  // File keys in a commit form a multiset: their order does not matter, but a repeat does. In a
  // scope the order matters too.
  const std::vector<std::string> forward = {"v2:1", "v2:2", "v2:3"};
  const std::vector<std::string> backward = {"v2:3", "v2:2", "v2:1"};
  const std::vector<std::string> twice = {"v2:1", "v2:2", "v2:3", "v2:3"};
  EXPECT_EQ(commit_key("m", forward), commit_key("m", backward));
  EXPECT_NE(commit_key("m", forward), commit_key("m", twice));
  EXPECT_NE(scope_key(forward), scope_key(backward));
  EXPECT_NE(message_key("Fix ", ""), message_key("Fix", ""));
  // A full key is 35 characters: the three of "v2:" and 32 lowercase hex digits. The digit search
  // starts at 3 because the prefix itself is not hex.
  for (const auto& key : {file_key("p", "a", "b"), message_key("s", "b"), scope_key(forward)}) {
    EXPECT_EQ(key.size(), key_length);
    EXPECT_TRUE(key.starts_with("v2:"));
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 3), std::string::npos) << key;
  }
}

TEST(Keys, MessageBodyLosesOnlyAClosingTrailerParagraph) {
  struct Case {
    std::string body;
    std::string hashed;
  };
  // The last paragraph goes only if each of its lines is a trailer: ASCII letters, digits or
  // hyphens, then a colon and a space. One plain line among them keeps the whole paragraph. Blank
  // space at the end is cut first, so blank lines after the trailers do not hide them; it includes
  // the wide space U+3000, while leading spaces stay.
  const Case cases[] = {
      {"", ""},
      {"\n  \n\n\t", ""},
      {"Reviewed-by: someone", ""},
      {"Reviewed-by: someone\n", ""},
      {"A-1: x\nB: y", ""},
      {"Para one\n\nPara two\n\nAcked-by: x\n", "Para one\n\nPara two"},
      {"Para one  \n\n\nAcked-by: x", "Para one"},
      {"Para\n\nAcked-by: x\n\n   \n", "Para"},
      {"Para\n\nAcked-by: x\nplain line", "Para\n\nAcked-by: x\nplain line"},
      // Lines that are not trailers keep the body whole (trimmed at its end).
      {"Para\n\nKey:value\n", "Para\n\nKey:value"},
      {"Para\n\n: value", "Para\n\n: value"},
      {"Para\n\nno colon here", "Para\n\nno colon here"},
      {"Para\n\nCo_author: x", "Para\n\nCo_author: x"},
      {"Para\n\nCl\xC3\xA9: x", "Para\n\nCl\xC3\xA9: x"},
      {"Para\n\nKey:", "Para\n\nKey:"},
      {"  lead kept\u3000", "  lead kept"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(body_without_trailers(c.body), c.hashed) << ::testing::PrintToString(c.body);
  }
  // Both bodies shrink to nothing, so they must give the key of a message without a body.
  EXPECT_EQ(message_key("Fix", "Reviewed-by: someone"), message_key("Fix", ""));
  EXPECT_EQ(message_key("Fix", "\n\n  \n"), message_key("Fix", ""));
}

// Builds one side of a row with a run for each text, all runs carrying the same flag as the side.
// Passing several texts shows that keys are made from the joined runs, wherever the styling splits
// them.
RowSide side(std::vector<std::string> texts, bool changed, std::uint32_t line = 1) {
  RowSide result{line, changed, {}};
  for (auto& text : texts) {
    result.runs.push_back(StyledRun{std::move(text), std::nullopt, false, changed});
  }
  return result;
}

TEST(HunkKey, HashesChangedSidesAndKeysLongLines) {
  struct Case {
    const char* what;
    std::vector<DiffRow> rows;
    const char* key;
    std::vector<std::string> line_keys;
  };
  // Three of these letters already fill six bytes, so a minimum of four counted in bytes would
  // wrongly give e3 a line key. Only e4 may get one.
  const std::string e4 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // four two-byte letters
  const std::string e3 = "\xC3\xA9\xC3\xA9\xC3\xA9";
  const Case cases[] = {
      // hunk\0old\0 abc \0new\0 abcd \0: three letters get no line key, four do, over the
      // untrimmed text; runs are joined.
      {"two changed sides",
       {DiffRow{side({" a", "bc "}, true), side({" abcd", " "}, true)}},
       "v2:1fabd21a852e282f431255c5a93be11e",
       {"v2:bd19abd7cc3973fd328a64cdc092ad90"}},
      // hunk\0new\0éééé\0old\0ééé\0: one-sided rows count whatever their flag; the unchanged
      // two-sided row adds nothing.
      {"one-sided rows",
       {DiffRow{std::nullopt, side({e4}, false)},
        DiffRow{side({"same"}, false), side({"same"}, false)},
        DiffRow{side({e3}, true), std::nullopt}},
       "v2:6ea74284b90194eabec3eb86f680d69c",
       {"v2:703e1fffc2b473f753aae57db0f26035"}},
      // hunk\0old\0a\0new\0a \0old\0b\0new\0b\0: nothing changed, so every side is keyed and
      // no line keys are made.
      {"nothing flagged",
       {DiffRow{side({"a"}, false), side({"a "}, false)},
        DiffRow{side({"b"}, false), side({"b"}, false)}},
       "v2:6e374818dfacafa50cb806304be9b747",
       {}},
  };
  for (const auto& c : cases) {
    const auto hunk = hunk_key(c.rows);
    EXPECT_EQ(hunk.key, c.key) << c.what;
    EXPECT_EQ(hunk.line_keys, c.line_keys) << c.what;
    // The range is half-open over the rows passed in, so three rows give start 0 and end 3,
    // unchanged rows included.
    EXPECT_EQ(hunk.start, 0u) << c.what;
    EXPECT_EQ(hunk.end, c.rows.size()) << c.what;
  }
}

// Line keys follow row order and are not made unique, so two equal added lines give two equal
// keys. The last row has only its old side flagged, which is why "kept line" gets no key although
// it is long enough.
TEST(HunkKey, RepeatedLinesRepeatTheirKeys) {
  const std::vector<DiffRow> rows = {
      DiffRow{std::nullopt, side({"same line"}, true)},
      DiffRow{std::nullopt, side({"same line"}, true)},
      DiffRow{side({"gone line"}, true), side({"kept line"}, false)}};
  const auto hunk = hunk_key(rows);
  const auto same = line_key(Side::New, "same line");
  EXPECT_EQ(hunk.line_keys,
            (std::vector<std::string>{same, same, line_key(Side::Old, "gone line")}));
}

}  // namespace
}  // namespace drevik::keys
