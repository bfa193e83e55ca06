/*
 * Checks how the `hooks` table of a configuration is read, both refused and accepted. A refusal
 * text is merged over the built-in configuration and read, and the error's message and key path
 * are compared as one string. The accepting test reads one document with table and array hooks and
 * compares the commands it yields, defaults included. The last test skips the reader and converts
 * event words directly.
 */
#include "config/hooks.hpp"

#include <gtest/gtest.h>

#include "read_support.hpp"

namespace drevik::config {
namespace {

using test::read_outcome;
using test::read_over_builtin;

using HookCase = test::RefusalCase;

// The alias above is the same type as `RefusalCase`, so the `PrintTo` declared beside that type
// serves these parameters too.
class HookRefusal : public ::testing::TestWithParam<HookCase> {};

// `read_outcome` gives "read" for an accepted text, so a case that is no longer refused fails here
// as an ordinary mismatch.
TEST_P(HookRefusal, EndsWithTheMessageAndKeyPath) {
  EXPECT_EQ(read_outcome(GetParam().text), GetParam().error) << GetParam().text;
}

// The tag is judged ahead of the other keys: with `args = 1` and `kind = "shell"` the complaint is
// about `shell`, although `args` sorts first. Faults inside `on`, `command` and `timeout` give the
// path `hooks.a`, without the field. In the array form the tag is not counted, so five entries
// give length 4. Too short an array reports the position of the missing entry: `on` may be left
// out, so `["command"]` gives 1, the place of `command`.
INSTANTIATE_TEST_SUITE_P(
    Cases, HookRefusal,
    ::testing::Values(
        HookCase{"hooks = []", "invalid type: sequence, expected a map\nin `hooks`\n"},
        HookCase{"[hooks]\na = \"true\"",
                 "invalid type: string \"true\", expected internally tagged enum Hook\n"
                 "in `hooks.a`\n"},
        // kind: missing, another word, another kind; only the table form names `kind`.
        HookCase{"[hooks.a]\ncommand = [\"true\"]", "missing field `kind`\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"", "missing field `command`\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"shell\"\ncommand = [\"true\"]",
                 "unknown variant `shell`, expected `command`\nin `hooks.a.kind`\n"},
        HookCase{"[hooks.a]\nkind = 1\ncommand = [\"true\"]",
                 "invalid type: integer `1`, expected variant identifier\nin `hooks.a.kind`\n"},
        HookCase{"[hooks.a]\nargs = 1\nkind = \"shell\"",
                 "unknown variant `shell`, expected `command`\nin `hooks.a.kind`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\nargs = [\"x\"]",
                 "unknown field `args`, expected one of `kind`, `on`, `command`, `timeout`\n"
                 "in `hooks.a`\n"},
        // on
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\non = \"submitted\"",
                 "invalid type: string \"submitted\", expected a sequence\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\non = [\"later\"]",
                 "unknown variant `later`, expected one of `opened`, `submitted`, `cancelled`, "
                 "`check`\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\n"
                 "on = [{ opened = {}, submitted = {} }]",
                 "invalid value: map, expected map with a single key\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\non = [{ opened = 1 }]",
                 "invalid type: integer `1`, expected unit\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\non = [[\"opened\"]]",
                 "invalid type: sequence, expected string or map\nin `hooks.a`\n"},
        // command and timeout
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\", 1]",
                 "invalid type: integer `1`, expected a string\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = \"true\"",
                 "invalid type: string \"true\", expected a sequence\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\ntimeout = -1",
                 "invalid value: integer `-1`, expected u64\nin `hooks.a`\n"},
        HookCase{"[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\ntimeout = 2.5",
                 "invalid type: floating point `2.5`, expected u64\nin `hooks.a`\n"},
        // The array form.
        HookCase{"[hooks]\na = []", "missing field `kind`\nin `hooks.a`\n"},
        HookCase{"[hooks]\na = [\"shell\", [], [\"true\"]]",
                 "unknown variant `shell`, expected `command`\nin `hooks.a`\n"},
        HookCase{"[hooks]\na = [\"command\", [\"opened\"]]",
                 "invalid length 1, expected struct variant Hook::Command with 3 elements\n"
                 "in `hooks.a`\n"},
        HookCase{"[hooks]\na = [\"command\"]",
                 "invalid length 1, expected struct variant Hook::Command with 3 elements\n"
                 "in `hooks.a`\n"},
        HookCase{"[hooks]\na = [\"command\", [], [\"true\"], 5, 6]",
                 "invalid length 4, expected 3 elements in sequence\nin `hooks.a`\n"},
        // The first hook in name order that fails ends the read.
        HookCase{"[hooks.b]\nkind = \"x\"\n[hooks.a]\nkind = \"command\"",
                 "missing field `command`\nin `hooks.a`\n"}));

// The reference points into `config`, which must outlive it. `at` and `std::get` throw for an
// absent name or another alternative.
const Hook::Command& command_of(const Config& config, const std::string& name) {
  return std::get<Hook::Command>(config.hooks.at(name).kind);
}

TEST(Hooks, ReadWithDefaultsInNameOrder) {
  auto config = read_over_builtin(R"toml(
    [hooks.b]
    kind = "command"
    command = ["true"]
    [hooks.a]
    kind = "command"
    on = ["opened", "opened", { check = {} }]
    command = []
    timeout = 0
    [hooks]
    c = ["command", [], ["notify-send", "{event}"], 30]
    d = ["command", ["cancelled"], ["x"]]
  )toml");
  ASSERT_TRUE(config) << config.error().text();
  std::vector<std::string> names;
  for (const auto& [name, hook] : config->hooks) {
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
  // With `on` and `timeout` left out, the hook gets the submitted event and 10.
  EXPECT_EQ(command_of(*config, "b"), (Hook::Command{{HookEvent::Submitted}, {"true"}, 10}));
  // Duplicates in `on` are kept in order, words and one-entry tables mix in one list, and a
  // written 0 is not replaced by the default 10.
  EXPECT_EQ(command_of(*config, "a"),
            (Hook::Command{{HookEvent::Opened, HookEvent::Opened, HookEvent::Check}, {}, 0}));
  // A given but empty `on` stays empty instead of taking the default, and `{event}` comes through
  // the read as plain text.
  EXPECT_EQ(command_of(*config, "c"), (Hook::Command{{}, {"notify-send", "{event}"}, 30}));
  EXPECT_EQ(command_of(*config, "d"), (Hook::Command{{HookEvent::Cancelled}, {"x"}, 10}));
}

TEST(Hooks, EventWordsRoundTrip) {
  for (auto event :
       {HookEvent::Opened, HookEvent::Submitted, HookEvent::Cancelled, HookEvent::Check}) {
    EXPECT_EQ(hook_event_from_word(hook_event_word(event)), event);
  }
  // Words are matched with case, so the capitalised spelling yields nothing.
  EXPECT_FALSE(hook_event_from_word("Opened").has_value());
}

}  // namespace
}  // namespace drevik::config
