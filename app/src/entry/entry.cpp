#include "entry/entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/escape.hpp"
#include "base/io.hpp"
#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "cli/cli.hpp"
#include "commands/check.hpp"
#include "commands/hooks_check.hpp"
#include "commands/listing.hpp"
#include "commands/trust.hpp"
#include "config/builtin.hpp"
#include "config/stack.hpp"
#include "document/output.hpp"
#include "entry/hand_over.hpp"
#include "entry/start_up.hpp"
#include "hooks/runner.hpp"
#include "keymap/keymap.hpp"
#include "log/log.hpp"
#include "session/session.hpp"

namespace drevik::entry {

namespace {

// How long the review's write may go on after a signal asked the run to end.
constexpr std::chrono::milliseconds hand_over_grace{2000};

Result<void> write_stdout(std::string_view text) {
  if (!write_all(STDOUT_FILENO, text)) {
    return fail(system_error("could not write to standard output", errno));
  }
  return {};
}

// The process arguments after the program's name, as text, joined by blanks.
std::string argument_text(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      text += ' ';
    }
    text += lossy_utf8(argv[i]);
  }
  return text;
}

Result<std::filesystem::path> repository_dir(const cli::Cli& cli) {
  if (cli.repo) {
    return *cli.repo;
  }
  std::error_code error;
  std::filesystem::path dir = std::filesystem::current_path(error);
  if (error) {
    return fail(current_dir_error(error.value()));
  }
  return dir;
}

// The progress store; only to read it when it cannot be written (busy past the time a write
// waits, or on a folder that takes no writes), so that what was kept before still comes back;
// none (after one warning) when it cannot be opened at all.
std::shared_ptr<cache::Notebook> open_notebook() {
  auto connection = cache::open_progress_store();
  if (connection) {
    return std::make_shared<cache::Notebook>(std::move(*connection));
  }
  const std::string why = connection.error().one_line();
  if (auto read = cache::open_progress_store_read_only()) {
    warn("not writing to the notebook, only reading it: " + why);
    // The window says it in a few words where the person works; the cause is on standard error.
    return std::make_shared<cache::Notebook>(std::move(*read),
                                             "the progress store cannot be written");
  }
  warn("not reading the notebook: " + why);
  return nullptr;
}

Result<void> run_command(const cli::Cli& cli, const cli::CliCommand& command,
                         const std::filesystem::path& repo_dir, cache::Notebook* notebook,
                         std::ostream& out) {
  if (std::holds_alternative<cli::VcsCommand>(command)) {
    return commands::vcs_check(repo_dir, notebook, cli.vcs, cli.revisions, cli.branch, out);
  }
  if (std::holds_alternative<cli::HooksCommand>(command)) {
    return commands::hooks_check_command(repo_dir, notebook, cli.vcs,
                                         std::get<cli::HooksCommand>(command).check.names, out);
  }
  return commands::trust_command(repo_dir, notebook, std::get<cli::Trust>(command).revoke, out);
}

// Lays the command line's overrides over the loaded configuration; the files stay as they are.
window::FixedSettings apply_overrides(const cli::Cli& cli, config::Config& config) {
  if (cli.appearance) {
    config.appearance = *cli.appearance;
  }
  if (cli.view) {
    config.view = *cli.view;
  }
  if (cli.theme_dark) {
    config.theme_dark = *cli.theme_dark;
  }
  if (cli.theme_light) {
    config.theme_light = *cli.theme_light;
  }
  if (cli.font_size) {
    config.font_size = *cli.font_size;
  }
  if (cli.ui_scale) {
    config.ui_scale = *cli.ui_scale;
  }
  return window::FixedSettings{.appearance = cli.appearance.has_value(),
                               .view = cli.view.has_value(),
                               .font_size = cli.font_size.has_value(),
                               .theme_dark = cli.theme_dark.has_value(),
                               .theme_light = cli.theme_light.has_value(),
                               .ui_scale = cli.ui_scale.has_value()};
}

// Keeps `value` alive to the end of the process. What a run holds to its end is freed by the
// exit, not by the run: freeing the spell checker's dictionaries alone takes up to seconds, the
// diff session's stores and highlighter more, and an agent is waiting for the end of the output.
void keep_until_exit(std::shared_ptr<const void> value) {
  static std::vector<std::shared_ptr<const void>> kept;
  kept.push_back(std::move(value));
}

window::ToolkitTheme starting_theme(config::Appearance appearance,
                                    const window::SpawnAppearanceReader& spawn_appearance_reader) {
  switch (appearance) {
    case config::Appearance::Light:
      return window::ToolkitTheme::Light;
    case config::Appearance::Dark:
      return window::ToolkitTheme::Dark;
    case config::Appearance::System:
      break;
  }
  return wait_for_appearance(spawn_appearance_reader()).value_or(window::ToolkitTheme::Dark);
}

// From the loaded configuration to the window, and from its outcome to the run's result.
Result<void> review(const cli::Cli& cli, const std::filesystem::path& repo_dir,
                    std::shared_ptr<cache::Notebook> notebook, const window::RunWindow& run_window,
                    const window::SpawnAppearanceReader& spawn_appearance_reader) {
  // A review that could never be delivered is refused before anything is written for it.
  if (cli.output) {
    if (auto writable = review::check_output(*cli.output); !writable) {
      return writable;
    }
  }
  auto loaded = commands::load_config_held(repo_dir, notebook.get(), cli.vcs);
  if (!loaded) {
    return fail(std::move(loaded.error()));
  }
  for (const auto& source : loaded->sources) {
    log::log_line("configuration: {}", config::describe_config_source(source));
  }
  for (const auto& warning : loaded->warnings) {
    warn(warning);
  }

  config::Config& config = loaded->config;
  const window::FixedSettings fixed = apply_overrides(cli, config);
  window::ConfigSummary summary = settings_from_config(*loaded);

  // A key map that lost keys is told in the window too: a reviewer left without a way down
  // would not read standard error.
  auto keys = keymap::build_keymap(config.key_style, config.edit_style, config.keys);
  for (const auto& warning : keys.warnings) {
    warn(warning);
    summary.notices.push_back(warning);
  }

  const window::ToolkitTheme theme = starting_theme(config.appearance, spawn_appearance_reader);
  const std::string& theme_name =
      theme == window::ToolkitTheme::Light ? config.theme_light : config.theme_dark;

  auto opened = session::open_diff_session(repo_dir, cli.vcs, config, theme_name);
  if (!opened) {
    return fail(std::move(opened.error()));
  }
  auto session = std::make_shared<session::DiffSession>(std::move(*opened));
  keep_until_exit(session);
  log::log_line("{} at {}, diffed by {}", session->backend.name,
                escape_control(path_text(session->backend.root)), session->engine->engine_label());
  if (session->note) {
    log::log_line("{}", *session->note);
  }

  auto revset = branch_revset_for(cli, *session);
  if (!revset) {
    return fail(std::move(revset.error()));
  }

  const hooks::HookContext hook_context{.hooks = config.hooks,
                                        .vcs = session->backend.name,
                                        .repo_root = path_text(session->backend.root),
                                        .root_dir = session->backend.root,
                                        .speller = new_speller(config.spell_check)};
  keep_until_exit(hook_context.speller);
  hooks::run_hooks_for_event(hook_context, config::HookEvent::Opened, *revset, std::nullopt);

  window::WindowStart start{
      .theme = theme,
      .key_map = std::move(keys.keymap),
      .settings = window::WindowSettings{.theme_dark = config.theme_dark,
                                         .theme_light = config.theme_light,
                                         .message_color = config.message_color,
                                         .config_summary = std::move(summary),
                                         .repo_dir = repo_dir,
                                         .vcs = cli.vcs,
                                         .languages = config.languages,
                                         .notebook = notebook,
                                         .font_size = config.font_size,
                                         .ui_scale = config.ui_scale,
                                         .fixed = fixed,
                                         .appearance = config.appearance,
                                         .view = config.view},
      .dictionaries = spelling::available_dictionaries(),
      .revset = *revset,
      .speller = hook_context.speller,
      .review_notebook = notebook,
  };
  auto outcome = run_window(session, start);

  if (!outcome) {
    log::log_line("ended: {}", outcome.error().one_line());
    return fail(std::move(outcome.error()));
  }
  if (!*outcome) {
    log::log_line("ended: the window was closed without a decision");
    hooks::run_hooks_for_event(hook_context, config::HookEvent::Cancelled, *revset, std::nullopt);
    return fail("review was cancelled without a decision");
  }
  const window::Submission& submission = **outcome;
  const review::Review& submitted = submission.review;
  {
    // From here until the review is delivered and its kept texts are forgotten, a signal to
    // end the run waits: the write finishes, or gives up a short while after the signal.
    HandOverSignals signals(hand_over_grace);
    if (auto printed = review::print_review(submitted, cli.format, cli.output, signals.deadline());
        !printed) {
      log::log_line("ended: {} filed, not delivered: {}", review::decision_word(submitted.decision),
                    printed.error().one_line());
      if (notebook) {
        warn("the review was not delivered: what was written for it is kept for the next run");
      }
      return printed;
    }
    log::log_line("ended: {} filed, with {} remark(s)", review::decision_word(submitted.decision),
                  submitted.comments.size());
    note_review_delivered(notebook, submitted, submission.kept_scopes);
    if (const auto signal = signals.caught()) {
      log::log_line("{} received while the review was handed over: drevik ends",
                    sigabbrev_np(*signal) != nullptr ? fmt::format("SIG{}", sigabbrev_np(*signal))
                                                     : fmt::format("signal {}", *signal));
      signals.end_if_caught();
    }
  }
  hooks::run_hooks_for_event(hook_context, config::HookEvent::Submitted, submitted.revset,
                             submitted);
  return {};
}

}  // namespace

Error current_dir_error(int error_number) {
  return system_error("could not read the current directory", error_number);
}

Result<void> review_main(int argc, char** argv, const window::RunWindow& run_window,
                         const window::SpawnAppearanceReader& spawn_appearance_reader) {
  const cli::Cli cli = cli::Cli::parse(argc, argv);
  if (auto opened = log::open_log(cli.log); !opened) {
    return fail(std::move(opened.error()));
  }
  log::log_line("{} · {}", cli::program_version, argument_text(argc, argv));

  if (cli.print_default_config) {
    return write_stdout(config::builtin_config_text());
  }

  auto repo_dir = repository_dir(cli);
  if (!repo_dir) {
    return fail(std::move(repo_dir.error()));
  }

  std::shared_ptr<cache::Notebook> notebook = open_notebook();

  if (cli.command) {
    // The report goes out through write_all, which waits for a busy reader of a non-blocking
    // standard output.
    FdOutput buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    auto result = run_command(cli, *cli.command, *repo_dir, notebook.get(), out);
    if (!out.flush() && result) {
      return fail(system_error("could not write to standard output", buffer.error()));
    }
    return result;
  }
  return review(cli, *repo_dir, std::move(notebook), run_window, spawn_appearance_reader);
}

}  // namespace drevik::entry
