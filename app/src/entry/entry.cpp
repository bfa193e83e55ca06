#include "entry/entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "cli/cli.hpp"
#include "commands/check.hpp"
#include "commands/trust.hpp"
#include "config/builtin.hpp"
#include "log/log.hpp"

namespace drevik::entry {

namespace {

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

// The progress store, or none (after one warning) when it cannot be opened.
std::shared_ptr<cache::Notebook> open_notebook() {
  auto connection = cache::open_progress_store();
  if (!connection) {
    warn("not reading the notebook: " + connection.error().one_line());
    return nullptr;
  }
  return std::make_shared<cache::Notebook>(std::move(*connection));
}

Result<void> run_command(const cli::Cli& cli, const cli::CliCommand& command,
                         const std::filesystem::path& repo_dir, cache::Notebook* notebook) {
  if (std::holds_alternative<cli::VcsCommand>(command)) {
    return commands::vcs_check(repo_dir, notebook, cli.vcs, cli.revisions, cli.branch, std::cout);
  }
  if (std::holds_alternative<cli::HooksCommand>(command)) {
    return fail("hooks check is not part of this build yet");
  }
  return commands::trust_command(repo_dir, notebook, std::get<cli::Trust>(command).revoke,
                                 std::cout);
}

}  // namespace

Error current_dir_error(int error_number) {
  return system_error("could not read the current directory", error_number);
}

Result<void> review_main(int argc, char** argv) {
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

  const std::shared_ptr<cache::Notebook> notebook = open_notebook();

  if (cli.command) {
    auto result = run_command(cli, *cli.command, *repo_dir, notebook.get());
    if (!std::cout.flush() && result) {
      return fail("could not write to standard output");
    }
    return result;
  }
  return fail("the review window is not part of this build yet");
}

}  // namespace drevik::entry
