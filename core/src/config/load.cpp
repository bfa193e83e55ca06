#include "config/stack.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "config/builtin.hpp"
#include "config/discovery.hpp"
#include "config/files.hpp"
#include "config/programs.hpp"

namespace drevik::config {

namespace {

// Whether the store holds a trust row for the key, refreshing its `seen`; a failed query
// counts as no row.
bool is_trusted(cache::NotebookLock* notebook, const std::string& key) {
  if (notebook == nullptr) {
    return false;
  }
  auto touched = cache::touch_trust_row(notebook->connection(), key);
  return touched && *touched;
}

// A repository's file that cannot be read, decoded or parsed is the reviewed party's to write:
// left out, unless the person trusted exactly these bytes and so asked for what it says.
bool left_out_unread(ConfigStack& stack, const std::filesystem::path& path, const Error& error,
                     cache::NotebookLock* notebook) {
  auto bytes = read_file_bytes(path);
  if (bytes && is_trusted(notebook, trust_key(path, *bytes))) {
    return false;
  }
  stack.warnings.push_back(escape_control(error.one_line()) +
                           "; a repository's file that is not trusted, so the review goes on "
                           "without it");
  return true;
}

}  // namespace

Result<ConfigStack> load_builtin_and_user_config() {
  auto table = parse_toml(builtin_config_text());
  if (!table) {
    return std::unexpected(
        std::move(table.error()).context("the built-in configuration does not parse"));
  }
  ConfigStack stack;
  stack.sources.push_back({std::filesystem::path(builtin_label), true, true});
  stack.layers.push_back({std::filesystem::path(builtin_label), std::move(*table)});
  if (auto path = user_config_path(); path && is_regular_path(*path)) {
    if (auto loaded = load_config_layer(stack, *path, true, nullptr); !loaded) {
      return std::unexpected(std::move(loaded.error()));
    }
  }
  return stack;
}

Result<void> load_config_layer(ConfigStack& stack, const std::filesystem::path& path, bool trusted,
                               cache::NotebookLock* notebook) {
  auto file = read_config_file(path);
  if (!file) {
    if (!trusted && left_out_unread(stack, path, file.error(), notebook)) {
      return {};
    }
    return std::unexpected(std::move(file.error()));
  }
  const bool commands = defines_commands(file->table);
  // Only a repository's file is listed as binding keys or setting colours: the person's own
  // file sets theirs.
  const bool own = trusted;
  const bool keys = binds_keys(file->table);
  const bool colours = sets_colours(file->table);
  const bool sizes = sets_sizes(file->table);
  if ((commands || keys || colours || sizes) && !trusted) {
    // The files of the repository its commands name are part of what was trusted.
    trusted = is_trusted(notebook, covering_trust_key(path, file->bytes, file->table));
  } else {
    trusted = true;
  }
  if (!trusted) {
    for (const std::string_view key : trusted_only_keys) {
      file->table.erase(key);
    }
    stack.warnings.push_back(escape_control(path_text(path)) + " " +
                             what_needs_trust(commands, keys, colours, sizes, " and ") +
                             ", which a repository's file may not until it is "
                             "trusted; run `drevik trust` in this repository to allow it");
  }
  stack.sources.push_back({path, commands, trusted, keys && !own, colours && !own, sizes && !own});
  stack.layers.push_back({path, std::move(file->table)});
  return {};
}

Result<void> find_repo_config_files(ConfigStack& stack, const std::filesystem::path& root,
                                    cache::NotebookLock* notebook) {
  for (const auto& names : {shared_config_names, local_config_names}) {
    if (auto path = first_regular_file(root, names)) {
      // What a link outside the repository holds is no part of what is reviewed.
      if (auto target = link_outside(root, *path)) {
        stack.warnings.push_back(
            fmt::format("{} is a symbolic link to {}, outside the repository, so it is not read",
                        escape_control(path_text(*path)), escape_control(path_text(*target))));
        continue;
      }
      if (auto loaded = load_config_layer(stack, *path, false, notebook); !loaded) {
        return loaded;
      }
    }
  }
  return {};
}

Result<LoadedConfig> load_config(const std::filesystem::path& start, cache::NotebookLock* notebook,
                                 const std::optional<std::string>& vcs_choice) {
  auto stack = load_builtin_and_user_config();
  if (!stack) {
    return std::unexpected(std::move(stack.error()));
  }
  // The profiles that find the repository come from the built-in and user layers alone.
  auto first = merge_config_layers(*stack);
  if (!first) {
    return first;
  }
  if (auto root = find_repository_root(first->config.vcs, start, vcs_choice)) {
    if (auto found = find_repo_config_files(*stack, *root, notebook); !found) {
      return std::unexpected(std::move(found.error()));
    }
  }
  return merge_config_layers(*stack);
}

}  // namespace drevik::config
