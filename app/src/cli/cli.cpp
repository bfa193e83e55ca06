// The command line. CLI11 is included here and nowhere else: it compiles slowly.
#include "cli/cli.hpp"

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <list>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <CLI/CLI.hpp>

#include "base/error.hpp"
#include "base/io.hpp"
#include "base/utf8.hpp"

namespace drevik::cli {

namespace {

const std::string about = "A review window for an agent's own diffs";

// The option help texts below are written to be cut: `-h` shows a text only up to its first full
// stop followed by a blank, so that first sentence has to make sense alone. `--help` shows the
// whole text.
const std::string revisions_help =
    "Revisions to review, in the repository's own revset syntax (jj: `trunk()..@`, git: "
    "`master..HEAD`). Defaults per VCS";
const std::string branch_help =
    "Review this checkout's work since it left NAME: a branch, a bookmark, or a jj workspace as "
    "`name@`. With --repo at a worktree, how that worktree's work is reviewed without visiting it";
const std::string vcs_help =
    "Force a VCS instead of detecting one. The value is free text rather than a fixed list because "
    "the profiles come from the configuration, so a back end can be added without drevik knowing "
    "its name";
const std::string repo_help = "Repository to review. Defaults to the current directory";
const std::string appearance_help = "Start in this appearance. `system` follows the desktop";
const std::string view_help = "How to lay a diff out. `auto` lets each file choose";
const std::string theme_dark_help = "Syntax-highlighting theme while the window is dark";
const std::string theme_light_help = "Syntax-highlighting theme while the window is light";
const std::string font_size_help =
    "Point size of the diff text. Separate from --ui-scale on purpose: the comfortable size for a "
    "wall of code is not the comfortable size for a row of buttons";
const std::string ui_scale_help = "Scale for everything in the window except the diff text";
const std::string format_help =
    "How to print the review. Prose by default, because a review is read far more often than it "
    "is parsed; `json` is for when it is parsed";
const std::string output_help = "Write the review here instead of stdout";
const std::string log_help =
    "Write a running account of what the window is doing here; `-` means standard error. Off by "
    "default — it is for working out why a run went wrong, and a file outlives the window that "
    "went away";
const std::string print_default_config_help =
    "Print the configuration that ships in the binary and exit. It is the bottom layer of the "
    "real thing rather than a copy of it, so it is always an accurate starting point for your own";

// Commands carry two separate texts instead of a cut one: this short form is the description set
// at construction, and the long form replaces it only when long help is asked for.
const std::string vcs_about =
    "Run each of this repository's VCS commands once and show what came back, what was made of "
    "it, and what was left over";
const std::string vcs_long_about =
    "Run each of this repository's VCS commands once and show what came back, what was made of "
    "it, and what was left over.\n\nWhere you work on a profile. The window is a slow loop to "
    "iterate a regular expression against; this is not.";
const std::string vcs_check_about = "Exercise the profile and print every step of it";
const std::string hooks_about =
    "Run every hook once, with a made-up review, and show what each was given and how it came "
    "back";
const std::string hooks_long_about =
    "Run every hook once, with a made-up review, and show what each was given and how it came "
    "back.\n\nWhere you work on a hook. The event it is given is `check`, so a hook that must not "
    "act on a review nobody wrote can tell.";
const std::string hooks_check_about =
    "Run every hook with a made-up review and report what each did";
const std::string hook_names_help =
    "Only these hooks, by name, in this order — for working on one of them without the others "
    "going off every time";
const std::string trust_about = "Allow this repository's configuration to say what to run";
const std::string trust_long_about =
    "Allow this repository's configuration to say what to run.\n\nEverything else a "
    "repository's configuration says — how a diff is laid out, what size the text is — applies "
    "without asking. Commands, whether a VCS profile's or a hook's, are the exception, because a "
    "file that says what to run is a program, and cloning a repository should not be a way to "
    "run one. Trust is recorded against the file's contents, so editing it ends the trust by "
    "itself.";
const std::string revoke_help = "Take it back instead";
const std::string help_command_names_help = "The subcommand whose help to print";
const std::string help_command_about = "Print this message or the help of the given subcommand(s)";

// Said under the long help of the program itself: what a caller reads of the way a run ended.
const std::string exit_footer =
    "Exit status: 0 when the review was printed, or a subcommand, help or version succeeded; 1 "
    "when the window was closed without a decision or anything failed (standard error says what); "
    "2 when the command line could not be read. drevik(1) describes every field of --format json, "
    "the layout of the Markdown and the causes of each status.";

// A validator's non-empty result is its error message, so this text ends up in the usage error.
const std::string not_utf8 = "the value is not valid UTF-8";

// The short form of a help text, for `-h`: its first sentence.
std::string first_sentence(const std::string& text) {
  // A full stop counts as an end only with a blank after it, so the dots in `trunk()..@` do not
  // cut a text short. "Repository to review. Defaults to the current directory" has its stop at
  // index 20, and the 21 characters kept include it.
  const std::size_t end = text.find(". ");
  return end == std::string::npos ? text : text.substr(0, end + 1);
}

// Refuses a text value whose bytes are not UTF-8; paths are not checked.
CLI::Validator text_value() {
  // An empty string from the lambda means the value is accepted; the input itself is left
  // unchanged.
  return CLI::Validator(
      [](std::string& input) { return is_valid_utf8(input) ? std::string() : not_utf8; }, "");
}

// Accepts exactly one of the words of a value list, case included.
template <class T, std::size_t N>
CLI::Validator one_of(const std::array<std::pair<std::string_view, T>, N>& values) {
  std::string words;
  for (const auto& [word, value] : values) {
    words += words.empty() ? "" : ", ";
    words += word;
  }
  // The lambda keeps a reference to the array but its own copy of `words`. The array must
  // therefore outlive the parser, which the namespace-level constants passed here do; a local
  // array would leave the reference dangling.
  return CLI::Validator(
      [&values, words](std::string& input) -> std::string {
        for (const auto& [word, value] : values) {
          if (input == word) {
            return {};
          }
        }
        // Options checked against a word list do not also get `text_value()`, so the rejected
        // input may hold bytes that are not UTF-8 and is converted before it is quoted.
        return fmt::format("invalid value '{}' [possible values: {}]", lossy_utf8(input), words);
      },
      "{" + words + "}");
}

// The decimal float reading of a number option, locale-free: an optional sign, then decimal
// digits with an optional point and exponent, or inf, infinity or nan in any case. A number
// beyond a float's range reads as infinity, or as zero when it is too small.
std::optional<float> read_float(std::string_view text) {
  // `std::from_chars` takes a leading minus but no leading plus, so the plus is removed here. A
  // minus right after it is refused, or "+-1" would be read as -1.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  // The emptiness test covers both an empty value and a lone "+", which is empty once its sign is
  // removed.
  if (text.empty() || text.find('(') != std::string_view::npos) {  // no "nan(…)" form
    return std::nullopt;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: for "12px" the reading stops at "p" and the value is
  // refused. This comes before the range test so that "1e99x" is refused too instead of being read
  // as infinity.
  if (end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (error == std::errc::result_out_of_range) {
    // from_chars does not say which way it fell out of range; strtof rounds it.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    // With the C locale the decimal separator is a point whatever the user's locale says. "1e99"
    // becomes infinity and "1e-99" becomes zero. The copy into a string supplies the terminating
    // null that `strtof_l` needs and a `string_view` does not promise.
    return strtof_l(std::string(text).c_str(), nullptr, c_locale);
  }
  if (error != std::errc()) {
    return std::nullopt;
  }
  return value;
}

// Checks the spelling only and leaves the option's value as text. `read()` converts it later with
// the same `read_float`, so a value accepted here also converts there. No range is imposed: "inf"
// and "-3" both pass.
CLI::Validator float_value() {
  return CLI::Validator(
      [](std::string& input) -> std::string {
        if (read_float(input)) {
          return {};
        }
        return fmt::format("invalid value '{}': not a number", lossy_utf8(input));
      },
      "");
}

// Turns an accepted word into its value, using the same array the option's validator searched. The
// two must stay paired, since an unknown word would quietly become the array's first value.
template <class T, std::size_t N>
T value_of(const std::array<std::pair<std::string_view, T>, N>& values, const std::string& word) {
  for (const auto& [name, value] : values) {
    if (word == name) {
      return value;
    }
  }
  return values.front().second;  // the validator let nothing else through
}

// The command definition, with the options and subcommands it is read back through.
struct Definition {
  // The app owns the options and subcommands that the raw pointers below refer to, so they are
  // valid exactly as long as this object. The app also writes into `names` and the help commands'
  // name lists by reference, so a definition has to stay where it was built.
  CLI::App app{about, "drevik"};
  CLI::Option* revisions = nullptr;
  CLI::Option* branch = nullptr;
  CLI::Option* vcs = nullptr;
  CLI::Option* repo = nullptr;
  CLI::Option* appearance = nullptr;
  CLI::Option* view = nullptr;
  CLI::Option* theme_dark = nullptr;
  CLI::Option* theme_light = nullptr;
  CLI::Option* font_size = nullptr;
  CLI::Option* ui_scale = nullptr;
  CLI::Option* format = nullptr;
  CLI::Option* output = nullptr;
  CLI::Option* log = nullptr;
  CLI::Option* print_default_config = nullptr;
  CLI::App* vcs_command = nullptr;
  CLI::App* vcs_check = nullptr;
  CLI::App* hooks_command = nullptr;
  CLI::App* hooks_check = nullptr;
  CLI::App* trust_command = nullptr;
  CLI::Option* revoke = nullptr;
  // Filled by the parser with the words after `hooks check`, in the order given; `read()` copies
  // them into the result.
  std::vector<std::string> names;
  // The `help` subcommand of each command that has subcommands, with the names it was given.
  struct HelpCommand {
    CLI::App* app;
    std::vector<std::string> names;
  };
  // A list, because each element's `names` is bound by reference to an option. Growing a vector
  // could move the earlier elements and leave those options writing to freed memory.
  std::list<HelpCommand> help_commands;
  // The long help of the commands that have one; `-h` shows the short one.
  std::vector<std::pair<CLI::App*, std::string>> long_abouts;
  // Every option with its whole help text, which `--help` shows; `-h` shows its first sentence.
  std::vector<std::pair<CLI::Option*, std::string>> option_helps;

  Definition() {
    app.set_help_flag("-h", "Print help (see more with '--help')");
    // `-h` and `--help` are registered as two different flags because CLI11 throws a different
    // exception for each. That is how `parse_command_line` tells a request for short help from one
    // for long help.
    app.set_help_all_flag("--help", "Print help");
    app.set_version_flag("-V,--version", std::string(program_version), "Print version");
    // No subcommand is a valid command line and leads to the review itself; two at this level are
    // a usage error.
    app.require_subcommand(0, 1);

    // No variable is bound to these options: the parser keeps the text, and `read()` asks for it
    // afterwards. That keeps an option that was not given distinct from one given a value.
    const auto text = [this](const char* flags, const char* value_name, const std::string& help) {
      return app.add_option(flags, help)->type_name(value_name)->check(text_value());
    };
    // Unlike `text`, this adds no UTF-8 check, because a POSIX file name may hold other bytes.
    const auto path = [this](const char* flags, const char* value_name, const std::string& help) {
      return app.add_option(flags, help)->type_name(value_name);
    };
    revisions = text("-r,--revisions", "REVISIONS", revisions_help);
    branch = text("-b,--branch,--bookmark", "NAME", branch_help);
    // Giving both, in either order, is a usage error and ends with status 2.
    branch->excludes(revisions);
    vcs = text("--vcs", "VCS", vcs_help);
    repo = path("--repo", "REPO", repo_help);
    appearance = app.add_option("--appearance", appearance_help)
                     ->type_name("APPEARANCE")
                     ->check(one_of(appearance_values));
    view = app.add_option("--view", view_help)->type_name("VIEW")->check(one_of(view_values));
    theme_dark = text("--theme-dark", "THEME_DARK", theme_dark_help);
    theme_light = text("--theme-light", "THEME_LIGHT", theme_light_help);
    font_size =
        app.add_option("--font-size", font_size_help)->type_name("FONT_SIZE")->check(float_value());
    ui_scale =
        app.add_option("--ui-scale", ui_scale_help)->type_name("UI_SCALE")->check(float_value());
    // `default_str` supplies the default that the help displays but does not count as the option
    // being given. `read()` therefore has to fall back to `default_format` itself.
    format = app.add_option("--format", format_help)
                 ->type_name("FORMAT")
                 ->check(one_of(format_values))
                 ->default_str(std::string(default_format));
    output = path("-o,--output", "OUTPUT", output_help);
    log = path("--log", "PATH", log_help);
    // A flag takes no value: `--print-default-config=false` must not print it.
    print_default_config = app.add_flag("--print-default-config", print_default_config_help)
                               ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                               ->disable_flag_override();

    // A bare `vcs` is an error, since exactly one subcommand is required below it. `vcs help`
    // meets that requirement because `help` is an ordinary subcommand here.
    vcs_command = app.add_subcommand("vcs", vcs_about)->require_subcommand(1);
    long_abouts.emplace_back(vcs_command, vcs_long_about);
    vcs_check = vcs_command->add_subcommand("check", vcs_check_about);
    add_help_command(vcs_command);

    hooks_command = app.add_subcommand("hooks", hooks_about)->require_subcommand(1);
    long_abouts.emplace_back(hooks_command, hooks_long_about);
    hooks_check = hooks_command->add_subcommand("check", hooks_check_about);
    // Without dashes the name makes this a positional argument, and the vector lets it take
    // several words: `hooks check a b` fills `names` with "a" and "b".
    hooks_check->add_option("names", names, hook_names_help)
        ->type_name("NAME")
        ->check(text_value());
    add_help_command(hooks_command);

    trust_command = app.add_subcommand("trust", trust_about);
    long_abouts.emplace_back(trust_command, trust_long_about);
    // Set up like `--print-default-config`: `--revoke=false` and a repeated `--revoke` are both
    // refused, so the flag's count alone says whether it was given.
    revoke = trust_command->add_flag("--revoke", revoke_help)
                 ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                 ->disable_flag_override();

    add_help_command(&app);
    // This has to come last, because it records only the options that exist when it runs. An
    // option added afterwards would keep its full text under `-h`.
    remember_option_helps(&app);
  }

  // Walks the whole command tree, parents before children. The empty filter passed to
  // `get_subcommands` selects every defined subcommand, whereas the call without an argument, used
  // in `selected_chain`, returns only those met while parsing.
  void remember_option_helps(CLI::App* command) {
    for (CLI::Option* option : command->get_options()) {
      option_helps.emplace_back(option, option->get_description());
    }
    for (CLI::App* sub : command->get_subcommands({})) {
      remember_option_helps(sub);
    }
  }

  // Cuts every option's help to its first sentence, for `-h`.
  void use_short_helps() {
    // Overwrites the descriptions inside the app for good, which is fine because the definition is
    // discarded once the help has been printed.
    for (const auto& [option, text] : option_helps) {
      option->description(first_sentence(text));
    }
  }

  // The program's own help under `--help` ends with what its exit statuses mean.
  void use_long_footer(CLI::App* command) {
    // Subcommands are left without this footer, so `help vcs` does not end with the exit statuses.
    if (command == &app) {
      app.footer(exit_footer);
    }
  }

  void add_help_command(CLI::App* parent) {
    CLI::App* help = parent->add_subcommand("help", help_command_about);
    // The entry must be in the list before the option is added, because the option binds to the
    // `names` of that very element.
    help_commands.push_back({help, {}});
    help->add_option("command", help_commands.back().names, help_command_names_help)
        ->type_name("COMMAND")
        ->check(text_value());
  }

  // Switches a command to its long help text, for `--help` and the `help` subcommand.
  void use_long_about(CLI::App* command) {
    // A command without an entry, such as `vcs check` or the program itself, keeps the description
    // it was built with.
    for (const auto& [with_long, text] : long_abouts) {
      if (with_long == command) {
        command->description(text);
      }
    }
  }

  // The selected subcommands, outermost first.
  std::vector<CLI::App*> selected_chain() {
    std::vector<CLI::App*> chain;
    // Follows the subcommands that were actually parsed, so `vcs check` gives `vcs` and then
    // `check`, and a line without a subcommand gives an empty chain. Taking the front one is
    // enough, as no level accepts more than one.
    for (CLI::App* at = &app; !at->get_subcommands().empty();) {
      at = at->get_subcommands().front();
      chain.push_back(at);
    }
    return chain;
  }

  std::string usage_error(const CLI::Error& error) {
    // The simple form is the error text, a line break and a hint on how to get help. The rewrite
    // below replaces what stands before the first line break and keeps the rest.
    std::string message = CLI::FailureMessage::simple(&app, error);
    // CLI11 lists unexpected arguments last first; list them in the order they were given. A
    // missing subcommand behind an unexpected word ("vcs chek") is reported as that word.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
        dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
      std::vector<CLI::App*> apps = selected_chain();
      // The chain leaves out the program itself, but unexpected words can be left at the top level
      // too, so it is searched first.
      apps.insert(apps.begin(), &app);
      for (CLI::App* at : apps) {
        // `false` keeps the search to this one command, so the words are reported from the
        // outermost level that has some. When no level has any, as for a bare `vcs`, the library's
        // message stands.
        const std::vector<std::string> extras = at->remaining(false);
        if (extras.empty()) {
          continue;
        }
        message = fmt::format("The following argument{} not expected: {}{}",
                              extras.size() > 1 ? "s were" : " was", fmt::join(extras, " "),
                              message.substr(message.find('\n')));
        break;
      }
    }
    // The message may quote arguments byte for byte, so it is made valid UTF-8 before it is
    // returned.
    return lossy_utf8(message);
  }

  // The long help of the command that a `help` subcommand names, or the usage error.
  ParseExit help_for(const HelpCommand& help) {
    // Names are looked up from the command that owns this `help`: `help vcs check` starts at the
    // program, `vcs help check` at `vcs`. With no names the owner's own help is printed.
    CLI::App* target = help.app->get_parent();
    std::string path = target->get_name();
    // Puts the names of the enclosing commands in front, so for `vcs help check` the path grows
    // from "vcs" to "drevik vcs", and the loop below makes it "drevik vcs check". The usage line
    // needs this full form.
    for (const CLI::App* at = target->get_parent(); at != nullptr; at = at->get_parent()) {
      path = at->get_name() + " " + path;
    }
    for (const std::string& name : help.names) {
      // Only direct subcommands of the current target match, so each name goes one level deeper,
      // and the first unknown one ends the lookup with status 2.
      const auto found =
          target->get_subcommands([&name](const CLI::App* sub) { return sub->get_name() == name; });
      if (found.empty()) {
        return {2, "",
                lossy_utf8(fmt::format(
                    "unrecognized subcommand '{}'\nRun with -h or --help for more information.\n",
                    name))};
      }
      target = found.front();
      path += " " + name;
    }
    use_long_about(target);
    use_long_footer(target);
    // The formatter is called directly because `app.help()` would follow the parsed subcommand,
    // which is `help` itself, and describe that instead of the target. The long texts have to be
    // in place by now.
    return {0, target->get_formatter()->make_help(target, path, CLI::AppFormatMode::Normal), ""};
  }

  // Meant for a parse that succeeded and did not select a `help` subcommand; it relies on the
  // validators having checked the values.
  Cli read() const {
    Cli cli;
    const auto text = [](const CLI::Option* option) -> std::optional<std::string> {
      // An absent option becomes an empty optional instead of a default, which lets the caller
      // override only those configuration settings that were named on the command line.
      if (option->count() == 0) {
        return std::nullopt;
      }
      return option->as<std::string>();
    };
    const auto path = [&text](const CLI::Option* option) -> std::optional<std::filesystem::path> {
      if (auto value = text(option)) {
        return std::filesystem::path(*value);
      }
      return std::nullopt;
    };
    const auto number = [&text](const CLI::Option* option) -> std::optional<float> {
      if (auto value = text(option)) {
        return read_float(*value);
      }
      return std::nullopt;
    };
    cli.revisions = text(revisions);
    cli.branch = text(branch);
    cli.vcs = text(vcs);
    cli.repo = path(repo);
    if (auto word = text(appearance)) {
      cli.appearance = value_of(appearance_values, *word);
    }
    if (auto word = text(view)) {
      cli.view = value_of(view_values, *word);
    }
    cli.theme_dark = text(theme_dark);
    cli.theme_light = text(theme_light);
    cli.font_size = number(font_size);
    cli.ui_scale = number(ui_scale);
    // The one option with a default of its own: without `--format` the default word goes through
    // the same lookup as a given one.
    cli.format = value_of(format_values, text(format).value_or(std::string(default_format)));
    cli.output = path(output);
    cli.log = path(log);
    cli.print_default_config = print_default_config->count() > 0;
    // At most one of these can have been parsed. If none was, `command` stays empty, which the
    // caller takes as a request for the review window.
    if (vcs_check->parsed()) {
      cli.command = VcsCommand::Check;
    } else if (hooks_check->parsed()) {
      cli.command = HooksCommand{Check{names}};
    } else if (trust_command->parsed()) {
      cli.command = Trust{revoke->count() > 0};
    }
    return cli;
  }
};

}  // namespace

std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args) {
  Definition definition;
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    definition.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    definition.use_short_helps();
    // `help()` on the app describes the innermost subcommand that was parsed, so `vcs -h` prints
    // the help of `vcs`. The cut made just before covers the options of all commands, so it need
    // not know which one that is.
    return ParseExit{0, definition.app.help(), ""};
  } catch (const CLI::CallForAllHelp&) {
    const auto chain = definition.selected_chain();
    // The long description has to be set on the same command that `help()` is about to describe:
    // the innermost one parsed, or the program when there is none.
    CLI::App* command = chain.empty() ? &definition.app : chain.back();
    definition.use_long_about(command);
    definition.use_long_footer(command);
    return ParseExit{0, definition.app.help(), ""};
  } catch (const CLI::CallForVersion& version) {
    return ParseExit{0, std::string(version.what()) + "\n", ""};
  } catch (const CLI::ParseError& error) {
    // CLI11 derives its help and version exceptions from `ParseError` as well, so this handler
    // must stay behind the others or `--help` would end as a usage error with status 2.
    return ParseExit{2, "", definition.usage_error(error)};
  }
  // A `help` subcommand parses like any other and throws nothing, so it is recognised here, before
  // `read()` would return it as a command line without a command.
  for (CLI::App* at : definition.selected_chain()) {
    for (const auto& help : definition.help_commands) {
      if (at == help.app) {
        return definition.help_for(help);
      }
    }
  }
  return definition.read();
}

Cli Cli::parse(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 because `parse_command_line` expects the arguments without the program's name.
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  auto parsed = parse_command_line(args);
  if (auto* cli = std::get_if<Cli>(&parsed)) {
    return std::move(*cli);
  }
  const auto& exit = std::get<ParseExit>(parsed);
  if (!write_all(STDOUT_FILENO, exit.out)) {
    // Help or a version that did not reach the reader is no success.
    write_stderr(fatal_report(system_error("could not write to standard output", errno)));
    std::exit(1);
  }
  (void)write_all(STDERR_FILENO, exit.err);
  // Reached only for help, the version or a usage error; a command line that should run has
  // already returned above.
  std::exit(exit.status);
}

}  // namespace drevik::cli
