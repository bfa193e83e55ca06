#include "config/programs.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/utf8.hpp"
#include "config/files.hpp"
#include "config/stack.hpp"
#include "keys/keys.hpp"

namespace drevik::config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view repo_root_placeholder = "{repo_root}";

// The strings of a TOML array; none of a value that is not one.
std::vector<std::string> strings_of(const toml::node* node) {
  std::vector<std::string> texts;
  if (node == nullptr || !node->is_array()) {
    return texts;
  }
  for (const toml::node& element : *node->as_array()) {
    if (const auto* text = element.as_string()) {
      texts.push_back(text->get());
    }
  }
  return texts;
}

// Whether `path`, made absolute and without "." and "..", lies inside `root`.
bool lies_inside(const fs::path& root, const fs::path& path) {
  std::error_code error;
  const fs::path inside = fs::weakly_canonical(root, error);
  const fs::path target = fs::weakly_canonical(path, error);
  if (error) {
    return false;
  }
  const auto [at, _] = std::mismatch(inside.begin(), inside.end(), target.begin(), target.end());
  return at == inside.end();
}

// An argument as the path it names from the repository root, the root placeholder filled in.
fs::path as_path(const fs::path& root, std::string argument) {
  if (const auto at = argument.find(repo_root_placeholder); at != std::string::npos) {
    argument.replace(at, repo_root_placeholder.size(), root.string());
  }
  const fs::path path(argument);
  return path.is_absolute() ? path : root / path;
}

std::vector<fs::path> repository_files(const fs::path& root, const std::vector<std::string>& argv) {
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    // A bare program name is looked up on the search path; an argument is a file only when
    // there is one.
    if (argument.empty() || (i == 0 && argument.find('/') == std::string::npos)) {
      continue;
    }
    const fs::path path = as_path(root, argument);
    std::error_code error;
    const bool named = i == 0 || fs::is_regular_file(path, error);
    if (named && lies_inside(root, path) &&
        std::ranges::find(files, path.lexically_normal()) == files.end()) {
      files.push_back(path.lexically_normal());
    }
  }
  return files;
}

void add(std::vector<NamedCommand>& commands, std::string label, std::vector<std::string> argv,
         const fs::path& root) {
  if (argv.empty()) {
    return;
  }
  std::vector<fs::path> files = repository_files(root, argv);
  commands.push_back({std::move(label), std::move(argv), std::move(files)});
}

}  // namespace

std::vector<NamedCommand> named_commands(const toml::table& table, const fs::path& root) {
  std::vector<NamedCommand> commands;
  if (const auto* hooks = table.get_as<toml::table>("hooks")) {
    for (const auto& [name, hook] : *hooks) {
      // The table form names its command; the array form holds it third.
      const toml::node* command = nullptr;
      if (const auto* fields = hook.as_table()) {
        command = fields->get("command");
      } else if (const auto* elements = hook.as_array(); elements && elements->size() > 2) {
        command = elements->get(2);
      }
      add(commands, "hook " + std::string(name.str()), strings_of(command), root);
    }
  }
  if (const auto* profiles = table.get_as<toml::table>("vcs")) {
    for (const auto& [name, profile] : *profiles) {
      const auto* fields = profile.as_table();
      if (fields == nullptr) {
        continue;
      }
      for (const auto& [command_name, entry] : *fields) {
        if (const auto* entry_fields = entry.as_table()) {
          add(commands, fmt::format("vcs {} {}", name.str(), command_name.str()),
              strings_of(entry_fields->get("command")), root);
        }
      }
    }
  }
  return commands;
}

std::string covering_trust_key(const fs::path& path, std::string_view content,
                               const toml::table& table) {
  std::set<fs::path> files;
  for (const NamedCommand& command : named_commands(table, path.parent_path())) {
    files.insert(command.repository_files.begin(), command.repository_files.end());
  }
  if (files.empty()) {
    return trust_key(path, content);
  }
  // Each file by its path and its bytes, or by its path alone when it cannot be read: writing
  // it later is an edit too.
  std::string covered(content);
  for (const fs::path& file : files) {
    covered += '\0';
    covered += path_text(file);
    covered += '\0';
    auto bytes = read_file_bytes(file);
    covered += bytes ? "=" + *bytes : std::string("missing");
  }
  return keys::config_key(path_text(path), covered);
}

}  // namespace drevik::config
