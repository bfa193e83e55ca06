/*
 * Records or removes trust for a repository's own configuration files. The command finds the
 * repository root from the built-in and user layers, gathers the files with their keys, then takes
 * the notebook's lock and handles them one by one, changing the row before reporting the line.
 * Gathering comes first because one unreadable file or outward link must stop the command before a
 * row changes. Paths, labels and link targets pass through control-character escaping on their way
 * into the report, since the repository decides what they contain.
 */
#include "commands/trust.hpp"

#include "base/escape.hpp"
#include "base/io.hpp"
#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "config/files.hpp"
#include "config/programs.hpp"
#include "config/stack.hpp"
#include "vcs/backend.hpp"
#include "vcs/commands.hpp"

namespace drevik::commands {

namespace {

// Writes one line of the report; a failed write is the command's error.
Result<void> report_line(std::ostream& output, std::string_view line) {
  output << line << '\n';
  // Flushing pushes the buffered bytes out now, so a full disk or closed pipe shows in the
  // stream's state at this line and not after the command has reported success.
  output.flush();
  if (!output) {
    return fail(stream_write_error("could not write to standard output", output));
  }
  return {};
}

// The path as the report shows it: control characters escaped, and for a symbolic link where
// its content really lives, since that is what the trust is given to.
std::string shown_path(const std::filesystem::path& path) {
  std::string shown = escape_control(path_text(path));
  std::error_code error;
  // The error-code overloads don't throw. If the link test itself fails it yields false and the
  // path is shown without a note; a link whose target is gone passes the test, then fails in
  // `canonical` and gets the fallback words.
  if (std::filesystem::is_symlink(path, error)) {
    const auto target = std::filesystem::canonical(path, error);
    shown += fmt::format(" (a symbolic link to {})",
                         error ? std::string("a target that cannot be resolved")
                               : escape_control(path_text(target)));
  }
  return shown;
}

// The lines that say what a trusted file lets run, each command on one, and which files of the
// repository it names: an edit of one of them ends the trust.
std::string command_lines(const RepoConfigFile& file, const std::filesystem::path& root) {
  std::string lines;
  for (const config::NamedCommand& command : file.commands) {
    lines += fmt::format("  {} runs {}\n", escape_control(command.label),
                         vcs::shell_quote_argv(command.argv));
    for (const std::filesystem::path& named : command.repository_files) {
      // `lexically_relative` works on the path text alone: with root `/r`, the file
      // `/r/tools/run.sh` is shown as `tools/run.sh`.
      lines += fmt::format(
          "    ! {} is a file of this repository: what it holds now is trusted with it\n",
          escape_control(path_text(named.lexically_relative(root))));
    }
  }
  return lines;
}

}  // namespace

Result<void> trust_command(const std::filesystem::path& start, cache::Notebook* notebook,
                           bool revoke, std::ostream& output) {
  if (notebook == nullptr) {
    return fail("cannot record trust without somewhere to write it down");
  }
  // Only the built-in and user layers are loaded here, so the repository's own file, whose trust
  // is being decided, has no say in how the root is found.
  auto stack = config::load_builtin_and_user_config();
  if (!stack) {
    return std::unexpected(std::move(stack.error()));
  }
  auto loaded = config::merge_config_layers(*stack);
  if (!loaded) {
    return std::unexpected(std::move(loaded.error()));
  }
  auto root = config::find_repository_root(loaded->config.vcs, start, std::nullopt);
  if (!root) {
    return fail("no repository at or above {}", path_text(start));
  }
  auto files = repo_config_files(*root);
  if (!files) {
    return std::unexpected(std::move(files.error()));
  }
  // Held until the function returns, so the rows of all the files are changed under one lock.
  auto held = notebook->lock();
  for (const RepoConfigFile& file : *files) {
    const std::string path = path_text(file.path);
    const std::string shown = shown_path(file.path);
    std::string line;
    // Such a file gets no row and loses none: the notebook isn't touched for it, whether granting
    // or revoking.
    if (!file.defines_commands) {
      line = shown + ": nothing to trust \u2014 it defines no commands";
    } else {
      // The key is made from what the file holds now, so revoking deletes the row for the present
      // content.
      if (auto recorded = record_trust_row(held, file.key, path, path_text(*root), !revoke);
          !recorded) {
        return recorded;
      }
      line = shown + (revoke ? ": no longer trusted" : ": trusted");
      // The list may be empty although the flag is set, because the flag also covers key bindings,
      // colours and sizes.
      if (!revoke && !file.commands.empty()) {
        line += "\n" + command_lines(file, *root);
        // `command_lines` ends each line with a line feed and `report_line` adds its own, so the
        // last one is dropped to avoid a blank line. The list isn't empty here, so that character
        // is there to remove.
        line.pop_back();
      }
    }
    if (auto wrote = report_line(output, line); !wrote) {
      return wrote;
    }
  }
  if (!revoke) {
    return report_line(output,
                       "Editing any of these files ends the trust; run this again to restore it.");
  }
  return {};
}

Result<std::vector<RepoConfigFile>> repo_config_files(const std::filesystem::path& root) {
  std::vector<RepoConfigFile> files;
  // Each pair of names yields at most one file, so a successful call returns one or two.
  for (const config::NamePair& names : {config::shared_config_names, config::local_config_names}) {
    auto path = config::first_regular_file(root, names);
    if (!path) {
      continue;
    }
    // Checked before the file is read. A link that leads outside fails the whole call instead of
    // being skipped, so the other file isn't trusted either.
    if (auto target = config::link_outside(root, *path)) {
      return fail(
          "{} is a symbolic link to {}, outside the repository, so it is not read; it is "
          "not trusted",
          escape_control(path_text(*path)), escape_control(path_text(*target)));
    }
    auto file = config::read_config_file(*path);
    if (!file) {
      return std::unexpected(std::move(file.error()));
    }
    // The bytes for the key and the table for the flag and the commands come from the same read,
    // so what the report lists matches the content the key was made from. Keys, colours and sizes
    // count as well as commands: a file that only binds a key still needs a row.
    files.push_back({*path, config::covering_trust_key(*path, file->bytes, file->table),
                     config::defines_commands(file->table) || config::binds_keys(file->table) ||
                         config::sets_colours(file->table) || config::sets_sizes(file->table),
                     config::named_commands(file->table, root)});
  }
  if (files.empty()) {
    return fail("no configuration in {}: expected one of {}, {}, {}, {}", path_text(root),
                config::shared_config_names[0], config::shared_config_names[1],
                config::local_config_names[0], config::local_config_names[1]);
  }
  return files;
}

// Taking the lock by reference makes the caller hold the notebook while the row changes. Revoking
// needs the key alone; `path` and `repo` are used only for a grant.
Result<void> record_trust_row(cache::NotebookLock& held, std::string_view key,
                              std::string_view path, std::string_view repo, bool grant) {
  if (grant) {
    return cache::insert_trust_row(held.connection(), key, path, repo);
  }
  return cache::delete_trust_row(held.connection(), key);
}

}  // namespace drevik::commands
