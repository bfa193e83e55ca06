#include "commands/trust.hpp"

#include <functional>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/escape.hpp"
#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "config/stack.hpp"
#include "support/notebook.hpp"

namespace drevik::config {
namespace {

using test::TempDir;
using test::TestNotebook;

constexpr std::string_view closing =
    "Editing any of these files ends the trust; run this again to restore it.\n";
constexpr std::string_view hook_text = "[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\n";
// What `trust` says the hook of `hook_text` runs.
constexpr std::string_view hook_line = "  hook a runs true\n";

// A git repository (its marker is enough to be found) with a progress store beside it.
struct Repo {
  TempDir dir;
  TestNotebook store;
  Repo() { std::filesystem::create_directories(dir.path() / ".git"); }

  std::filesystem::path write(std::string_view name, std::string_view text) const {
    return dir.write(name, text);
  }
  std::string text(std::string_view name) const { return path_text(dir.path() / name); }

  // The report of one run, or "error: " and the error's one-line form.
  std::string trust(bool revoke = false, const std::filesystem::path& start = {}) {
    std::ostringstream output;
    auto result = commands::trust_command(start.empty() ? dir.path() : start, &store.notebook,
                                          revoke, output);
    return result ? output.str() : "error: " + result.error().one_line();
  }

  LoadedConfig load() {
    auto loaded = load_config(dir.path() / "sub", store.held(), std::nullopt);
    EXPECT_TRUE(loaded) << loaded.error().one_line();
    return loaded ? *loaded : LoadedConfig{};
  }
};

TEST(TrustCommand, TrustsFilesThatDefineCommandsUntilRevoked) {
  Repo repo;
  repo.write(".drevik.toml", "view = \"split\"\n");
  repo.write(".drevik.local.toml", hook_text);
  std::filesystem::create_directory(repo.dir.path() / "sub");

  EXPECT_TRUE(repo.load().config.hooks.empty());
  EXPECT_EQ(repo.trust(false, repo.dir.path() / "sub"),
            repo.text(".drevik.toml") + ": nothing to trust \u2014 it defines no commands\n" +
                repo.text(".drevik.local.toml") + ": trusted\n" + std::string(hook_line) +
                std::string(closing));
  LoadedConfig trusted = repo.load();
  EXPECT_EQ(trusted.config.hooks.size(), 1U);
  EXPECT_TRUE(trusted.warnings.empty());
  EXPECT_EQ(trusted.config.view, View::Split);
  ASSERT_EQ(repo.store.trust_rows().size(), 1U) << "no row for the file without commands";
  // Formatted, not added: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary.
  EXPECT_TRUE(repo.store.trust_rows()[0].find(fmt::format(
                  " {} {} seen", repo.text(".drevik.local.toml"), path_text(repo.dir.path()))) !=
              std::string::npos)
      << repo.store.trust_rows()[0];

  EXPECT_EQ(repo.trust(), repo.trust()) << "a second run reports the same";
  EXPECT_EQ(repo.store.trust_rows().size(), 1U) << "and refreshes the same row";

  EXPECT_EQ(repo.trust(true), repo.text(".drevik.toml") +
                                  ": nothing to trust \u2014 it defines no commands\n" +
                                  repo.text(".drevik.local.toml") + ": no longer trusted\n");
  EXPECT_TRUE(repo.store.trust_rows().empty());
  LoadedConfig revoked = repo.load();
  EXPECT_TRUE(revoked.config.hooks.empty());
  EXPECT_EQ(revoked.warnings.size(), 1U);
  EXPECT_EQ(repo.trust(true), repo.trust(true)) << "revoking an untrusted file is no error";
}

// Trust belongs to the folder, not to how it was typed: a trust given under one name is found
// under every other, and a row stored under the canonical path keeps working.
// A trusted file's commands that run (or hand their program) a file of the repository: `trust`
// names each, and an edit of that file ends the trust as an edit of the configuration does. A
// file whose commands name none keeps the key it always had, so rows stored before still hold.
TEST(TrustCommand, CoversTheRepositoryFilesItsCommandsName) {
  const struct Case {
    const char* what;
    std::string text;
    std::string named;  // the file of the repository the trust covers; empty for none
    std::function<bool(const Config&)> honoured;
  } cases[] = {
      {"a hook that runs a script of the repository",
       "[hooks.notify]\nkind = \"command\"\ncommand = [\"./tools/hook.sh\"]\n", "tools/hook.sh",
       [](const Config& c) { return c.hooks.contains("notify"); }},
      {"a hook that hands a script of the repository to a shell",
       "[hooks.notify]\nkind = \"command\"\ncommand = [\"sh\", \"tools/hook.sh\"]\n",
       "tools/hook.sh", [](const Config& c) { return c.hooks.contains("notify"); }},
      {"a hook that names the script under the repository root",
       "[hooks.notify]\nkind = \"command\"\ncommand = [\"{repo_root}/tools/hook.sh\"]\n",
       "tools/hook.sh", [](const Config& c) { return c.hooks.contains("notify"); }},
      {"a profile whose log runs a script of the repository",
       "[vcs.git.log]\ncommand = [\"./tools/hook.sh\", \"{revset}\"]\n", "tools/hook.sh",
       [](const Config& c) { return c.vcs.at("git").log.command.front() == "./tools/hook.sh"; }},
      {"a hook that runs a program of the system", std::string(hook_text), "",
       [](const Config& c) { return c.hooks.contains("a"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Repo repo;
    const auto config = repo.write(".drevik.toml", c.text);
    repo.write("tools/hook.sh", "#!/bin/sh\necho v1\n");
    std::filesystem::create_directory(repo.dir.path() / "sub");
    const std::string report = repo.trust();
    const std::string mark = "    ! " + c.named + " is a file of this repository";
    EXPECT_EQ(report.find(mark) != std::string::npos, !c.named.empty()) << report;
    EXPECT_TRUE(c.honoured(repo.load().config));

    repo.write("tools/hook.sh", "#!/bin/sh\necho v2 edited after trust\n");
    const LoadedConfig edited = repo.load();
    EXPECT_EQ(c.honoured(edited.config), c.named.empty());
    EXPECT_EQ(edited.warnings.empty(), c.named.empty());
    if (c.named.empty()) {
      // The key is the one rows were stored under before: a row of it alone trusts the file.
      ASSERT_TRUE(repo.trust(true).find("no longer trusted") != std::string::npos);
      ASSERT_TRUE(cache::insert_trust_row(repo.store.notebook.lock().connection(),
                                          trust_key(config, test::read_file(config)),
                                          path_text(config), path_text(repo.dir.path())));
      EXPECT_TRUE(c.honoured(repo.load().config));
    }
  }
}

TEST(TrustCommand, EveryNameOfTheFolderFindsItsTrust) {
  Repo repo;
  repo.write(".drevik.toml", hook_text);
  std::filesystem::create_directory(repo.dir.path() / "sub");
  TempDir links;
  std::filesystem::create_directory_symlink(repo.dir.path(), links.path() / "link");
  const std::string root = repo.dir.path().string();
  const std::filesystem::path names[] = {root + "//",           root + "/./",
                                         root + "/sub/..",      root + "/nosuch/..",
                                         links.path() / "link", links.path() / "link/sub"};
  for (const auto& granted_as : names) {
    ASSERT_EQ(repo.trust(false, granted_as), repo.text(".drevik.toml") + ": trusted\n" +
                                                 std::string(hook_line) + std::string(closing))
        << granted_as;
    for (const auto& loaded_as : names) {
      auto loaded = load_config(loaded_as, repo.store.held(), std::nullopt);
      ASSERT_TRUE(loaded) << loaded.error().one_line();
      EXPECT_EQ(loaded->config.hooks.size(), 1U) << granted_as << " then " << loaded_as;
      EXPECT_TRUE(loaded->warnings.empty()) << granted_as << " then " << loaded_as;
    }
    ASSERT_EQ(repo.store.trust_rows().size(), 1U) << "one row, under the canonical path";
    EXPECT_NE(repo.store.trust_rows()[0].find(" " + repo.text(".drevik.toml") + " " +
                                              path_text(repo.dir.path()) + " seen"),
              std::string::npos)
        << repo.store.trust_rows()[0];
    (void)repo.trust(true, granted_as);
    EXPECT_TRUE(repo.store.trust_rows().empty()) << granted_as;
  }
}

TEST(TrustCommand, ListsTheFilesTheLoadWouldRead) {
  Repo repo;
  repo.write(".drevik.toml", hook_text);
  repo.write("drevik.toml", hook_text);
  EXPECT_EQ(repo.trust(), repo.text(".drevik.toml") + ": trusted\n" + std::string(hook_line) +
                              std::string(closing));
}

TEST(TrustCommand, Failures) {
  Repo repo;
  EXPECT_EQ(repo.trust(), "error: no configuration in " + path_text(repo.dir.path()) +
                              ": expected one of .drevik.toml, drevik.toml, .drevik.local.toml, "
                              "drevik.local.toml");

  const auto shared = repo.write(".drevik.toml", "[hooks\n");
  repo.write(".drevik.local.toml", hook_text);
  EXPECT_TRUE(repo.trust().starts_with("error: could not parse " + path_text(shared) + ": "));
  EXPECT_TRUE(repo.store.trust_rows().empty()) << "the local file is not trusted either";

  std::ostringstream output;
  auto no_store = commands::trust_command(repo.dir.path(), nullptr, false, output);
  ASSERT_FALSE(no_store);
  EXPECT_EQ(no_store.error().one_line(), "cannot record trust without somewhere to write it down");

  TempDir elsewhere;
  EXPECT_EQ(repo.trust(false, elsewhere.path()),
            "error: no repository at or above " + path_text(elsewhere.path()));

  repo.write(".drevik.toml", hook_text);
  std::ostringstream closed;
  closed.setstate(std::ios::badbit);
  auto unwritten = commands::trust_command(repo.dir.path(), &repo.store.notebook, false, closed);
  ASSERT_FALSE(unwritten);
  EXPECT_EQ(unwritten.error().one_line(),
            "could not write to standard output: the output stream refused it");
}

TEST(LoadConfig, UserFaultEndsTheLoadBeforeTheRepository) {
  Repo repo;
  repo.write(".drevik.toml", "[hooks\n");
  TempDir home;
  test::ScopedEnv env{{"XDG_CONFIG_HOME", home.path().string()}};
  const auto user = home.write("drevik/config.toml", "zzz = 1\n");
  auto loaded = load_config(repo.dir.path(), repo.store.held(), std::nullopt);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message,
            "could not read the configuration (<built-in> then " + path_text(user) + ")");
}

TEST(LoadConfig, RepositoryFilesOnlyWhereAProfileFindsTheRoot) {
  Repo repo;
  repo.write(".drevik.toml", "view = \"split\"\n");
  auto loaded = load_config(repo.dir.path(), nullptr, std::nullopt);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->config.view, View::Split);
  EXPECT_EQ(loaded->sources.size(), 2U);
  EXPECT_EQ(loaded->origins.at("view"), repo.dir.path() / ".drevik.toml");

  for (const auto& choice : {std::optional<std::string>("jj"), std::optional<std::string>("hg")}) {
    loaded = load_config(repo.dir.path(), nullptr, choice);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->config.view, View::Auto) << *choice;
    EXPECT_EQ(loaded->sources.size(), 1U) << *choice;
  }
}

// A repository path holding a line feed never starts a line of its own in a report or a
// listing, and a file that is a symbolic link says where its content really lives.
TEST(TrustCommand, PathsAreEscapedAndLinksNamed) {
  TempDir outside;
  const auto target = outside.write("shared\nconfig.toml", hook_text);
  Repo repo;
  const std::filesystem::path root = repo.dir.path() / "a\nb";
  std::filesystem::create_directories(root / ".git");
  std::filesystem::create_symlink(target, root / ".drevik.toml");
  // The load does not read a link to outside the repository, so trust refuses it too, saying so.
  std::ostringstream output;
  const auto refused = commands::trust_command(root, &repo.store.notebook, false, output);
  const std::string escaped_root = escape_control(path_text(root));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().one_line(),
            escaped_root + "/.drevik.toml is a symbolic link to " +
                escape_control(path_text(std::filesystem::canonical(target))) +
                ", outside the repository, so it is not read; it is not trusted");
  EXPECT_EQ(output.str(), "");

  // What a link to outside the repository holds is not read by the review at all.
  auto loaded = load_config(root, nullptr, std::nullopt);
  ASSERT_TRUE(loaded) << loaded.error().one_line();
  ASSERT_EQ(loaded->sources.size(), 1U);
  EXPECT_EQ(loaded->warnings,
            std::vector<std::string>{escaped_root + "/.drevik.toml is a symbolic link to " +
                                     escape_control(path_text(std::filesystem::canonical(target))) +
                                     ", outside the repository, so it is not read"});

  // Inside the repository, a link is read as the file it leads to.
  std::filesystem::remove(root / ".drevik.toml");
  std::filesystem::rename(target, root / "shared.toml");
  std::filesystem::create_symlink(root / "shared.toml", root / ".drevik.toml");
  loaded = load_config(root, nullptr, std::nullopt);
  ASSERT_TRUE(loaded) << loaded.error().one_line();
  ASSERT_EQ(loaded->sources.size(), 2U);
  EXPECT_EQ(describe_config_source(loaded->sources[1]),
            escaped_root + "/.drevik.toml (defines commands \u2014 not trusted, ignored)");
  ASSERT_EQ(loaded->warnings.size(), 1U);
  EXPECT_TRUE(loaded->warnings[0].starts_with(escaped_root + "/.drevik.toml says what to run"));
  // Trusted, it is named with where its content lives.
  std::ostringstream inside;
  ASSERT_TRUE(commands::trust_command(root, &repo.store.notebook, false, inside));
  EXPECT_EQ(inside.str(),
            escaped_root + "/.drevik.toml (a symbolic link to " +
                escape_control(path_text(std::filesystem::canonical(root) / "shared.toml")) +
                "): trusted\n" + std::string(hook_line) + std::string(closing));
}

}  // namespace
}  // namespace drevik::config
