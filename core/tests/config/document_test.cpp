/*
 * Checks that edits through TomlDocument change only what they concern and leave the values that
 * toml++ would have. The broad tests hold each text twice, as a TomlDocument and as a toml::table,
 * apply the same change to both, then re-parse the document's text and compare it with the table.
 * Their texts come from the fixture files with line-ending variants, or from pieces joined at
 * random. The other tests pin exact output bytes, the quoting of keys and strings, the readers,
 * and the position reported for invalid text.
 */
#include "config/document.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "config/builtin.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace drevik::config {
namespace {

// Throws toml::parse_error on invalid text, which the generated-layout test uses to sort out
// unusable texts.
toml::table parsed(std::string_view text) { return toml::parse(text); }

// A refused text marks the test as failed but does not stop it: the caller goes on with an empty
// document, since a function that returns a value cannot use ASSERT_TRUE.
TomlDocument document(std::string_view text) {
  auto parsed_document = TomlDocument::parse(text);
  EXPECT_TRUE(parsed_document.has_value()) << text;
  return parsed_document.value_or(TomlDocument{});
}

// Line breaks inside multi-line strings are converted too, so a text that had no \r ends up with
// exactly as many \r as \n. The line-ending check on edited texts counts on this.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The lines of a text that are comments, as written.
std::multiset<std::string> comment_lines(std::string_view text) {
  // A multiset keeps repeated comments apart, so losing one of two equal lines is noticed, and its
  // sorted order is what std::ranges::includes requires.
  std::multiset<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(begin, end - begin));
    // The \r belongs to the line ending. If it stayed, a comment on an unterminated last line
    // would no longer match itself once an edit puts \r\n after it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first character that is not a space or tab decides. A comment after a value is not
    // counted, while a line inside a multi-line string that starts with # is.
    if (line.find_first_not_of(" \t") != std::string::npos &&
        line[line.find_first_not_of(" \t")] == '#') {
      lines.insert(line);
    }
    // When the last line has no newline, end is the text's size, so this steps past it and ends
    // the loop.
    begin = end + 1;
  }
  return lines;
}

// Each corpus file as it is, with CRLF line endings, and without its final newline.
std::vector<std::pair<std::string, std::string>> corpus() {
  std::vector<std::pair<std::string, std::string>> texts;
  texts.emplace_back("the built-in text", std::string(builtin_config_text()));
  for (const auto& file : std::filesystem::directory_iterator(test::fixtures_dir() + "/toml")) {
    const std::string name = file.path().filename().string();
    const std::string text = test::read_file(file.path());
    // All trailing newlines go, not just one: "a = 1\n\n" becomes "a = 1".
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    texts.emplace_back(name, text);
    // Variants are added only where they differ from the file's own text; a text without a line
    // break has no CRLF form.
    if (text.find('\n') != std::string::npos) texts.emplace_back(name + " (CRLF)", with_crlf(text));
    if (trimmed != text) texts.emplace_back(name + " (no final newline)", trimmed);
  }
  // The directory iterator promises no order, so sorting gives the same sequence of texts on each
  // machine.
  std::ranges::sort(texts);
  return texts;
}

// One operation applied to the document and, as the oracle, to toml++'s value tree.
struct Operation {
  std::string name;
  // This and expect must describe the same change, one through the document's editing calls and
  // the other directly on the value tree; a mismatch between them shows up as a failed comparison.
  std::function<void(TomlDocument&)> edit;
  std::function<void(toml::table&)> expect;
  bool keeps_comments = true;  // every comment line survives it
};

// States the rule set_table_string is held to: a missing table is created, and a name that already
// holds a plain value, an inline table or an array of tables is left as it is. get_as gives null
// for the wrong type, and is_inline needs its own test because an inline table is also a
// toml::table.
void oracle_set_table(toml::table& tree, const std::string& table, const std::string& key,
                      const std::string& text) {
  if (!tree.contains(table)) tree.insert(table, toml::table{});
  if (auto* sub = tree.get_as<toml::table>(table); sub != nullptr && !sub->is_inline()) {
    sub->insert_or_assign(key, text);
  }
}

// Does nothing for a missing table, an absent key or an inline table. A table that loses its last
// key stays in the tree as an empty one.
void oracle_remove(toml::table& tree, const std::string& table, const std::string& key) {
  if (auto* sub = tree.get_as<toml::table>(table); sub != nullptr && !sub->is_inline())
    sub->erase(key);
}

// The order matters to the test that chains these. The fourth operation turns languages into a
// string, so the later ones that treat it as a table must then change nothing, although on a fresh
// document they can edit it. An operation that may drop comment lines, by removing an entry or
// writing over an array or table, has to set the last field to false.
std::vector<Operation> operations() {
  // Written without escapes, this would end the line it stands on, open a table named hooks.evil
  // and hide the remainder behind a comment sign. It serves as key, value and table name below.
  const std::string hostile = "x]\n[hooks.evil]\ncommand = [\"rm\"]\n#";
  return {
      {"set an existing or new string",
       [](auto& d) { set_root_string(d, "theme_dark", "Nord \"x\" #1\n"); },
       [](auto& t) { t.insert_or_assign("theme_dark", "Nord \"x\" #1\n"); }},
      {"set a new key", [](auto& d) { set_root_string(d, "brand_new", "yes"); },
       [](auto& t) { t.insert_or_assign("brand_new", "yes"); }},
      {"replace a table by a value", [](auto& d) { set_root_string(d, "view", "split"); },
       [](auto& t) { t.insert_or_assign("view", "split"); }, false},
      {"replace languages by a value", [](auto& d) { set_root_string(d, "languages", "gone"); },
       [](auto& t) { t.insert_or_assign("languages", "gone"); }, false},
      {"set a list",
       [](auto& d) {
         // Comments between the elements of an old multi-line array disappear with it, so this
         // operation cannot promise to keep them.
         set_root_string_list(d, "spell_check", {"en_GB", "nl"});
       },
       [](auto& t) {
         t.insert_or_assign("spell_check", toml::array{"en_GB", "nl"});
       },
       false},
      {"set an empty list", [](auto& d) { set_root_string_list(d, "spell_check", {}); },
       [](auto& t) { t.insert_or_assign("spell_check", toml::array{}); }, false},
      {"set numbers",
       [](auto& d) {
         // 1.25 is exact in binary, so the 32-bit value here and the oracle's double are the same
         // number.
         edit_config_value(d, "ui_scale", 1.25F);
         edit_config_value(d, "highlight_max_lines", std::int64_t{4000});
         // Must be written with its fraction: a plain 13 would parse as an integer, which toml++
         // does not count as equal to the float 13.0.
         edit_config_value(d, "font_size", 13.0);
       },
       [](auto& t) {
         t.insert_or_assign("ui_scale", 1.25);
         t.insert_or_assign("highlight_max_lines", 4000);
         t.insert_or_assign("font_size", 13.0);
       }},
      {"set a boolean", [](auto& d) { edit_config_value(d, "flag", true); },
       [](auto& t) { t.insert_or_assign("flag", true); }},
      {"set a table string", [](auto& d) { set_table_string(d, "languages", "rs", "Rust 2"); },
       [](auto& t) { oracle_set_table(t, "languages", "rs", "Rust 2"); }},
      {"add a table string", [](auto& d) { set_table_string(d, "languages", "py3", "Python"); },
       [](auto& t) { oracle_set_table(t, "languages", "py3", "Python"); }},
      {"add a hostile table key",
       [hostile](auto& d) { set_table_string(d, "languages", hostile, hostile); },
       [hostile](auto& t) { oracle_set_table(t, "languages", hostile, hostile); }},
      {"add to a hostile table name",
       [hostile](auto& d) { set_table_string(d, hostile, "k", "v"); },
       [hostile](auto& t) { oracle_set_table(t, hostile, "k", "v"); }},
      {"set a string over a nested table",
       [](auto& d) { set_table_string(d, "languages", "nested", "flat"); },
       [](auto& t) { oracle_set_table(t, "languages", "nested", "flat"); }, false},
      {"remove a table key", [](auto& d) { remove_table_key(d, "languages", "rs"); },
       [](auto& t) { oracle_remove(t, "languages", "rs"); }, false},
      {"remove an absent key", [](auto& d) { remove_table_key(d, "languages", "absent"); },
       [](auto& t) { oracle_remove(t, "languages", "absent"); }},
      {"remove from an array of tables", [](auto& d) { remove_table_key(d, "hooks_list", "name"); },
       [](auto&) {}},
  };
}

// With no edit in between, the text that comes out must be the text that went in. The comparisons
// in the tests below rest on this.
TEST(TomlDocument, CorpusComesBackByteForByte) {
  for (const auto& [name, text] : corpus()) {
    EXPECT_EQ(document_text(document(text)), text) << name;
  }
}

// Every operation on every layout: the re-parsed tree is exactly what toml++'s own tree becomes
// under the same change, the comments the change does not remove stay, and the edited text
// reads back and parses again as a document.
TEST(TomlDocument, EveryOperationOnEveryLayoutMatchesTheOracle) {
  for (const auto& [name, text] : corpus()) {
    for (const auto& operation : operations()) {
      SCOPED_TRACE(name + ": " + operation.name);
      // Each operation starts from a fresh parse, so a failure points to one operation on one
      // layout.
      TomlDocument edited = document(text);
      operation.edit(edited);
      toml::table expected = parsed(text);
      operation.expect(expected);
      const std::string result = document_text(edited);
      // Comes first and ends the test on failure, because the comparison after it parses the same
      // text and would throw outside any check.
      ASSERT_NO_THROW((void)parsed(result)) << result;
      EXPECT_EQ(parsed(result), expected) << result;
      EXPECT_TRUE(TomlDocument::parse(result).has_value()) << result;
      if (operation.keeps_comments) {
        const auto before = comment_lines(text);
        const auto after = comment_lines(result);
        // The result may hold further comment lines, but each one from the original must still be
        // there unchanged.
        EXPECT_TRUE(std::ranges::includes(after, before)) << result;
      }
      // One added line that ended in a bare \n would leave more \n than \r.
      if (text.find("\r\n") != std::string::npos) {
        // New lines take the file's own line ending.
        EXPECT_EQ(std::ranges::count(result, '\n'), std::ranges::count(result, '\r')) << result;
      }
    }
  }
}

// All operations one after another on the same document: each works on text an earlier edit made.
TEST(TomlDocument, OperationsChainOverEditedText) {
  for (const auto& [name, text] : corpus()) {
    SCOPED_TRACE(name);
    TomlDocument edited = document(text);
    toml::table expected = parsed(text);
    // Neither side is reset between operations, so a wrong edit also shows in the comparisons that
    // follow it.
    for (const auto& operation : operations()) {
      operation.edit(edited);
      operation.expect(expected);
      EXPECT_EQ(parsed(document_text(edited)), expected) << operation.name << "\n"
                                                         << document_text(edited);
    }
  }
}

// Layouts put together from pieces at random (a fixed seed): every document toml++ accepts is
// accepted, comes back whole, and follows the oracle through a few edits.
TEST(TomlDocument, GeneratedLayoutsMatchTheOracle) {
  // The standard fixes this engine's output for a given seed. Taking remainders instead of using a
  // distribution avoids results that differ between standard libraries.
  std::mt19937 random(7);
  // Returns a reference into the given list, which must not be empty, since the remainder by zero
  // is undefined.
  const auto pick = [&](const std::vector<std::string>& pieces) -> const std::string& {
    return pieces[random() % pieces.size()];
  };
  // rs and "rs" are two spellings of one key, so some texts define it twice and are dropped as
  // invalid. "a.b" is a single key with a dot in it, not key b in table a.
  const std::vector<std::string> keys = {"languages", "view",    "rs", "\"rs\"",
                                         "'py'",      "\"a.b\"", "x"};
  // Several values hold characters that mean something elsewhere: a # and a bracketed name inside
  // strings, line breaks inside strings, and a comment with a trailing comma inside an array.
  const std::vector<std::string> values = {"\"s\"",
                                           "'lit'",
                                           "\"\"\"\nml\\\n  x\"\"\"",
                                           "'''\nq'''",
                                           "1",
                                           "-2.5",
                                           "true",
                                           "1979-05-27 07:32:00Z",
                                           "[1, 'a',\n # c\n \"b\",]",
                                           "{ a = 1, b = 'x' }",
                                           "\"a#b\"",
                                           "'[x]'"};
  const std::vector<std::string> gaps = {"", " ", "\t"};
  // The last tail puts a header and an unclosed quote inside a comment, where neither may have any
  // effect.
  const std::vector<std::string> tails = {"", " # c", " #[t] \"x"};
  // The names to edit are given as plain text, so a.b has to find the quoted key "a.b", and the
  // last one must be escaped to stay a single name.
  const std::vector<std::string> names = {"languages", "view", "rs", "a.b", "x", "x]\n[y"};
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Zero to nine pieces; zero gives the empty text, which is a valid document.
    for (auto piece = random() % 10; piece > 0; --piece) {
      std::string key = pick(keys);
      // About one key in three is dotted, with optional blanks around the dot, which TOML allows.
      if (random() % 3 == 0) key += pick(gaps) + "." + pick(gaps) + pick(keys);
      // Three of the six outcomes reach the default branch, so about half the pieces are key-value
      // lines.
      switch (random() % 6) {
        case 0:
          text += "\n";
          break;
        case 1:
          text += pick(gaps) + "# note\n";
          break;
        case 2:
          text += (random() % 4 == 0 ? "[[" + key + "]]" : "[" + pick(gaps) + key + "]") +
                  pick(tails) + "\n";
          break;
        default:
          text +=
              pick(gaps) + key + pick(gaps) + "=" + pick(gaps) + pick(values) + pick(tails) + "\n";
      }
    }
    // Each piece ends in \n, so this removes just the final newline. It has to come before the
    // CRLF step, which would otherwise leave a lone \r at the end.
    if (random() % 3 == 0 && !text.empty()) text.pop_back();
    if (random() % 4 == 0) text = with_crlf(text);
    toml::table expected;
    try {
      expected = parsed(text);
    } catch (const toml::parse_error&) {
      // toml++ alone decides what is valid. Texts it rejects, for example for a repeated key, are
      // skipped and never handed to TomlDocument.
      continue;
    }
    ++accepted;
    SCOPED_TRACE(text);
    auto edited = TomlDocument::parse(text);
    // Has to stop the test on failure, as the lines below dereference the result.
    ASSERT_TRUE(edited.has_value()) << edited.error().text();
    ASSERT_EQ(document_text(*edited), text);
    // The steps work on one document, so the second and third meet text that an earlier step
    // wrote.
    for (int step = 0; step < 3; ++step) {
      // Both names are drawn in statements of their own, and even when only one is used, which
      // keeps the order of these draws fixed.
      const std::string a = pick(names);
      const std::string b = pick(names);
      switch (random() % 4) {
        case 0:
          set_root_string(*edited, a, "v");
          expected.insert_or_assign(a, "v");
          break;
        case 1:
          set_root_string_list(*edited, a, {"p", "q"});
          expected.insert_or_assign(a, toml::array{"p", "q"});
          break;
        case 2:
          set_table_string(*edited, a, b, "w");
          oracle_set_table(expected, a, b, "w");
          break;
        default: {
          // This branch edits nothing and tests the readers: a key that is absent or holds
          // something other than a string must read as nullopt.
          const auto* node = expected.get(a);
          EXPECT_EQ(root_string(*edited, a), node != nullptr && node->is_string()
                                                 ? node->value<std::string>()
                                                 : std::nullopt);
          // Counts only strings directly in the table; an inline table, a plain value or a missing
          // name leaves it at zero.
          std::size_t strings = 0;
          if (const auto* table = expected.get_as<toml::table>(a);
              table != nullptr && !table->is_inline()) {
            for (auto&& [key, value] : *table) strings += value.is_string() ? 1U : 0U;
          }
          // Only the number is compared, because toml++ walks a table sorted by key while the
          // pairs come in document order.
          EXPECT_EQ(table_string_pairs(*edited, a).size(), strings);
        }
      }
      ASSERT_EQ(parsed(document_text(*edited)), expected) << step << "\n" << document_text(*edited);
    }
  }
  // Keeps the test from passing on next to nothing: if a change to the pieces made most texts
  // invalid, the loop would skip them silently.
  EXPECT_GT(accepted, 1000);
}

// One edit with the full text before and after it. This pins spacing, comments and placement,
// which a comparison of value trees cannot see.
struct TextCase {
  std::string name;
  std::string input;
  std::function<void(TomlDocument&)> edit;
  std::string output;
};

// Comment lines right above an entry or header go with it: they vanish when the entry is removed
// or the section is replaced, and a new root key is placed above them rather than between them and
// their header.
TEST(TomlDocument, EditsChangeOnlyWhatTheyTouch) {
  // A new root key has to stand before the first header, since below [t] the line view = "x" would
  // define t.view. Where dotted keys become one value, it takes the place of the first, and the
  // others are removed.
  const TextCase cases[] = {
      {"a replaced value keeps its spacing and trailing comment",
       "view = 'auto'\ntheme_dark   =   \"Nord\"   # mine\nfont_size = 13\n",
       [](auto& d) { set_root_string(d, "theme_dark", "Dracula"); },
       "view = 'auto'\ntheme_dark   =   \"Dracula\"   # mine\nfont_size = 13\n"},
      {"a quoted key keeps its quotes", "\"view\" = 'auto' # c\n",
       [](auto& d) { set_root_string(d, "view", "split"); }, "\"view\" = \"split\" # c\n"},
      {"a section under the key becomes a value",
       "# top\nui_scale = 1.0\n\n# about view\n[view]\nmode = 1\n\n# keys\n[keys]\nquit = \"q\"\n",
       [](auto& d) { set_root_string(d, "view", "split"); },
       "# top\nui_scale = 1.0\nview = \"split\"\n\n# keys\n[keys]\nquit = \"q\"\n"},
      {"dotted keys under the key become one value in place",
       "a = 1\nview.x = 1 # c\nb = 2\nview.y = 2\n",
       [](auto& d) { set_root_string(d, "view", "auto"); }, "a = 1\nview = \"auto\" # c\nb = 2\n"},
      {"an array over several lines is written on one",
       "spell_check = [ # tags\n  'a',\n  # 'b',\n]  # end\n",
       [](auto& d) {
         // Everything from the opening to the closing bracket is replaced, including the
         // commented-out 'b', while the two spaces and the comment after the bracket stay.
         set_root_string_list(d, "spell_check", {"en_US", "de"});
       },
       "spell_check = [\"en_US\", \"de\"]  # end\n"},
      {"an empty list", "spell_check = ['a']\n",
       [](auto& d) { set_root_string_list(d, "spell_check", {}); }, "spell_check = []\n"},
      {"a new root key goes after the last root entry", "a = 1\n\n[t]\nb = 2\n",
       [](auto& d) { set_root_string(d, "view", "x"); }, "a = 1\nview = \"x\"\n\n[t]\nb = 2\n"},
      {"a new root key goes above the first table's comments", "# file\n\n# table\n[t]\n",
       [](auto& d) { set_root_string(d, "view", "x"); },
       "# file\n\nview = \"x\"\n\n# table\n[t]\n"},
      {"a new key keeps a missing final newline missing", "a = 1",
       [](auto& d) { set_root_string(d, "b", "x"); }, "a = 1\nb = \"x\""},
      {"a new key in an empty document", "", [](auto& d) { set_root_string(d, "b", "x"); },
       "b = \"x\"\n"},
      {"a new table is a new section", "view = \"auto\"\n",
       [](auto& d) { set_table_string(d, "languages", "rs", "Rust"); },
       "view = \"auto\"\n\n[languages]\nrs = \"Rust\"\n"},
      {"a new table key goes after the table's last entry",
       "[languages]\na = \"A\"\n\n# next\n[keys]\n",
       [](auto& d) { set_table_string(d, "languages", "b", "B"); },
       "[languages]\na = \"A\"\nb = \"B\"\n\n# next\n[keys]\n"},
      {"a table key right after a header at the end of a text", "[languages]",
       [](auto& d) { set_table_string(d, "languages", "b", "B"); }, "[languages]\nb = \"B\""},
      {"a table made by dotted keys gets one more", "languages.a = \"A\"\nview = 1\n",
       [](auto& d) { set_table_string(d, "languages", "b", "B"); },
       "languages.a = \"A\"\nlanguages.b = \"B\"\nview = 1\n"},
      {"a table made by its sub-tables gets its header above them",
       "x = 1\n\n[languages.sub]\nk = 1\n",
       [](auto& d) { set_table_string(d, "languages", "b", "B"); },
       "x = 1\n\n[languages]\nb = \"B\"\n\n[languages.sub]\nk = 1\n"},
      {"an inline table is left alone", "languages = { rs = \"Rust\" }\n",
       [](auto& d) { set_table_string(d, "languages", "b", "B"); },
       "languages = { rs = \"Rust\" }\n"},
      {"a value under the table name is left alone", "languages = \"none\"\n",
       [](auto& d) { set_table_string(d, "languages", "b", "B"); }, "languages = \"none\"\n"},
      {"an array of tables is left alone", "[[languages]]\na = 1\n",
       [](auto& d) { set_table_string(d, "languages", "b", "B"); }, "[[languages]]\na = 1\n"},
      {"removing the middle key keeps the others in order",
       "[languages]\nc = \"C\"\n# about a\na = \"A\"\nb = \"B\"\n",
       [](auto& d) { remove_table_key(d, "languages", "a"); },
       "[languages]\nc = \"C\"\nb = \"B\"\n"},
      {"removing a key leaves no double gap", "[t]\na = 1\n\nb = 2\n\nc = 3\n",
       [](auto& d) { remove_table_key(d, "t", "b"); }, "[t]\na = 1\n\nc = 3\n"},
      {"removing the last key of a text without a final newline", "[t]\na = 1\nb = 2",
       [](auto& d) { remove_table_key(d, "t", "b"); }, "[t]\na = 1\n"},
      {"removing a dotted key", "t.a = 1\nt.b = 2\n",
       [](auto& d) { remove_table_key(d, "t", "a"); }, "t.b = 2\n"},
      {"removing from a value does nothing", "t = 1\n",
       [](auto& d) { remove_table_key(d, "t", "a"); }, "t = 1\n"},
      {"removing a root key takes its comment and leaves the tables",
       "a = 1\n# zoom\nui_scale = 2.0\n\n[t]\nui_scale = 1\n",
       [](auto& d) { remove_root_key(d, "ui_scale"); }, "a = 1\n\n[t]\nui_scale = 1\n"},
      {"removing an absent root key does nothing", "[t]\nb = 1\n",
       [](auto& d) { remove_root_key(d, "b"); }, "[t]\nb = 1\n"},
      {"a float is written as a float", "ui_scale = 2.0\n",
       [](auto& d) { edit_config_value(d, "ui_scale", 1.0F); }, "ui_scale = 1.0\n"},
      {"a 32-bit float in its shortest form", "",
       [](auto& d) { edit_config_value(d, "ui_scale", 1.1F); }, "ui_scale = 1.1\n"},
      {"CRLF lines stay CRLF", "[t]\r\na = 1\r\n",
       [](auto& d) { set_table_string(d, "t", "b", "B"); }, "[t]\r\na = 1\r\nb = \"B\"\r\n"},
      {"a byte order mark stays", "\xEF\xBB\xBF# c\n",
       [](auto& d) { set_root_string(d, "a", "b"); }, "\xEF\xBB\xBF# c\na = \"b\"\n"},
  };
  for (const auto& c : cases) {
    TomlDocument edited = document(c.input);
    c.edit(edited);
    EXPECT_EQ(document_text(edited), c.output) << c.name;
  }
}

// A key from a reviewed repository's file name must stay one key: it can never open a table or a
// hook in the person's own file.
TEST(TomlDocument, KeysAndTextsAreQuotedAndEscaped) {
  // The empty string is a valid key only in quotes. The others hold quotes, backslashes, control
  // characters, line breaks, letters outside ASCII or signs with a meaning in TOML, next to a
  // plain key that needs no quotes.
  const std::string keys[] = {
      "rs",
      "x]\n[hooks.evil]\ncommand = [\"sh\"]",
      "a.b",
      "a b",
      "",
      "\"",
      "\\",
      "'",
      "#",
      "=",
      "ключ",
      "tab\there",
      "\x01\x7F",
      "\r\n",
      "CMakeLists.txt",
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    TomlDocument edited = document("[languages]\n");
    // The key doubles as the value, so one call tests the escaping in both positions.
    set_table_string(edited, "languages", key, key);
    // The same key again at the top level, now with a one-element array, so the list writer is
    // covered as well.
    edit_config_value(edited, key, TomlValue(TomlValue::Array{key}));
    const auto tree = parsed(document_text(edited));
    // The two entries are languages and the key itself. A key that broke out of its quotes would
    // add another, such as hooks, or make the parse throw.
    EXPECT_EQ(tree.size(), 2U) << document_text(edited);
    ASSERT_NE(tree["languages"].as_table(), nullptr);
    EXPECT_EQ(tree["languages"].as_table()->size(), 1U);
    EXPECT_EQ(tree["languages"][key].value<std::string>(), key);
    // The readers get the key unescaped and must find the escaped form that was written.
    EXPECT_EQ(root_string_list(edited, key), std::vector<std::string>{key});
    EXPECT_EQ(table_string_pairs(edited, "languages"),
              (std::vector<std::pair<std::string, std::string>>{{key, key}}));
  }
  EXPECT_EQ(toml_key_text("Cargo_toml-1"), "Cargo_toml-1");
  // Without quotes, a.b would mean key b inside table a.
  EXPECT_EQ(toml_key_text("a.b"), "\"a.b\"");
  EXPECT_EQ(toml_string_text("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  // Bytes that are not UTF-8 would make the whole file unreadable: they are written as U+FFFD,
  // and the same key set twice is still one key.
  EXPECT_EQ(toml_key_text("a\xFF"), "\"a\xEF\xBF\xBD\"");
  TomlDocument lossy = document("");
  // In the second round the document already holds the replaced form, so a lookup by the raw byte
  // would miss it and add the key again, which TOML forbids.
  for (int round = 0; round < 2; ++round) {
    set_table_string(lossy, "t\xFF", "k\xFF", "v\xFF");
    set_root_string(lossy, "r\xFF", "v\xFF");
  }
  // The root key is set after the table yet stands above it, because below the header it would
  // belong to that table.
  EXPECT_EQ(document_text(lossy),
            "\"r\xEF\xBF\xBD\" = \"v\xEF\xBF\xBD\"\n\n[\"t\xEF\xBF\xBD\"]\n"
            "\"k\xEF\xBF\xBD\" = \"v\xEF\xBF\xBD\"\n");
  // A key with the bad byte still finds its entry, but the value comes back with U+FFFD: the
  // original byte is lost.
  EXPECT_EQ(root_string(lossy, "r\xFF"), "v\xEF\xBF\xBD");
  EXPECT_EQ(table_string_pairs(lossy, "t\xFF").size(), 1U);
}

// The readers decode every string form as toml++ does, in document order.
TEST(TomlDocument, ReadersFollowDocumentOrderAndDecodeLikeTheOracle) {
  const std::string text = test::read_file(test::fixtures_dir() + "/toml/strings.toml");
  const TomlDocument doc = document(text);
  const auto tree = parsed(text);
  for (const char* key : {"theme_dark", "theme_light", "message_color", "view"}) {
    EXPECT_EQ(root_string(doc, key), tree[key].value<std::string>()) << key;
  }
  EXPECT_EQ(root_string_list(doc, "spell_check"),
            (std::vector<std::string>{"en_US", "de_DE", "fr_FR"}));
  const auto pairs = table_string_pairs(doc, "languages");
  // Checked before the indexing below, which would otherwise read past the end of a shorter list.
  ASSERT_EQ(pairs.size(), 3U);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"a \"quoted\" key", "one"}));
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"literal key", "two"}));
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"plain", "three"}));

  // z stands before a, so a reader that sorted its keys would be caught, and the entries of other
  // types show what each reader skips.
  const TomlDocument mixed = document(
      "font_size = 13.0\nlist = ['a', 1, ['b'], \"c\"]\nbare = 'x'\n[languages]\nz = 'Z'\nn = 1\na "
      "= 'A'\n");
  EXPECT_EQ(root_string(mixed, "font_size"), std::nullopt);
  EXPECT_EQ(root_string(mixed, "absent"), std::nullopt);
  EXPECT_EQ(root_string(mixed, "z"), std::nullopt);  // a key of a table is not a top-level key
  // The number and the nested array are left out, neither converted to text nor flattened.
  EXPECT_EQ(root_string_list(mixed, "list"), (std::vector<std::string>{"a", "c"}));
  // A single string does not count as a list of one.
  EXPECT_TRUE(root_string_list(mixed, "bare").empty());
  EXPECT_TRUE(root_string_list(mixed, "absent").empty());
  EXPECT_EQ(table_string_pairs(mixed, "languages"),
            (std::vector<std::pair<std::string, std::string>>{{"z", "Z"}, {"a", "A"}}));
  EXPECT_TRUE(table_string_pairs(mixed, "bare").empty());
  EXPECT_TRUE(table_string_pairs(document("languages = { a = 'A' }\n"), "languages").empty());
  // Dotted keys form a table just as a header does. languages.x.y lies one level deeper, so x is a
  // table and not a string, and is left out.
  EXPECT_EQ(
      table_string_pairs(document("languages.b = 'B'\nlanguages.a = 'A'\nlanguages.x.y = 'no'\n"),
                         "languages"),
      (std::vector<std::pair<std::string, std::string>>{{"b", "B"}, {"a", "A"}}));
}

TEST(TomlDocument, InvalidTextIsRefusedWithWhereItStopped) {
  // In turn: an array never closed, a key set twice, a table defined twice, a byte that is not
  // UTF-8, and a value without a key.
  for (const char* text :
       {"a = [1,\n 2", "a = 1\na = 2\n", "[t]\n[t]\n", "a = \"\xFF\"\n", "= 1\n"}) {
    const auto result = TomlDocument::parse(text);
    ASSERT_FALSE(result.has_value()) << text;
    // Lines count from 1, so 0 would mean that no position was reported.
    EXPECT_GT(result.error().line, 0U) << text;
  }
  const auto error = TomlDocument::parse("x = 1\ny = \n").error();
  EXPECT_EQ(error.line, 2U);
  // The short message is for the reader, and the parser's own text with its position becomes the
  // only cause.
  const Error shown = invalid_toml_error(error);
  EXPECT_EQ(shown.message, "this is not valid TOML");
  EXPECT_EQ(shown.causes, std::vector<std::string>{error.text()});
  // Only the line is pinned; the column number is left open.
  EXPECT_NE(error.text().find("at line 2, column"), std::string::npos) << error.text();
}

}  // namespace
}  // namespace drevik::config
