/*
 * Exercises reading a parsed TOML document into a typed configuration, and the wording of its
 * failures. Most tests merge a small text over the built-in configuration first, so the text holds
 * only the keys under test. Refusals are compared as a message followed by a key path, accepted
 * texts field by field. Word conversions are checked through the reader and directly, and the last
 * two tests look at the error text itself: how a path is joined and how long or multi-line input
 * is quoted.
 */
#include "config/reader.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "read_support.hpp"

namespace drevik::config {
namespace {

using test::read_outcome;
using test::read_over_builtin;

using test::RefusalCase;

class ReaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The comparison is exact down to the final newline. The text is added to a failure because the
// suite numbers its cases instead of naming them.
TEST_P(ReaderRefusal, EndsWithTheMessageAndKeyPath) {
  EXPECT_EQ(read_outcome(GetParam().text), GetParam().error) << GetParam().text;
}

// Cases under `vcs.jj` change a profile the built-in text already completes, while `vcs.hg` starts
// from nothing and so can miss fields. Missing fields are looked for only after the keys present,
// which go in sorted order: `branch_revset` fails before `zzz`, but `zzz` fails before the absent
// `rank`. Paths stop at a list's key, without an index. Too short an array reports the position of
// the first required entry it lacks: `[".hg", 5]` has nothing at index 2, while `files = []` gives
// 1 because the separator at index 0 may be left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderRefusal,
    ::testing::Values(
        // Unknown and missing keys, at the top and inside records.
        RefusalCase{"zzz = 1",
                    "unknown field `zzz`, expected one of `view`, `appearance`, `ui_scale`, "
                    "`font_size`, `theme_dark`, `theme_light`, `message_color`, "
                    "`highlight_max_lines`, `key_style`, `edit_style`, `spell_check`, "
                    "`languages`, `keys`, `vcs`, `hooks`\n"},
        RefusalCase{"[vcs.jj]\nextra = 1",
                    "unknown field `extra`, expected one of `marker`, `rank`, `default_revset`, "
                    "`default_revset_fallbacks`, `parent`, `branch_revset`, `log`, `files`, "
                    "`files_between`, `show`\nin `vcs.jj`\n"},
        RefusalCase{"[vcs.jj.log]\nshell = true",
                    "unknown field `shell`, expected one of `command`, `record_separator`, "
                    "`patterns`, `files`\nin `vcs.jj.log`\n"},
        RefusalCase{"[vcs.jj.log.files]\nbad = 1",
                    "unknown field `bad`, expected `record_separator` or `patterns`\n"
                    "in `vcs.jj.log.files`\n"},
        RefusalCase{"[vcs.hg]\nmarker = \".hg\"", "missing field `rank`\nin `vcs.hg`\n"},
        RefusalCase{"[vcs.hg.log]\ncommand = []\nfiles = { record_separator = \"\\n\" }",
                    "missing field `patterns`\nin `vcs.hg.log.files`\n"},
        // The first fault in sorted key order ends the read.
        RefusalCase{"aaa = 1\nview = 3",
                    "unknown field `aaa`, expected one of `view`, "
                    "`appearance`, `ui_scale`, `font_size`, `theme_dark`, "
                    "`theme_light`, `message_color`, `highlight_max_lines`, "
                    "`key_style`, `edit_style`, `spell_check`, `languages`, "
                    "`keys`, `vcs`, `hooks`\n"},
        RefusalCase{"[vcs.jj]\nzzz = 1\nbranch_revset = 1",
                    "invalid type: integer `1`, expected a string\nin `vcs.jj.branch_revset`\n"},
        RefusalCase{"[vcs.hg]\nzzz = 1\nmarker = \".hg\"",
                    "unknown field `zzz`, expected one of `marker`, `rank`, `default_revset`, "
                    "`default_revset_fallbacks`, `parent`, `branch_revset`, `log`, `files`, "
                    "`files_between`, `show`\nin `vcs.hg`\n"},
        // Words: exact, with case; the one-entry table form and its faults.
        RefusalCase{"view = \"wide\"",
                    "unknown variant `wide`, expected one of `auto`, `unified`, `split`\n"
                    "in `view`\n"},
        RefusalCase{"key_style = \"Vim\"",
                    "unknown variant `Vim`, expected one of `vim`, `emacs`, `arrows`\n"
                    "in `key_style`\n"},
        RefusalCase{"edit_style = \"vi\"",
                    "unknown variant `vi`, expected `plain` or `emacs`\nin `edit_style`\n"},
        RefusalCase{"appearance = { dim = {} }",
                    "unknown variant `dim`, expected one of `system`, `dark`, `light`\n"
                    "in `appearance`\n"},
        RefusalCase{"view = 3", "invalid type: unit variant, expected string only\nin `view`\n"},
        RefusalCase{"view = [\"split\"]",
                    "invalid type: unit variant, expected string only\nin `view`\n"},
        RefusalCase{"view = {}", "wanted exactly 1 element, found 0 elements\nin `view`\n"},
        RefusalCase{"view = { split = {}, auto = {} }",
                    "wanted exactly 1 element, more than 1 element\nin `view`\n"},
        RefusalCase{"view = { split = { a = 1 } }", "expected empty table\nin `view`\n"},
        RefusalCase{"view = { split = [1] }", "expected empty array\nin `view`\n"},
        RefusalCase{"view = { split = 1.5 }", "expected table, found float\nin `view`\n"},
        RefusalCase{"view = { split = 1979-05-27 }", "expected table, found datetime\nin `view`\n"},
        // Numbers.
        RefusalCase{"highlight_max_lines = -1",
                    "invalid value: integer `-1`, expected usize\nin `highlight_max_lines`\n"},
        RefusalCase{"highlight_max_lines = 4000.0",
                    "invalid type: floating point `4000.0`, expected usize\n"
                    "in `highlight_max_lines`\n"},
        RefusalCase{"highlight_max_lines = nan",
                    "invalid type: floating point `NaN`, expected usize\n"
                    "in `highlight_max_lines`\n"},
        RefusalCase{"highlight_max_lines = -inf",
                    "invalid type: floating point `-inf`, expected usize\n"
                    "in `highlight_max_lines`\n"},
        RefusalCase{"highlight_max_lines = 1e21",
                    "invalid type: floating point `1000000000000000000000.0`, expected usize\n"
                    "in `highlight_max_lines`\n"},
        RefusalCase{"highlight_max_lines = 1.5e-7",
                    "invalid type: floating point `0.00000015`, expected usize\n"
                    "in `highlight_max_lines`\n"},
        RefusalCase{"font_size = true",
                    "invalid type: boolean `true`, expected f32\nin `font_size`\n"},
        RefusalCase{"ui_scale = 1979-05-27T07:32:00Z",
                    "invalid type: string \"1979-05-27T07:32:00Z\", expected f32\nin `ui_scale`\n"},
        RefusalCase{"[vcs.jj]\nrank = 1.0",
                    "invalid type: floating point `1.0`, expected i64\nin `vcs.jj.rank`\n"},
        // Texts, lists and maps.
        RefusalCase{"spell_check = \"en_US\"",
                    "invalid type: string \"en_US\", expected a sequence\nin `spell_check`\n"},
        RefusalCase{"spell_check = [\"en_US\", 1]",
                    "invalid type: integer `1`, expected a string\nin `spell_check`\n"},
        RefusalCase{"theme_dark = { name = \"x\" }",
                    "invalid type: map, expected a string\nin `theme_dark`\n"},
        RefusalCase{"[vcs.jj]\nmarker = [\"a\\\"b\\\\c\\nd\\u0001\\u0085\"]",
                    "invalid type: sequence, expected a string\nin `vcs.jj.marker`\n"},
        RefusalCase{"[vcs.jj]\nparent = false",
                    "invalid type: boolean `false`, expected a string\nin `vcs.jj.parent`\n"},
        RefusalCase{"[vcs.jj]\nrank = \"x\\\"\\\\\\n\\u0001\\u0085\"",
                    "invalid type: string \"x\\\"\\\\\\n\\u{1}\\u{85}\", expected i64\n"
                    "in `vcs.jj.rank`\n"},
        RefusalCase{"[languages]\nmjs = \"javascript\"\ndo = 1",
                    "invalid type: integer `1`, expected a string\nin `languages.do`\n"},
        RefusalCase{"languages = []", "invalid type: sequence, expected a map\nin `languages`\n"},
        RefusalCase{"vcs = \"jj\"", "invalid type: string \"jj\", expected a map\nin `vcs`\n"},
        RefusalCase{"[vcs.jj.log]\ncommand = \"jj\"",
                    "invalid type: string \"jj\", expected a sequence\nin `vcs.jj.log.command`\n"},
        // Records: a wrong kind, and the array form too short or too long.
        RefusalCase{"[vcs]\njj = 5",
                    "invalid type: integer `5`, expected struct VcsProfile\n"
                    "in `vcs.jj`\n"},
        RefusalCase{"[vcs.jj]\nlog = \"jj log\"",
                    "invalid type: string \"jj log\", expected struct CommandSpec\n"
                    "in `vcs.jj.log`\n"},
        RefusalCase{
            "[vcs.jj.log]\nfiles = 1",
            "invalid type: integer `1`, expected struct SubReader\nin `vcs.jj.log.files`\n"},
        RefusalCase{"[vcs]\nhg = [\".hg\", 5]",
                    "invalid length 2, expected struct VcsProfile with 10 elements\nin `vcs.hg`\n"},
        RefusalCase{"[vcs.jj.log]\nfiles = []",
                    "invalid length 1, expected struct SubReader with 2 elements\n"
                    "in `vcs.jj.log.files`\n"},
        RefusalCase{
            "[vcs.jj.log]\nfiles = [\"\\n\", [], 3]",
            "invalid length 3, expected fewer elements in array\nin `vcs.jj.log.files`\n"}));

// The counterpart of the refusals: less usual but valid spellings, and a new profile given partly
// as tables and partly as an array.
TEST(Reader, AcceptsTheOtherFormsOfEachKind) {
  auto config = read_over_builtin(R"toml(
    view = { split = {} }
    appearance = { dark = [] }
    font_size = 14
    ui_scale = 1.5
    theme_dark = 1979-05-27
    highlight_max_lines = 0
    [languages]
    mjs = "javascript"
    [vcs.hg]
    marker = ".hg"
    rank = -3
    default_revset = "."
    parent = "p({rev})"
    log = { command = [] }
    files = [["hg", "status"], "\u001F", ["(?<path>.*)"], ["\t", ["x"]]]
    files_between = { command = ["hg"] }
    show = { command = ["hg", "cat"] }
  )toml");
  ASSERT_TRUE(config) << config.error().text();
  // A word may also be the single key of a table, with an empty table or an empty array as its
  // value.
  EXPECT_EQ(config->view, View::Split);
  EXPECT_EQ(config->appearance, Appearance::Dark);
  // A TOML integer is accepted for a float field, so 14 becomes 14.0. The reverse is refused, as
  // the `rank = 1.0` case shows.
  EXPECT_EQ(config->font_size, 14.0F);
  EXPECT_EQ(config->ui_scale, 1.5F);
  // An unquoted date counts as a string holding its own text, so a text field takes it.
  EXPECT_EQ(config->theme_dark, "1979-05-27");
  EXPECT_EQ(config->highlight_max_lines, 0U);
  EXPECT_EQ(config->languages.at("mjs"), "javascript");

  const VcsProfile& hg = config->vcs.at("hg");
  EXPECT_EQ(hg.rank, -3);
  // The profile leaves out both of these keys: the list becomes empty and the optional holds
  // nothing, whereas a missing `rank` is an error.
  EXPECT_TRUE(hg.default_revset_fallbacks.empty());
  EXPECT_FALSE(hg.branch_revset.has_value());
  // An empty command is accepted by the reader. The other fields are left out of `log` and get a
  // newline separator, no patterns and no inner reader.
  EXPECT_TRUE(hg.log.command.empty());
  EXPECT_EQ(hg.log.record_separator, "\n");
  EXPECT_TRUE(hg.log.patterns.empty());
  EXPECT_FALSE(hg.log.files.has_value());
  // The array form fills the fields by position: command, separator, patterns, then the inner
  // reader.
  EXPECT_EQ(hg.files.command, (std::vector<std::string>{"hg", "status"}));
  EXPECT_EQ(hg.files.record_separator, "\x1f");
  ASSERT_TRUE(hg.files.files.has_value());
  // The inner array is positional as well. The extra parentheses keep the preprocessor from
  // splitting the macro argument at the comma inside the braces.
  EXPECT_EQ(*hg.files.files, (SubReader{"\t", {"x"}}));
  // The profiles that were already there are untouched.
  EXPECT_EQ(config->vcs.size(), 3U);
}

TEST(Reader, ReadsEveryWordItWrites) {
  // The values are listed by hand in this loop and the three below it, so a new enumerator is
  // covered only once it is added here.
  for (View v : {View::Auto, View::Unified, View::Split}) {
    // The word needs quotes, since a bare word is not a valid TOML value.
    auto config = read_over_builtin(fmt::format("view = \"{}\"", view_word(v)));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->view, v);
    EXPECT_EQ(view_from_word(view_word(v)), v);
  }
  for (Appearance v : {Appearance::System, Appearance::Dark, Appearance::Light}) {
    auto config = read_over_builtin(fmt::format("appearance = \"{}\"", appearance_word(v)));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->appearance, v);
    EXPECT_EQ(appearance_from_word(appearance_word(v)), v);
  }
  for (KeyStyle v : {KeyStyle::Vim, KeyStyle::Emacs, KeyStyle::Arrows}) {
    auto config = read_over_builtin(fmt::format("key_style = \"{}\"", key_style_word(v)));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->key_style, v);
    EXPECT_EQ(key_style_from_word(key_style_word(v)), v);
  }
  for (EditStyle v : {EditStyle::Plain, EditStyle::Emacs}) {
    auto config = read_over_builtin(fmt::format("edit_style = \"{}\"", edit_style_word(v)));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->edit_style, v);
    EXPECT_EQ(edit_style_from_word(edit_style_word(v)), v);
  }
  // The display name is separate from the configuration word: the file holds `plain`, and `Plain`
  // would not be read, because words are matched with case.
  EXPECT_EQ(edit_style_display_name(EditStyle::Plain), "Plain");
  EXPECT_EQ(edit_style_display_name(EditStyle::Emacs), "Emacs");
}

TEST(Reader, ReadsFloatsWithoutARangeCheck) {
  auto config = read_over_builtin("ui_scale = -0.0\nfont_size = nan");
  ASSERT_TRUE(config);
  // `-0.0 == 0.0` is true, so only the sign bit shows that the minus survived. NaN is unequal even
  // to itself, hence `isnan` on the next line.
  EXPECT_TRUE(std::signbit(config->ui_scale));
  EXPECT_TRUE(std::isnan(config->font_size));
  config = read_over_builtin("ui_scale = inf\nfont_size = 1e300");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->ui_scale, std::numeric_limits<float>::infinity());
  // 1e300 fits a double but is far above the largest float, about 3.4e38, so it ends up as
  // infinity instead of an error.
  EXPECT_EQ(config->font_size, std::numeric_limits<float>::infinity());
}

TEST(Reader, PathsNameTheKeysDownToTheFault) {
  // Errors are built by hand here to pin the format: message, newline, then the keys joined by
  // dots between backquotes.
  EXPECT_EQ((ReaderError{"missing field `rank`", {"vcs", "hg"}}).text(),
            "missing field `rank`\nin `vcs.hg`\n");
  // With an empty path, as for a fault at the top level, the whole `in` line is dropped.
  EXPECT_EQ((ReaderError{"bad", {}}).text(), "bad\n");
}

// What a file holds is quoted on one line and cut at 90 characters, however long it is.
TEST(Reader, QuotesWhatTheFileHoldsOnOneLineAndCut) {
  const std::string long_text(1 << 20, 'x');
  // The ellipsis follows the 90 kept characters and is not counted among them.
  const std::string cut = std::string(90, 'x') + "\u2026";
  // In the last two cases the C++ text gives TOML a backslash and an `n`, which it decodes to a
  // real newline in the key. The expected text has the two characters again, so the newline must
  // be escaped both in the message and in the path.
  const std::pair<std::string, std::string> cases[] = {
      {"ui_scale = \"" + long_text + "\"",
       "invalid type: string \"" + cut + "\", expected f32\nin `ui_scale`\n"},
      {"view = \"" + long_text + "\"",
       "unknown variant `" + cut + "`, expected one of `auto`, `unified`, `split`\nin `view`\n"},
      {"\"a\\nb\" = 1", "unknown field `a\\nb`, expected one of `view`"},
      {"[languages]\n\"x\\ny\" = 1",
       "invalid type: integer `1`, expected a string\nin `languages.x\\ny`\n"},
  };
  // Only the start is compared, because the unknown-field case leaves out the rest of the field
  // list.
  for (const auto& [text, error] : cases) {
    // The failure output is cut to 300 characters, so a quote that was not shortened cannot fill
    // the log with a megabyte.
    EXPECT_TRUE(read_outcome(text).starts_with(error)) << read_outcome(text).substr(0, 300);
  }
}

}  // namespace
}  // namespace drevik::config
