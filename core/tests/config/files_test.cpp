#include "config/files.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "config/document.hpp"
#include "config/saving.hpp"
#include "support/temp_dir.hpp"

namespace drevik::config {
namespace {

using test::TempDir;

std::string repeated(std::string_view piece, std::size_t count, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += between;
    out += piece;
  }
  return out;
}

// Texts the TOML library's parser would overflow the stack on, and texts at the bound or
// holding the same bytes where they build no tables. Every refused text is refused the same
// way by the file reader, the check of an edited text and the document editor.
TEST(ConfigBounds, DeepKeysAndNestingAreRefusedBeforeTheLibraryParses) {
  struct Case {
    std::string what;
    std::string text;
    std::string fault;  // empty: the text is accepted and parses
  };
  const std::string parts_fault = "a key or table header of more than 256 parts";
  const std::string depth_fault = "tables and arrays nested more than 256 deep";
  const std::string deep = repeated("a", 40000, ".");
  // Formatted, not added: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary.
  const std::string inner = fmt::format("{{{} = ", repeated("a", 200, "."));
  const Case cases[] = {
      {"header of 40000 parts", "[" + deep + "]\n", parts_fault},
      {"dotted key of 40000 parts", "x = 1\n" + deep + " = 1\n", parts_fault},
      {"quoted parts with spaces", "[t]\n" + repeated("\"a\"", 300, " . ") + " = 1\n", parts_fault},
      {"key inside an inline table", "x = { " + deep + " = 1 }\n", parts_fault},
      {"inline tables 200 deep with 200-part keys",
       "x = " + repeated(inner, 200, "") + "1" + std::string(200, '}') + "\n", depth_fault},
      {"header and key together",
       fmt::format("[{}]\n{} = 1\n", repeated("a", 200, "."), repeated("b", 100, ".")),
       depth_fault},
      {"array of tables one past", "[[" + repeated("a", 256, ".") + "]]\n", depth_fault},
      {"key of 256 parts", repeated("a", 256, ".") + " = 1\n", ""},
      {"key of 257 parts", repeated("a", 257, ".") + " = 1\n", parts_fault},
      {"array of tables at the bound", "[[" + repeated("a", 255, ".") + "]]\n", ""},
      {"dots inside strings, comments and multi-line strings",
       "a = \"" + deep + "\"\nb = '" + deep + "'\n# [" + deep + "]\nc = \"\"\"\n[" + deep +
           "]\n\"\"\"\nd = '''\n" + deep + " = 1'''\n",
       ""},
      {"an escaped quote does not end a string", "a = \"\\\"" + deep + "\"\n", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto fault = toml_bound_fault(c.text);
    EXPECT_EQ(fault ? fault->message : "", c.fault) << c.what;
    const auto path = dir.write("c.toml", c.text);
    auto file = read_config_file(path);
    auto document = TomlDocument::parse(c.text);
    auto checked = check_config_text(c.text);
    if (c.fault.empty()) {
      EXPECT_TRUE(file) << c.what << ": " << (file ? std::string() : file.error().message);
      EXPECT_TRUE(document.has_value()) << c.what;
      continue;
    }
    ASSERT_FALSE(file) << c.what;
    EXPECT_EQ(file.error().message, "could not parse " + path_text(path)) << c.what;
    ASSERT_EQ(file.error().causes.size(), 1U) << c.what;
    EXPECT_TRUE(file.error().causes[0].starts_with(c.fault + " at line ")) << c.what;
    ASSERT_FALSE(document.has_value()) << c.what;
    EXPECT_EQ(document.error().message, c.fault) << c.what;
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error().message, "this is not valid TOML") << c.what;
  }
  // Where the fault stands: line and column of the key's first character.
  const auto fault = toml_bound_fault("x = 1\n\n  " + deep + " = 2\n");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->line, 3U);
  EXPECT_EQ(fault->column, 3U);
}

TEST(ConfigBounds, TextsAndFilesPastTheSizeAreNotRead) {
  TempDir dir;
  // A comment fills the text: at the bound it is read, one byte more and it is not.
  const std::string at_bound = "#" + std::string(max_config_bytes - 2, 'x') + "\n";
  const auto path = dir.write("c.toml", at_bound);
  EXPECT_TRUE(read_config_file(path));
  EXPECT_TRUE(check_config_text(at_bound));

  const std::string past = "#" + at_bound;
  dir.write("c.toml", past);
  auto file = read_config_file(path);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message, path_text(path) + " is larger than 4 MiB and is not read");
  EXPECT_TRUE(file.error().causes.empty());
  auto checked = check_config_text(past);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().causes, std::vector<std::string>{"the text is larger than 4 MiB"});
  EXPECT_EQ(TomlDocument::parse(past).error().text(), "the text is larger than 4 MiB");
}

}  // namespace
}  // namespace drevik::config
