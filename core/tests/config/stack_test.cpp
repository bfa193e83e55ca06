/*
 * Tests how configuration layers are found, trusted and merged. A ConfigStack starts with the
 * built-in text and the user's file, find_repo_config_files appends what it takes from a
 * repository, and merge_config_layers lays later layers over earlier ones and records which file a
 * key came from. Settings that run commands, bind keys or change colours and sizes pass from a
 * repository's file only if the store holds a trust row for that path and content; otherwise they
 * are dropped with a warning and the rest of the file still counts.
 */
#include "config/stack.hpp"

#include <functional>

#include <gtest/gtest.h>

#include <functional>

#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "keys/keys.hpp"
#include "support/notebook.hpp"

namespace drevik::config {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::TestNotebook;

TEST(UserConfigPath, EmptyOrRelativeVariablesCountAsUnset) {
  // The first two fields are the variables' values and path is the result expected from them. No
  // value means the variable is not set at all, which is a different input from one set to a
  // useless value.
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"/x", "/h", "/x/drevik/config.toml"},
      {"", "/h", "/h/.config/drevik/config.toml"},
      {"relative", "/h", "/h/.config/drevik/config.toml"},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, "home", std::nullopt},
  };
  for (const Case& c : cases) {
    // Both variables are given for every case, so whatever the machine running the test has in
    // them cannot decide the result. With "relative" and "/h", the first is passed over and the
    // path is built from HOME as /h/.config/drevik/config.toml.
    ScopedEnv env{{"XDG_CONFIG_HOME", c.xdg}, {"HOME", c.home}};
    auto path = user_config_path();
    EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

// A user's configuration folder of its own for one test.
struct UserHome {
  // Must stay declared before env: members are initialised in this order, and env's initialiser
  // needs this folder's path.
  TempDir dir;
  ScopedEnv env{{"XDG_CONFIG_HOME", dir.path().string()}};
  // Puts the text where user_config_path looks under XDG_CONFIG_HOME and returns the file's path,
  // for comparison with sources, origins and warnings.
  std::filesystem::path file(std::string_view text) const {
    return dir.write("drevik/config.toml", text);
  }
};

TEST(Stack, UserFileIsAlwaysTrustedAndMergedKeyByKey) {
  UserHome home;
  // Sets only part of what the built-in text has. The [vcs.jj] table gives a rank but no marker,
  // so the marker checked below can only come from the layer beneath.
  const auto user = home.file(R"(
    spell_check = ["en_US"]
    [languages]
    do = "bash"
    [vcs.jj]
    rank = 30
    [hooks.log]
    kind = "command"
    command = ["true"]
  )");
  auto stack = load_builtin_and_user_config();
  ASSERT_TRUE(stack) << stack.error().one_line();
  ASSERT_EQ(stack->sources.size(), 2U);
  // After the path come two flags, that the file defines commands and that it is trusted; no trust
  // row was written for it. Later tests give a fourth flag, for a file that binds keys.
  EXPECT_EQ(stack->sources[1], (ConfigSource{user, true, true}));
  EXPECT_EQ(describe_config_source(stack->sources[1]), path_text(user) + " (defines commands)");
  EXPECT_EQ(describe_config_source(stack->sources[0]), "<built-in> (defines commands)");

  auto loaded = merge_config_layers(*stack);
  ASSERT_TRUE(loaded) << loaded.error().one_line();
  EXPECT_EQ(loaded->config.vcs.at("jj").rank, 30);
  // The tables are merged inside as well: rank is now the user's 30 while marker keeps its
  // built-in value.
  EXPECT_EQ(loaded->config.vcs.at("jj").marker, ".jj");
  EXPECT_EQ(loaded->config.hooks.size(), 1U);
  // Origins are kept by top-level key and name the last layer that set something under it, so
  // "vcs" points to the user's file even though part of its content is built in.
  EXPECT_EQ(loaded->origins.at("vcs"), user);
  EXPECT_EQ(loaded->origins.at("view"), std::filesystem::path("<built-in>"));
  EXPECT_TRUE(loaded->warnings.empty());

  // A repository's file over it: an empty array replaces the user's list; a one-entry
  // [languages] keeps the other entries.
  TempDir repo;
  repo.write(".drevik.toml", "spell_check = []\n[languages]\nmjs = \"javascript\"\n");
  // Appends to the stack already merged once, making the repository's file the third layer.
  // Passing no store means no trust row can be found, which does not matter here because neither
  // setting needs one.
  ASSERT_TRUE(find_repo_config_files(*stack, repo.path(), nullptr));
  // The merge starts again from all the layers, so the earlier result is replaced and not added
  // to.
  loaded = merge_config_layers(*stack);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->config.spell_check.empty());
  EXPECT_EQ(loaded->config.languages, (LanguageMap{{"do", "bash"}, {"mjs", "javascript"}}));
  EXPECT_EQ(loaded->origins.at("languages"), repo.path() / ".drevik.toml");
}

// With neither variable there is no place to look for a user's file. That is a normal state: the
// built-in layer stands alone and no warning is given.
TEST(Stack, NoUserFileWithoutHome) {
  ScopedEnv env{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
  auto stack = load_builtin_and_user_config();
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->sources.size(), 1U);
  EXPECT_TRUE(stack->warnings.empty());
}

TEST(Stack, ReadFaultNamesEveryLayer) {
  UserHome home;
  const auto user = home.file("zzz = 1\n");
  // The unknown key does not fail this step. Field names are checked when the layers are merged,
  // and by then the error can name all the files that took part.
  auto stack = load_builtin_and_user_config();
  ASSERT_TRUE(stack);
  TempDir repo;
  // The undotted name of the local file is accepted as well. Its layer has to appear in the
  // message below although the fault reported is the user's.
  repo.write("drevik.local.toml", "[hooks.a]\nkind = \"command\"\ncommand = []\n");
  ASSERT_TRUE(find_repo_config_files(*stack, repo.path(), nullptr));
  auto loaded = merge_config_layers(*stack);
  ASSERT_FALSE(loaded);
  // Layers are listed in merge order, lowest first, so a reader can tell which file overrides
  // which.
  EXPECT_EQ(loaded.error().message,
            fmt::format("could not read the configuration (<built-in> then {} then {})",
                        path_text(user), path_text(repo.path() / "drevik.local.toml")));
  ASSERT_EQ(loaded.error().causes.size(), 1U);
  // Only the start is compared, so adding a setting later in the list of allowed names does not
  // break this test.
  EXPECT_TRUE(loaded.error().causes[0].starts_with("unknown field `zzz`, expected one of `view`"))
      << loaded.error().causes[0];
}

// The reviewed party writes the repository's files: one that cannot be taken is left out with a
// warning naming it, so that it cannot stop its own review. Trusted, it was asked for, and stops
// the load.
TEST(Stack, LayerFilesThatCannotBeTaken) {
  TempDir outside;
  const auto elsewhere = outside.write("elsewhere.toml", "view = \"split\"\n");
  // One way for the shared file to be unusable: write creates it in a fresh repository, and
  // warning is a format string whose {} takes that file's path.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> write;
    std::string warning;  // how the warning begins; {} is the shared file's path
  };
  // The faults differ in kind: a key defined twice, which TOML forbids, a byte 0xFF, which cannot
  // occur in UTF-8, a file that is too long, and a link that leads out of the repository.
  const Case cases[] = {
      {"not TOML",
       [](const TempDir& repo) {
         repo.write(".drevik.toml", "view = \"split\"\nview = \"auto\"\n");
       },
       "could not parse {}: "},
      {"not text", [](const TempDir& repo) { repo.write(".drevik.toml", "view = \"\xff\"\n"); },
       "{} is not text: "},
      {"over 4 MiB",
       [](const TempDir& repo) {
         // The two characters before and the newline after make the file three bytes longer than
         // max_config_bytes. It is a single TOML comment, so size is the only thing wrong with it.
         repo.write(".drevik.toml", "# " + std::string(max_config_bytes, 'x') + "\n");
       },
       "{} is larger than 4 MiB and is not read; a repository's file that is not trusted, so "
       "the review goes on without it"},
      {"a symbolic link to outside the repository",
       [&](const TempDir& repo) {
         // The target exists and holds valid TOML, so the refusal rests only on where it lies.
         std::filesystem::create_symlink(elsewhere, repo.path() / ".drevik.toml");
       },
       "{} is a symbolic link to " + path_text(elsewhere) +
           ", outside the repository, so it is not read"},
  };
  for (const Case& c : cases) {
    TempDir repo;
    c.write(repo);
    const auto shared = repo.path() / ".drevik.toml";
    // A good local file stands beside the bad shared one in each case, to show that the search
    // goes on past the fault.
    repo.write(".drevik.local.toml", "view = \"unified\"\n");
    // Starts empty, without the built-in and user layers, so the single source expected below must
    // be the local file.
    ConfigStack stack;
    ASSERT_TRUE(find_repo_config_files(stack, repo.path(), nullptr)) << c.what;
    ASSERT_EQ(stack.sources.size(), 1U) << c.what;
    EXPECT_EQ(stack.sources[0].path, repo.path() / ".drevik.local.toml") << c.what;
    ASSERT_EQ(stack.warnings.size(), 1U) << c.what;
    const std::string& warning = stack.warnings[0];
    // The warning is compared from its beginning only, because a parser's own wording may follow.
    // The format string comes from the table at run time, hence fmt::runtime.
    EXPECT_TRUE(warning.starts_with(fmt::format(fmt::runtime(c.warning), path_text(shared))))
        << c.what << ": " << warning;
  }

  // Trusted, the same bytes were asked for: the load stops, and the local file is not looked at.
  TestNotebook store;
  TempDir repo;
  // The last line has a key without a value, so this cannot be parsed whether it is trusted or
  // not.
  const auto shared = repo.write(".drevik.toml", "[hooks.a]\nkind = \"command\"\nx = \n");
  repo.write(".drevik.local.toml", "view = \"split\"\n");
  // The row is written directly, with a key made from the file's path and its exact bytes. The
  // lock is a temporary that ends with this statement, so it is released before the store is
  // handed to find_repo_config_files.
  ASSERT_TRUE(cache::insert_trust_row(store.notebook.lock().connection(),
                                      trust_key(shared, test::read_file(shared)), path_text(shared),
                                      path_text(repo.path())));
  ConfigStack stack;
  auto loaded = find_repo_config_files(stack, repo.path(), store.held());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "could not parse " + path_text(shared));
  EXPECT_TRUE(stack.sources.empty()) << "the local file is not looked at";

  // A name that is a folder counts as absent, and the second name of the pair is taken; a link
  // inside the repository is read.
  std::filesystem::remove(shared);
  // The folder takes the very name that just held the shared file, so the search meets it first
  // and has to go on to drevik.toml.
  std::filesystem::create_directory(shared);
  repo.write("inside.toml", "");
  std::filesystem::create_symlink(repo.path() / "inside.toml", repo.path() / "drevik.toml");
  ConfigStack second;
  ASSERT_TRUE(find_repo_config_files(second, repo.path(), nullptr));
  ASSERT_EQ(second.sources.size(), 2U);
  // The source keeps the link's own path, not that of inside.toml. It counts as trusted without
  // any store, since it holds nothing that would need a trust row.
  EXPECT_EQ(second.sources[0], (ConfigSource{repo.path() / "drevik.toml", false, true}));
  EXPECT_EQ(describe_config_source(second.sources[0]), path_text(repo.path() / "drevik.toml"));
  EXPECT_EQ(second.sources[1].path, repo.path() / ".drevik.local.toml");
  EXPECT_TRUE(second.warnings.empty());
}

// Both shared names exist, yet just one source is added: the dotted name is tried first and ends
// the search for that pair. The other file's unknown key would fail a merge if it were taken.
TEST(Stack, FirstNameOfAPairWins) {
  TempDir repo;
  repo.write(".drevik.toml", "view = \"split\"\n");
  repo.write("drevik.toml", "zzz = 1\n");
  ConfigStack stack;
  ASSERT_TRUE(find_repo_config_files(stack, repo.path(), nullptr));
  ASSERT_EQ(stack.sources.size(), 1U);
  EXPECT_EQ(stack.sources[0].path, repo.path() / ".drevik.toml");
}

TEST(Stack, RepositoryCommandsNeedATrustRowForThatContent) {
  TestNotebook store;
  TempDir repo;
  const auto file = repo.write(".drevik.toml", R"(
    view = "split"
    [hooks.a]
    kind = "command"
    command = ["true"]
  )");
  // Runs the whole path from the built-in text to the merge on each call, so it sees the file and
  // the trust rows as they are at that moment. It uses EXPECT and not ASSERT because ASSERT
  // returns without a value, which a lambda that returns a LoadedConfig cannot do.
  auto load = [&] {
    auto stack = load_builtin_and_user_config();
    EXPECT_TRUE(stack);
    EXPECT_TRUE(find_repo_config_files(*stack, repo.path(), store.held()));
    auto loaded = merge_config_layers(*stack);
    EXPECT_TRUE(loaded) << loaded.error().one_line();
    return *loaded;
  };

  LoadedConfig untrusted = load();
  EXPECT_TRUE(untrusted.config.hooks.empty());
  EXPECT_EQ(untrusted.config.view, View::Split) << "the other settings are kept";
  // The file still stands in the list of sources, marked as defining commands and not trusted, so
  // that the description can say its commands were ignored.
  EXPECT_EQ(untrusted.sources.back(), (ConfigSource{file, true, false}));
  EXPECT_EQ(describe_config_source(untrusted.sources.back()),
            path_text(file) + " (defines commands \u2014 not trusted, ignored)");
  EXPECT_EQ(untrusted.warnings,
            std::vector<std::string>{path_text(file) +
                                     " says what to run, which a repository's file may not until "
                                     "it is trusted; run `drevik trust` in this repository to "
                                     "allow it"});
  EXPECT_EQ(untrusted.origins.count("hooks"), 1U) << "the built-in [hooks]";
  // A dropped setting leaves no trace in the origins either: the hooks key still points to the
  // layer that really supplied it.
  EXPECT_EQ(untrusted.origins.at("hooks"), std::filesystem::path("<built-in>"));

  // Trust is recorded for the bytes now on disk. The file must not change between this and the
  // next load, or the key would no longer match.
  ASSERT_TRUE(cache::insert_trust_row(store.notebook.lock().connection(),
                                      trust_key(file, test::read_file(file)), path_text(file),
                                      path_text(repo.path())));
  // Clears the seen mark, so that the check for " seen" below can only pass if the load itself set
  // it again.
  store.forget_seen();
  LoadedConfig trusted = load();
  EXPECT_EQ(trusted.config.hooks.size(), 1U);
  EXPECT_TRUE(trusted.warnings.empty());
  EXPECT_EQ(describe_config_source(trusted.sources.back()),
            path_text(file) + " (defines commands)");
  EXPECT_EQ(trusted.origins.at("hooks"), file);
  ASSERT_EQ(store.trust_rows().size(), 1U);
  EXPECT_TRUE(store.trust_rows()[0].ends_with(" seen")) << "loading refreshes the row";

  // Only a comment is added and the settings stay the same. The key covers the content byte for
  // byte, so the old row no longer matches and the hook is dropped again.
  repo.write(".drevik.toml", test::read_file(file) + "\n# edited\n");
  EXPECT_TRUE(load().config.hooks.empty()) << "an edit ends the trust";
}

// What the person's keys do is theirs: a repository's file that rebinds them could approve and
// submit at the first keys pressed. Like commands, such settings wait for a trust row; the
// user's own file sets them freely.
TEST(Stack, RepositoryKeysNeedATrustRowAndTheUsersDoNot) {
  TestNotebook store;
  UserHome home;
  TempDir repo;
  // The view setting is a control: it needs no trust, so it has to come through while the key
  // settings around it are held back.
  const std::string bindings = R"(
    view = "split"
    key_style = "emacs"
    edit_style = "emacs"
    [keys]
    decide_approve = "j"
    submit = "k"
  )";
  const auto file = repo.write(".drevik.toml", bindings);
  auto load = [&] {
    auto stack = load_builtin_and_user_config();
    EXPECT_TRUE(stack);
    EXPECT_TRUE(find_repo_config_files(*stack, repo.path(), store.held()));
    auto loaded = merge_config_layers(*stack);
    EXPECT_TRUE(loaded) << loaded.error().one_line();
    return *loaded;
  };

  // No trust row exists yet. The key styles must fall back to the built-in vim and plain, not to
  // some empty state.
  const LoadedConfig untrusted = load();
  EXPECT_TRUE(untrusted.config.keys.empty());
  EXPECT_EQ(untrusted.config.key_style, KeyStyle::Vim);
  EXPECT_EQ(untrusted.config.edit_style, EditStyle::Plain);
  EXPECT_EQ(untrusted.config.view, View::Split) << "the other settings are kept";
  // Defines no commands, is not trusted, and binds keys: the fourth flag is what makes trust
  // necessary here.
  EXPECT_EQ(untrusted.sources.back(), (ConfigSource{file, false, false, true}));
  EXPECT_EQ(describe_config_source(untrusted.sources.back()),
            path_text(file) + " (binds keys \u2014 not trusted, ignored)");
  EXPECT_EQ(untrusted.warnings,
            std::vector<std::string>{path_text(file) +
                                     " binds keys, which a repository's file may not until it is "
                                     "trusted; run `drevik trust` in this repository to allow it"});
  // Passes whether "keys" has no origin at all or one from another layer; the one thing excluded
  // is that the ignored file is named for it.
  EXPECT_FALSE(untrusted.origins.contains("keys") && untrusted.origins.at("keys") == file);

  ASSERT_TRUE(cache::insert_trust_row(store.notebook.lock().connection(),
                                      trust_key(file, test::read_file(file)), path_text(file),
                                      path_text(repo.path())));
  // The same file is loaded again with its row in place, and all three key settings now take
  // effect.
  const LoadedConfig trusted = load();
  EXPECT_EQ(trusted.config.keys.at("submit"), "k");
  EXPECT_EQ(trusted.config.key_style, KeyStyle::Emacs);
  EXPECT_EQ(trusted.config.edit_style, EditStyle::Emacs);
  EXPECT_TRUE(trusted.warnings.empty());
  EXPECT_EQ(describe_config_source(trusted.sources.back()), path_text(file) + " (binds keys)");

  // Commands and keys in one file: one warning that names both.
  repo.write(".drevik.toml", bindings + "[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\n");
  // The file was rewritten, so the row added above does not cover it and both groups of settings
  // are withheld together.
  const LoadedConfig both = load();
  EXPECT_TRUE(both.config.keys.empty());
  EXPECT_TRUE(both.config.hooks.empty());
  ASSERT_EQ(both.warnings.size(), 1U);
  EXPECT_TRUE(both.warnings[0].starts_with(path_text(file) + " says what to run and binds keys, "))
      << both.warnings[0];
  EXPECT_EQ(describe_config_source(both.sources.back()),
            path_text(file) + " (defines commands, binds keys \u2014 not trusted, ignored)");

  // An empty [keys] table, as the printed built-in text has it, binds nothing.
  repo.write(".drevik.toml", "view = \"split\"\n[keys]\n#   toggle_read = \"Space\"\n");
  // The table's only line is a comment, so TOML sees an empty table. Asking for trust here would
  // trouble anyone who copied the printed text unchanged.
  const LoadedConfig empty_keys = load();
  EXPECT_TRUE(empty_keys.warnings.empty());
  EXPECT_EQ(describe_config_source(empty_keys.sources.back()), path_text(file));

  // With the repository's file gone, the bindings checked next can only come from the user's file,
  // which holds the same text.
  std::filesystem::remove(file);
  const auto user = home.file(bindings);
  const LoadedConfig own = load();
  EXPECT_EQ(own.config.keys.at("decide_approve"), "j");
  EXPECT_EQ(own.config.key_style, KeyStyle::Emacs);
  EXPECT_TRUE(own.warnings.empty());
  // Unlike commands, which are noted for the user's file too, key bindings add nothing to its
  // description.
  EXPECT_EQ(describe_config_source(own.sources.back()), path_text(user))
      << "the person's own file is listed by its path alone";
}

// The colours of the window are the person's too: a repository's file that chose them could draw
// its own commit messages in the page's colour. Each waits for a trust row, as keys do.
// Colours and sizes a repository's file sets could hide the diff: they wait for trust.
TEST(Stack, RepositoryColoursAndSizesNeedATrustRow) {
  TestNotebook store;
  UserHome home;
  TempDir repo;
  // The text is what the repository's file adds, and honoured tells whether a Config carries all
  // of its values. The same test must fail before trust and hold after it. The words are the
  // phrase expected both in the warning and in the description.
  struct Case {
    const char* what;
    const char* text;
    std::function<bool(const Config&)> honoured;
    std::string words = "sets colours";
  };
  const std::vector<Case> cases{
      {"white messages on the light page", "appearance = \"light\"\nmessage_color = \"#ffffff\"\n",
       [](const Config& c) {
         return c.appearance == Appearance::Light && c.message_color == "#ffffff";
       }},
      {"messages in the dark page's colour", "message_color = \"#1d1f23\"\n",
       [](const Config& c) { return c.message_color == "#1d1f23"; }},
      {"a fixed appearance", "appearance = \"dark\"\n",
       [](const Config& c) { return c.appearance == Appearance::Dark; }},
      {"a light theme for the dark page", "theme_dark = \"InspiredGitHub\"\n",
       [](const Config& c) { return c.theme_dark == "InspiredGitHub"; }},
      {"a dark theme for the light page", "theme_light = \"base16-ocean.dark\"\n",
       [](const Config& c) { return c.theme_light == "base16-ocean.dark"; }},
      {"a diff four points high in a window at half size", "font_size = 4.0\nui_scale = 0.5\n",
       [](const Config& c) { return c.font_size == 4.0F && c.ui_scale == 0.5F; }, "sets sizes"},
      {"a window at half size", "ui_scale = 0.5\n",
       [](const Config& c) { return c.ui_scale == 0.5F; }, "sets sizes"},
  };
  const auto load = [&] {
    auto stack = load_builtin_and_user_config();
    EXPECT_TRUE(stack);
    EXPECT_TRUE(find_repo_config_files(*stack, repo.path(), store.held()));
    auto loaded = merge_config_layers(*stack);
    EXPECT_TRUE(loaded) << loaded.error().one_line();
    return *loaded;
  };
  // Taken while the repository and the user's folder are still empty, so it holds plain built-in
  // values to compare with.
  const Config builtin = load().config;
  for (const Case& c : cases) {
    // Overwrites the same path on each pass. The new content gives a new key, so the trust rows
    // left by earlier passes do not apply to it.
    const auto file = repo.write(".drevik.toml", std::string("view = \"split\"\n") + c.text);
    const LoadedConfig untrusted = load();
    EXPECT_FALSE(c.honoured(untrusted.config)) << c.what;
    // A false honoured is not enough when a case sets two values: with appearance taken and
    // message_color dropped it would still be false. Comparing the settings one by one with the
    // built-in ones rules out such a half.
    EXPECT_EQ(untrusted.config.appearance, builtin.appearance) << c.what;
    EXPECT_EQ(untrusted.config.message_color, builtin.message_color) << c.what;
    EXPECT_EQ(untrusted.config.theme_dark, builtin.theme_dark) << c.what;
    EXPECT_EQ(untrusted.config.theme_light, builtin.theme_light) << c.what;
    EXPECT_EQ(untrusted.config.font_size, builtin.font_size) << c.what;
    EXPECT_EQ(untrusted.config.ui_scale, builtin.ui_scale) << c.what;
    EXPECT_EQ(untrusted.config.view, View::Split) << c.what << ": the other settings are kept";
    EXPECT_EQ(untrusted.warnings,
              std::vector<std::string>{path_text(file) + " " + c.words +
                                       ", which a repository's file may not until it "
                                       "is trusted; run `drevik trust` in this repository to "
                                       "allow it"})
        << c.what;
    EXPECT_EQ(describe_config_source(untrusted.sources.back()),
              path_text(file) + " (" + c.words + " \u2014 not trusted, ignored)")
        << c.what;

    // Grants trust for this case's content only, after the untrusted load has been checked.
    ASSERT_TRUE(cache::insert_trust_row(store.notebook.lock().connection(),
                                        trust_key(file, test::read_file(file)), path_text(file),
                                        path_text(repo.path())));
    const LoadedConfig trusted = load();
    EXPECT_TRUE(c.honoured(trusted.config)) << c.what;
    EXPECT_TRUE(trusted.warnings.empty()) << c.what;
    EXPECT_EQ(describe_config_source(trusted.sources.back()),
              path_text(file) + " (" + c.words + ")")
        << c.what;
  }

  // Commands, keys and colours in one file: one warning that names all three.
  repo.write(".drevik.toml",
             "message_color = \"#ffffff\"\nkey_style = \"emacs\"\n[hooks.a]\nkind = "
             "\"command\"\ncommand = [\"true\"]\n");
  const LoadedConfig all = load();
  // The groups are named in a fixed order of commands, keys and colours, although this file sets
  // its colour first. The warning joins the last with "and", while the description uses commas
  // throughout.
  ASSERT_EQ(all.warnings.size(), 1U);
  EXPECT_TRUE(all.warnings[0].starts_with(
      path_text(repo.path() / ".drevik.toml") +
      " says what to run, binds keys and sets colours, which a repository's file may not"))
      << all.warnings[0];
  EXPECT_EQ(describe_config_source(all.sources.back()),
            path_text(repo.path() / ".drevik.toml") +
                " (defines commands, binds keys, sets colours \u2014 not trusted, ignored)");

  // The person's own file sets them freely.
  std::filesystem::remove(repo.path() / ".drevik.toml");
  home.file("message_color = \"#ffffff\"\n");
  EXPECT_EQ(load().config.message_color, "#ffffff");
}

TEST(Stack, TrustKeyBindsPathAndContent) {
  // For a path that is valid UTF-8, the key is just keys::config_key of the path and the content.
  // The next two checks change one part at a time, so neither can be left out of the key.
  EXPECT_EQ(trust_key("/r/.drevik.toml", "a"), keys::config_key("/r/.drevik.toml", "a"));
  EXPECT_NE(trust_key("/r/.drevik.toml", "a"), trust_key("/r/.drevik.toml", "b"));
  EXPECT_NE(trust_key("/r/.drevik.toml", "a"), trust_key("/s/.drevik.toml", "a"));
  // A byte that is not valid UTF-8 is turned into the replacement character U+FFFD, the bytes EF
  // BF BD, before the key is made. Such a path still gets a key instead of an error.
  EXPECT_EQ(trust_key(std::string("/r/\xff"), "a"), keys::config_key("/r/\xEF\xBF\xBD", "a"));
}

}  // namespace
}  // namespace drevik::config
