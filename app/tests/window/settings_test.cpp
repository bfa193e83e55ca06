/*
 * Tests the settings sheet's logic below its widgets, from a typed number up to the file on disk.
 * A message edits the TOML text in raw_text and yields a follow-up: nothing, save, or open a file.
 * Sheet stops there and works on a string, while SettingsFileTest goes through handle_message,
 * which also carries the follow-up out: it writes the file and reloads the configuration into the
 * window. What the sheet shows is worked out from two sources, the text being edited and the
 * summary of the values in force. A save depends on the earlier read, because the file on disk is
 * compared with what was read before it is written over.
 */
#include "session/session.hpp"
#include "window/runtime/settings_reload.hpp"
#include "window/settings/settings_edit.hpp"
#include "window/settings/settings_file.hpp"
#include "window/settings/settings_view.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <toml++/toml.h>
#include <QCoreApplication>
#include <QTextDocument>

#include "render/highlight.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/runtime/update.hpp"

namespace drevik::window {
namespace {

using M = SettingsMessage;

// A comma and a dot both mark the decimals, outer spaces are dropped and a single leading plus is
// taken. Both ends of the range 0.5 to 3.0 are valid. A number outside it, such as 5, is still
// read as 5 but marked invalid.
TEST(ParseNumberField, ReadsAFloatTheSameInEveryLocale) {
  const struct {
    std::string_view text;
    bool valid;
    double value;
  } cases[] = {
      {"1,5", true, 1.5},  {" 2 ", true, 2},   {"+1.5", true, 1.5}, {"3", true, 3},
      {"0.5", true, 0.5},  {"1e0", true, 1},   {"5", false, 5},     {"0.49", false, 0.49},
      {"0x1p1", false, 0}, {"1.5.", false, 0}, {"abc", false, 0},   {"", false, 0},
      {"+-1", false, 0},   {"++1", false, 0},  {"nan", false, 0},   {"inf", false, 0},
      {"1 ,5", false, 0},
  };
  for (const auto& c : cases) {
    const auto typed = parse_number_field("ui_scale", 0.5, 3.0, c.text);
    EXPECT_EQ(typed.valid, c.valid) << c.text;
    // An invalid row with value 0 is text that is not a usable number. Its value is left
    // unchecked, as the test sets no rule for it.
    if (c.valid || c.value != 0) {
      EXPECT_EQ(typed.value, c.value) << c.text;
    }
    EXPECT_EQ(typed.text, c.text) << "the text is carried untrimmed";
    EXPECT_EQ(typed.key, "ui_scale");
  }
}

// Holds the sheet's state without a window. The application comes first because the text lives in
// a QTextDocument, which belongs to Qt's GUI side.
struct Sheet {
  QApplication& app = test::qt_app();
  SettingsWindow settings;

  explicit Sheet(const std::string& text) { settings.raw_text.set_text(text); }
  // Calls the handler directly and hands the follow-up back without acting on it, so no file is
  // touched here.
  SettingsFollowUp send(const SettingsMessage& message) {
    return handle_settings_message(settings, message);
  }
  std::string text() const { return settings.raw_text.text(); }
};

// Each row gives the text before, one message, the text after and the follow-up. Slides and typed
// numbers change the text but return Nothing, which leaves the writing to a later Commit or Save
// and avoids a write for each step of a drag. Ticks and picks are complete in themselves and ask
// for the save at once, even when unticking an absent key leaves the text as it was.
TEST(SettingsHandlers, EachControlEditsOneKeyAndSaysWhetherToSave) {
  using enum SettingsFollowUp;
  const struct {
    const char* what;
    std::string before;
    SettingsMessage message;
    std::string after;
    SettingsFollowUp follow;
  } cases[] = {
      {"a ticked number is written as a float", "# mine\nview = \"split\"\n",
       M::Toggle{"font_size", NumberValue{13}}, "# mine\nview = \"split\"\nfont_size = 13.0\n",
       SaveFile},
      {"an unticked key is taken out with its comment", "# zoom\nui_scale = 2.0\nview = \"auto\"\n",
       M::Toggle{"ui_scale", std::nullopt}, "view = \"auto\"\n", SaveFile},
      {"unticking an absent key changes nothing", "view = \"auto\"\n",
       M::Toggle{"ui_scale", std::nullopt}, "view = \"auto\"\n", SaveFile},
      {"a ticked list", "", M::Toggle{"spell_check", ListValue{{"en_US", "de"}}},
       "spell_check = [\"en_US\", \"de\"]\n", SaveFile},
      {"a pick keeps the trailing comment", "view = \"auto\"  # c\n", M::Pick{"view", "split"},
       "view = \"split\"  # c\n", SaveFile},
      {"a slide waits for the release", "", M::Slide{"ui_scale", 1.5}, "ui_scale = 1.5\n", Nothing},
      {"a typed number in range is taken", "ui_scale = 2.0\n",
       M::TypeNumber{true, 1.5, "1,5", "ui_scale"}, "ui_scale = 1.5\n", Nothing},
      {"a typed number out of range leaves the text", "ui_scale = 2.0\n",
       M::TypeNumber{false, 5, "5", "ui_scale"}, "ui_scale = 2.0\n", Nothing},
      {"a dictionary added twice is there once, at the end", "spell_check = [\"de\", \"fr\"]\n",
       M::SpellCheck{"de", true}, "spell_check = [\"fr\", \"de\"]\n", SaveFile},
      {"the last dictionary taken out leaves an empty list", "spell_check = [\"de\"]\n",
       M::SpellCheck{"de", false}, "spell_check = []\n", SaveFile},
      {"a language name is trimmed", "", M::SetLanguage{"  x.a \t", "Rust"},
       "[languages]\n\"x.a\" = \"Rust\"\n", SaveFile},
      {"a blank language name is not written", "", M::SetLanguage{"  ", "Rust"}, "", Nothing},
      {"a language taken out", "[languages]\na = \"A\"\nb = \"B\"\n", M::RemoveLanguage{"a"},
       "[languages]\nb = \"B\"\n", SaveFile},
      {"Save saves the text as it stands", "view = 1\n", M::Save{}, "view = 1\n", SaveFile},
      {"so does a released slider", "view = 1\n", M::Commit{}, "view = 1\n", SaveFile},
      {"a tab asks for its file", "view = 1\n", M::ChooseFile{SettingsFile::RepoShared},
       "view = 1\n", OpenFile},
      // Text that is not TOML: no control edits or saves.
      {"a pick on broken text", "view = = 1\n", M::Pick{"view", "split"}, "view = = 1\n", Nothing},
      {"a tick on broken text", "view = = 1\n", M::Toggle{"view", TextValue{"auto"}},
       "view = = 1\n", Nothing},
      {"a slide on broken text", "view = = 1\n", M::Slide{"ui_scale", 1}, "view = = 1\n", Nothing},
      {"a dictionary on broken text", "[x\n", M::SpellCheck{"de", true}, "[x\n", Nothing},
      {"a language on broken text", "[x\n", M::SetLanguage{"a", "Rust"}, "[x\n", Nothing},
  };
  for (const auto& c : cases) {
    Sheet sheet(c.before);
    // An old failure and a half-typed name are planted first; without them the checks that an edit
    // clears the status and that SetLanguage empties the name would pass on a fresh sheet anyway.
    sheet.settings.status = SettingsStatus::failed("earlier");
    sheet.settings.new_language = "a";
    EXPECT_EQ(sheet.send(c.message), c.follow) << c.what;
    EXPECT_EQ(sheet.text(), c.after) << c.what;
    // Rows whose text stays the same make no claim about the status or the caret.
    if (c.after != c.before) {
      EXPECT_EQ(sheet.settings.status, SettingsStatus{}) << c.what << ": an edit clears it";
      EXPECT_EQ(sheet.settings.raw_text.caret, 0) << c.what;
    }
    if (std::holds_alternative<M::SetLanguage>(c.message)) {
      EXPECT_EQ(sheet.settings.new_language, "") << c.what << ": emptied even when not written";
    }
  }
}

// The typed text is kept beside the parsed value, so the box can go on showing what was typed:
// "14," is stored as 14.0, and rewriting the box to match would take the comma away before the
// decimals could follow.
TEST(SettingsHandlers, ATypedNumberLastsUntilAnyOtherMessage) {
  Sheet sheet("");
  (void)sheet.send(parse_number_field("font_size", 7, 32, "14,"));
  EXPECT_EQ(sheet.text(), "font_size = 14.0\n");
  EXPECT_EQ(sheet.settings.typed_number, (TypedNumber{"font_size", "14,"}));
  (void)sheet.send(parse_number_field("font_size", 7, 32, "140"));
  EXPECT_EQ(sheet.text(), "font_size = 14.0\n") << "out of range: only the box changes";
  EXPECT_EQ(sheet.settings.typed_number, (TypedNumber{"font_size", "140"}));
  (void)sheet.send(M::LanguageNameTyped{"Makefile"});
  // The message concerns another control, yet it ends the typed number, so the box goes back to
  // showing the value from the text.
  EXPECT_EQ(sheet.settings.typed_number, std::nullopt);
  EXPECT_EQ(sheet.settings.new_language, "Makefile");
}

// The name holds a quote, a bracket, line breaks and a complete hook table. Put into the text raw
// it would end the key and bring settings of its own, so it has to be escaped into one quoted key.
TEST(SettingsHandlers, ALanguageNameThatLooksLikeTomlStaysOneKey) {
  const std::string hostile = "x\"]\nui_scale = 9\n[hooks.h]\ncommand = [\"sh\"]\n#=";
  Sheet sheet("view = \"auto\"\n");
  EXPECT_EQ(sheet.send(M::SetLanguage{hostile, "Rust"}), SettingsFollowUp::SaveFile);
  // Parsing the result again checks its meaning rather than one way of escaping it.
  const toml::table read = toml::parse(sheet.text());
  // The two top-level entries are view and languages; the ui_scale and hooks inside the name have
  // not become entries.
  EXPECT_EQ(read.size(), 2u);
  ASSERT_NE(read["languages"].as_table(), nullptr);
  EXPECT_EQ(read["languages"].as_table()->size(), 1u);
  EXPECT_EQ(read["languages"][hostile].value<std::string>(), "Rust");
}

// Finds a row by its key and throws if there is none. The reference points into the given look, so
// the look must outlive it; a temporary look serves only within the expression that reads the row.
const SettingRowLook& row_of(const SettingsSheetLook& look, std::string_view key) {
  const auto row = std::ranges::find(look.rows, key, &SettingRowLook::key);
  if (row == look.rows.end()) {
    throw std::runtime_error("no row");
  }
  return *row;
}

// The file text and the summary disagree on purpose, for instance ui_scale 9.0 against 1.5, so
// each check shows which of the two a field is taken from.
TEST(SettingsSheetLook, RowsShowTheFileAndTheValueInForce) {
  Sheet sheet(
      "message_color = \"#ff8800\"\nfont_size = 20\nui_scale = 9.0\nspell_check = [\"de\", "
      "\"xx\"]\n"
      "languages = { rs = \"Rust\" }\n");
  sheet.settings.file_path = "/nowhere/config.toml";
  sheet.settings.installed_dictionaries = {"de", "en_US"};
  // Stands for the configuration in force. It leaves out key_style and font_size to bring out what
  // a row shows for a value that nothing supplies.
  const ConfigSummary summary{.layers = {},
                              .notices = {},
                              .origins = {{"view", "/r/.drevik.toml"}},
                              .rows = {{"view", "split"},
                                       {"ui_scale", "1.5"},
                                       {"spell_check", "en_US, , de "},
                                       {"theme_dark", "Nord"}}};
  const auto look = settings_sheet_look(sheet.settings, summary, {});
  EXPECT_EQ(look.file_line, "/nowhere/config.toml  (not created yet)");
  ASSERT_EQ(look.rows.size(), 10u);

  const auto& view = row_of(look, "view");
  // The tick tells whether the file has the key, not whether the setting has a value. Here the
  // file has no view, so the row offers the value in force, and ticking it would write that same
  // "split".
  EXPECT_FALSE(view.ticked);
  EXPECT_EQ(view.in_force, "split — from /r/.drevik.toml");
  EXPECT_EQ(view.choices[*view.selected], "split") << "the value in force without a file value";
  EXPECT_EQ(view.tick_value, SettingValue(TextValue{"split"}));
  // With neither a file value nor one in force the text says unset, while the list still needs a
  // selection and rests on "vim".
  EXPECT_EQ(row_of(look, "key_style").in_force, "unset");
  EXPECT_EQ(row_of(look, "key_style").choices[*row_of(look, "key_style").selected], "vim");

  const auto& ink = row_of(look, "message_color");
  EXPECT_TRUE(ink.ticked);
  // A colour outside the three named choices is appended as a fourth, which puts it at index 3, so
  // the file's own value can be shown as selected.
  EXPECT_EQ(ink.choices, (std::vector<std::string>{"text", "strong", "weak", "#ff8800"}));
  EXPECT_EQ(ink.selected, 3u);

  const auto& size = row_of(look, "font_size");
  // The position follows the file's 20. The value for a tick ignores the file and, with no
  // font_size in the summary, is the fallback 13.
  EXPECT_EQ(size.position, 20) << "an integer in the file";
  EXPECT_EQ(size.number_text, "20");
  EXPECT_EQ(size.tick_value, SettingValue(NumberValue{13})) << "the fallback";
  const auto& zoom = row_of(look, "ui_scale");
  // The file's 9.0 is past the slider's end at 3, so the position is 3; the value for a tick is
  // the 1.5 in force.
  EXPECT_EQ(zoom.position, 3) << "clamped into the slider's range";
  EXPECT_EQ(zoom.tick_value, SettingValue(NumberValue{1.5}));

  // The summary's "en_US, , de " is split at the commas, each piece is trimmed and the blank one
  // in the middle is dropped.
  EXPECT_EQ(row_of(look, "spell_check").tick_value, SettingValue(ListValue{{"en_US", "de"}}));
  // The tags come from the file's list, not from the one in force. The flag is true for "xx",
  // which is not among the installed dictionaries.
  EXPECT_EQ(look.tags, (std::vector<TagRowLook>{{"de", false}, {"xx", true}}));
  EXPECT_TRUE(look.languages.empty()) << "an inline table has no rows";

  // The second character is the letter O. The box shows the typed text as it stands, even where it
  // is no number, in place of the file's 20.
  sheet.settings.typed_number = TypedNumber{"font_size", "2O"};
  EXPECT_EQ(row_of(settings_sheet_look(sheet.settings, summary, {}), "font_size").number_text,
            "2O");
  // Text that does not parse gives no values to build rows from, so the look carries the parser's
  // complaint instead.
  sheet.settings.raw_text.set_text("view = = 1\n");
  const auto broken = settings_sheet_look(sheet.settings, summary, {});
  EXPECT_TRUE(broken.rows.empty());
  ASSERT_TRUE(broken.parse_error);
  EXPECT_TRUE(broken.parse_error->starts_with("this is not valid TOML: ")) << *broken.parse_error;
  sheet.settings.file_path.reset();
  EXPECT_EQ(settings_sheet_look(sheet.settings, summary, {}).file_line, std::nullopt);
}

// A window over a temporary home, a repository at `repo` and the person's file under `config`.
class SettingsFileTest : public ::testing::Test {
 protected:
  // Lays out just enough of a repository and a session for the handlers to work on. The session's
  // root decides where the repository's own files are looked for and written.
  SettingsFileTest() {
    (void)dir_.write("repo/.git/HEAD", "ref: refs/heads/main\n");
    (void)dir_.write("repo/sub/x", "");
    auto session = std::make_shared<session::DiffSession>();
    session->backend.name = "git";
    session->backend.root = repo();
    window().session = session;
    window().settings.repo_dir = repo();
    window().review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
    // Counts the jobs handed over and drops them while reporting success. No thread is started and
    // no result comes back, so jobs_ tells how often background work was asked for.
    services_.spawner = [this](threads::Priority, std::function<void()>) {
      ++jobs_;
      return true;
    };
  }

  ReviewWindow& window() { return window_; }
  SettingsWindow& sheet() { return window_.settings_window; }
  std::filesystem::path repo() const { return dir_.path() / "repo"; }
  std::filesystem::path user_file() const { return dir_.path() / "config/drevik/config.toml"; }
  // Runs the whole path of one message: the edit, the save with its checks, and the reload into
  // window_.
  Tasks send(SettingsMessage message) {
    return handle_message(window_, Message::Settings{std::move(message)}, services_);
  }
  // Opening the overlay also reads the person's file into the sheet, unless the sheet already
  // holds a file's text from an earlier opening.
  void open_sheet() {
    (void)handle_message(window_, Message::ToggleOverlay{Overlay::Settings}, services_);
  }
  std::string status_text() const { return window_.settings_window.status.text; }
  bool failed() const {
    return window_.settings_window.status.kind == SettingsStatus::Kind::Failed;
  }

  // The order matters: env_ is built from the path of dir_, and is undone before the folder is
  // removed.
  QApplication& app_ = test::qt_app();
  test::TempDir dir_;
  test::ScopedEnv env_{{"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
                       {"HOME", dir_.path().string()}};
  ReviewWindow window_;
  Services services_;
  int jobs_ = 0;
};

TEST_F(SettingsFileTest, ANewRepositoryFileStartsFreshAndTheFirstSaveCreatesIt) {
  // Started in a subfolder, before the range resolved: the file goes to the session's root,
  // where the configuration is read from.
  window().settings.repo_dir = repo() / "sub";
  open_sheet();
  EXPECT_EQ(sheet().file_path, user_file());
  (void)send(M::ChooseFile{SettingsFile::RepoShared});
  EXPECT_EQ(sheet().file_path, repo() / ".drevik.toml");
  const std::string fresh =
      "# this repo, shared — nothing here yet.\n# Every key is one `drevik --print-default-config` "
      "shows.\n";
  EXPECT_EQ(sheet().raw_text.text(), fresh);
  // The starting text is in the editor alone until something is saved, so looking at a tab leaves
  // no file behind.
  EXPECT_FALSE(std::filesystem::exists(repo() / ".drevik.toml"));

  (void)send(M::Toggle{"font_size", NumberValue{20}});
  EXPECT_EQ(test::read_file(repo() / ".drevik.toml"), fresh + "font_size = 20.0\n");
  EXPECT_EQ(status_text(), "written to " + (repo() / ".drevik.toml").string());
  // The reload read the new file, whose sizes wait for trust as a repository's file's do.
  EXPECT_EQ(window().settings.font_size, 13.0F);
  // The file's 20 has been read but not applied, so the origin still names the built-in value.
  EXPECT_EQ(window().settings.config_summary.origins.at("font_size"), "<built-in>");
  EXPECT_EQ(window().settings.config_summary.layers.back(),
            (repo() / ".drevik.toml").string() + " (sets sizes \u2014 not trusted, ignored)");

  // The local pair: an existing second name is the one edited.
  (void)dir_.write("repo/drevik.local.toml", "view = \"split\"\n");
  (void)send(M::ChooseFile{SettingsFile::RepoYours});
  EXPECT_EQ(sheet().file_path, repo() / "drevik.local.toml");
  EXPECT_EQ(sheet().raw_text.text(), "view = \"split\"\n");
}

TEST_F(SettingsFileTest, UnsavedTextSurvivesReopeningButNotAnotherTab) {
  (void)dir_.write("config/drevik/config.toml", "view = \"split\"\n");
  open_sheet();
  // Changes the document directly, so no save is asked for and the edit exists in the editor
  // alone.
  sheet().raw_text.document->setPlainText("view = \"unified\"\n");
  (void)handle_message(window(), Message::ToggleOverlay{Overlay::Closed}, services_);
  open_sheet();
  (void)send(M::ChooseFile{SettingsFile::Yours});
  // Choosing the tab that is already shown is no change of file, so nothing is read and the edit
  // stays.
  EXPECT_EQ(sheet().raw_text.text(), "view = \"unified\"\n");
  (void)send(M::ChooseFile{SettingsFile::RepoYours});
  (void)send(M::ChooseFile{SettingsFile::Yours});
  // Going to another tab and back reads the file again, and the unsaved "unified" gives way to the
  // "split" on disk.
  EXPECT_EQ(sheet().raw_text.text(), "view = \"split\"\n");
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadOrHasChangedIsNeverWrittenOver) {
  // Not UTF-8: shown as a failure, and no control saves over it.
  const std::string latin1 = "# caf\xE9\nview = \"split\"\n";
  (void)dir_.write("config/drevik/config.toml", latin1);
  open_sheet();
  EXPECT_TRUE(failed());
  EXPECT_EQ(status_text(), user_file().string() + " is not text");
  // The editor is empty because nothing could be read. A save from this state would replace the
  // file with next to nothing, so both the pick and the explicit Save have to be refused.
  EXPECT_EQ(sheet().raw_text.text(), "");
  (void)send(M::Pick{"view", "unified"});
  (void)send(M::Save{});
  EXPECT_EQ(test::read_file(user_file()), latin1);
  EXPECT_TRUE(failed());

  // Changed by something else after it was read: refused, the edit kept in the editor.
  (void)dir_.write("config/drevik/config.toml", "view = \"split\"\n");
  (void)send(M::ChooseFile{SettingsFile::RepoShared});
  (void)send(M::ChooseFile{SettingsFile::Yours});
  // The detour through another tab makes the sheet read the file again, which also clears the
  // failure.
  EXPECT_FALSE(failed());
  (void)dir_.write("config/drevik/config.toml", "view = \"split\"\nkey_style = \"emacs\"\n");
  (void)send(M::Pick{"view", "unified"});
  // The pick edits the text read earlier, which lacks the new key_style line. Writing it would
  // lose that line, so the save compares the disk with what was read and refuses.
  EXPECT_TRUE(failed());
  EXPECT_TRUE(status_text().starts_with(user_file().string() + " was changed by something else"))
      << status_text();
  EXPECT_EQ(test::read_file(user_file()), "view = \"split\"\nkey_style = \"emacs\"\n");
  // Disk and editor now differ: the file keeps the other program's text and the editor keeps the
  // pick.
  EXPECT_EQ(sheet().raw_text.text(), "view = \"unified\"\n");

  // A file created meanwhile where none was counts as changed too.
  (void)send(M::ChooseFile{SettingsFile::RepoShared});
  (void)dir_.write("repo/.drevik.toml", "view = \"split\"\n");
  (void)send(M::Save{});
  // For a file that was absent when the tab was opened, what was remembered is its absence, so
  // finding one now is a mismatch.
  EXPECT_TRUE(failed());
  EXPECT_EQ(test::read_file(repo() / ".drevik.toml"), "view = \"split\"\n");

  // Read again, the file takes saves; and its own writes do not count as changes.
  (void)send(M::ChooseFile{SettingsFile::Yours});
  (void)send(M::Pick{"view", "unified"});
  (void)send(M::Pick{"appearance", "light"});
  // The second pick succeeds because the first save also updated what is remembered of the file.
  // The untouched key_style line shows that the text was read again before the edits.
  EXPECT_FALSE(failed()) << status_text();
  EXPECT_EQ(test::read_file(user_file()),
            "view = \"unified\"\nkey_style = \"emacs\"\nappearance = \"light\"\n");
}

TEST_F(SettingsFileTest, ARefusedSaveOrAFailedReloadShowsAsFailed) {
  open_sheet();
  // Would not be read: nothing written, nothing reloaded.
  window().settings.font_size = 15;
  // Valid TOML with a value of the wrong type, so the save has to check the configuration's rules
  // as well as the syntax.
  sheet().raw_text.set_text("view = 3\n");
  (void)send(M::Save{});
  EXPECT_TRUE(failed());
  EXPECT_TRUE(status_text().starts_with("this would not be read")) << status_text();
  EXPECT_FALSE(std::filesystem::exists(user_file()));
  EXPECT_EQ(window().settings.font_size, 15.0F);

  // The refusal stays while the text still would not be read, and goes once it would.
  const auto typed = [&](std::string text) {
    // Does what the editor does for a keystroke: the text changes first and the action is reported
    // after, because the handler judges the text as it stands by then.
    sheet().raw_text.set_text(std::move(text));
    (void)send(M::RawAction{EditorAction{.edit = true, .caret = 1, .anchor = 1}});
  };
  typed("view = 4\n");
  EXPECT_TRUE(failed()) << "still refused";
  (void)send(M::RawAction{EditorAction{.edit = false, .caret = 0, .anchor = 0}});
  EXPECT_TRUE(failed()) << "a caret move reads nothing";
  typed("view = \"split\"\n");
  // A text that would be read clears the refusal before it is saved.
  EXPECT_EQ(window().settings_window.status, SettingsStatus{}) << status_text();

  // Written, but a repository's file would not be read: the reload's error, the file saved.
  (void)dir_.write("repo/.drevik.local.toml", "zzz = 1\n");
  // Valid in itself, so it is written. The reload then reads the layers together and fails on the
  // unknown key in the repository's file, which leaves the marker 15 in place instead of 18.
  sheet().raw_text.set_text("font_size = 18.0\n");
  (void)send(M::Save{});
  EXPECT_EQ(test::read_file(user_file()), "font_size = 18.0\n");
  EXPECT_TRUE(failed());
  EXPECT_TRUE(status_text().starts_with("could not read the configuration")) << status_text();
  EXPECT_EQ(window().settings.font_size, 15.0F) << "nothing applied";
}

TEST_F(SettingsFileTest, AReloadAppliesWhatTheCommandLineDidNotFix) {
  window().theme = ToolkitTheme::Dark;
  // A fixed flag marks a setting given on the command line. A reload has to pass over such a
  // setting, or a save in the sheet would undo what the person started the program with.
  window().settings.fixed.appearance = true;
  window().settings.appearance = config::Appearance::Dark;
  window().settings.fixed.theme_dark = true;
  window().settings.theme_dark = "Nord";
  // Each row is file text and the values applied from it. The scale is held between 0.5 and 4, so
  // 9.0 gives 4 and 0.1 gives 0.5; this range is wider than the slider's, which ends at 3. The
  // size is held between 4 and 256, and nan, which cannot be clamped, gives the default 13.
  const struct {
    std::string text;
    float scale;
    float size;
  } cases[] = {
      {"ui_scale = 3.5\nfont_size = 0.0\n", 3.5F, 4.0F},
      {"ui_scale = 9.0\nfont_size = nan\n", 4.0F, 13.0F},
      {"ui_scale = 0.1\nfont_size = 300.0\n", 0.5F, 256.0F},
  };
  open_sheet();
  for (const auto& c : cases) {
    sheet().raw_text.set_text(c.text + "appearance = \"light\"\ntheme_dark = \"Dracula\"\n");
    (void)send(M::Save{});
    EXPECT_FALSE(failed()) << status_text();
    EXPECT_EQ(window().settings.ui_scale, c.scale) << c.text;
    EXPECT_EQ(window().settings.font_size, c.size) << c.text;
  }
  EXPECT_EQ(window().theme, ToolkitTheme::Dark) << "the command line's appearance holds";
  EXPECT_EQ(window().settings.theme_dark, "Nord");
  // The summary goes on telling what the files say, although the fixed value is the one applied.
  EXPECT_EQ(window().settings.config_summary.rows.at("appearance"), "light")
      << "the rows describe the configuration";
  EXPECT_EQ(window().settings.config_summary.origins.at("appearance"), user_file().string());
}

TEST_F(SettingsFileTest, OnlyANewLookRendersTheSelectedFileAgain) {
  // The window starts with the look that the first saved text asks for, so that save differs from
  // it in the keys alone.
  window().session->highlighter = render::load_syntaxes("Nord", 4000, {});
  window().settings.theme_dark = "Nord";
  window().settings.appearance = config::Appearance::Dark;
  window().theme = ToolkitTheme::Dark;
  // One loaded commit with one selected file whose diff is ready gives a new look something to
  // render again.
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "a.txt";
  window().review.file_view = review::FileView::Ready{.diff = diff};
  window().review.commit_list =
      review::CommitList::Loaded{.log = {.repo_root = repo().string(), .commits = {{.id = "c1"}}},
                                 .links = {false},
                                 .heads = {0}};
  window().review.file_list = review::FileList::Listed{.files = {{.path = "a.txt"}}};
  window().review.selected_file = 0;
  // Rendering again replaces the view, so the cursor must be remembered across it; the check on
  // kept_cursor looks for this 3.
  window().review.diff_cursor = 3;
  open_sheet();

  sheet().raw_text.set_text(
      "appearance = \"dark\"\ntheme_dark = \"Nord\"\n[keys]\ntoggle_wrap = \"F5\"\n");
  (void)send(M::Save{});
  EXPECT_FALSE(failed()) << status_text();
  EXPECT_EQ(jobs_, 0) << "keys alone: nothing rendered again";
  EXPECT_EQ(
      window().review.keymap,
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {{"toggle_wrap", "F5"}})
          .keymap);

  sheet().raw_text.set_text("appearance = \"dark\"\ntheme_dark = \"Dracula\"\n");
  (void)send(M::Save{});
  // The counts are cumulative, and each save that changes the look adds one.
  EXPECT_EQ(jobs_, 1);
  EXPECT_EQ(window().session->highlighter->theme_name(), "Dracula");
  EXPECT_EQ(window().colours, window().session->highlighter->diff_colours());
  EXPECT_EQ(window().review.kept_cursor, 3u);

  sheet().raw_text.set_text(
      "appearance = \"dark\"\ntheme_dark = \"Dracula\"\n[languages]\n\"a.txt\" = \"Rust\"\n");
  (void)send(M::Save{});
  EXPECT_EQ(jobs_, 2) << "a new languages table";
  EXPECT_EQ(window().settings.languages, (config::LanguageMap{{"a.txt", "Rust"}}));

  // The languages table is repeated so that it does not count as changed; the new appearance is
  // what asks for the third job.
  sheet().raw_text.set_text("appearance = \"light\"\n[languages]\n\"a.txt\" = \"Rust\"\n");
  (void)send(M::Save{});
  EXPECT_EQ(window().theme, ToolkitTheme::Light);
  EXPECT_EQ(jobs_, 3);
}

TEST_F(SettingsFileTest, FollowingTheDesktopAsksItAndWaitsForTheAnswer) {
  QObject target;
  std::vector<Message> posted;
  // Collects what the handler posts. The callback holds references to locals of this test.
  services_.inbox =
      std::make_shared<Inbox<Message>>(&target, [&](Message m) { posted.push_back(m); });
  window().settings.appearance = config::Appearance::Dark;
  window().theme = ToolkitTheme::Dark;
  open_sheet();
  (void)send(M::Pick{"appearance", "system"});
  // Delivers the queued message now, without running an event loop.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window().settings.appearance, config::Appearance::System);
  EXPECT_EQ(window().theme, ToolkitTheme::Dark) << "no change until the desktop answers";
  ASSERT_EQ(posted.size(), 1u);
  // The handler asks for the desktop's mode and leaves the theme alone, so the window does not
  // flash through a guess first.
  EXPECT_EQ(posted[0], Message(Message::SystemMode{}));
  // The fixture's services_ outlives target and posted, so the inbox is closed before they go out
  // of scope.
  services_.inbox->close();
}

// This pick comes from outside the sheet and writes the same file. Forgetting the loaded file
// makes the next opening read it; otherwise the editor would show text older than the file.
TEST_F(SettingsFileTest, APickedLanguageReloadsAndTheSheetReadsTheFileAgain) {
  open_sheet();
  (void)handle_message(window(), Message::PickLanguage{.key = "x.a", .language = "Rust"},
                       services_);
  EXPECT_EQ(window().settings.languages, (config::LanguageMap{{"x.a", "Rust"}}));
  EXPECT_EQ(sheet().loaded_file, std::nullopt);
  open_sheet();
  EXPECT_EQ(sheet().raw_text.text(), "[languages]\n\"x.a\" = \"Rust\"\n");
}

TEST_F(SettingsFileTest, NowhereToPutTheFileGivesNoPath) {
  // Hides the fixture's own values by unsetting both variables for this test.
  const test::ScopedEnv nowhere{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
  open_sheet();
  EXPECT_EQ(sheet().file_path, std::nullopt);
  // With no path a save does nothing at all: no tasks are returned and no failure is shown.
  EXPECT_EQ(send(M::Save{}), Tasks{});
  EXPECT_EQ(sheet().status, SettingsStatus{});
}

}  // namespace
}  // namespace drevik::window
