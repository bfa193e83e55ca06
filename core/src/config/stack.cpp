#include "config/stack.hpp"

#include "base/dirs.hpp"
#include "base/escape.hpp"
#include "base/utf8.hpp"
#include "config/reader.hpp"
#include "keys/keys.hpp"

namespace drevik::config {

Result<LoadedConfig> merge_config_layers(const ConfigStack& stack) {
  toml::table merged;
  std::unordered_map<std::string, std::filesystem::path> origins;
  for (const ConfigLayer& layer : stack.layers) {
    for (const auto& [key, value] : layer.table) {
      origins[std::string(key.str())] = layer.label;
    }
    merge_toml(merged, layer.table);
  }
  auto config = read_config(merged);
  if (!config) {
    std::string labels;
    for (const ConfigSource& source : stack.sources) {
      if (!labels.empty()) {
        labels += " then ";
      }
      labels += escape_control(path_text(source.path));
    }
    std::string cause = config.error().text();
    cause.pop_back();  // the text's final line feed
    return std::unexpected(
        Error(fmt::format("could not read the configuration ({})", labels), {std::move(cause)}));
  }
  return LoadedConfig{std::move(*config), stack.sources, stack.warnings, std::move(origins)};
}

void merge_toml(toml::table& base, const toml::table& newer) {
  for (const auto& [key, value] : newer) {
    toml::node* existing = base.get(key.str());
    if (existing != nullptr && existing->is_table() && value.is_table()) {
      merge_toml(*existing->as_table(), *value.as_table());
    } else {
      // Arrays are never joined: a newer array, scalar or table replaces the older value.
      base.insert_or_assign(key, value);
    }
  }
}

std::string trust_key(const std::filesystem::path& path, std::string_view content) {
  return keys::config_key(path_text(path), content);
}

std::optional<std::filesystem::path> user_config_path() {
  // An empty or relative XDG_CONFIG_HOME or HOME counts as unset, so that the person's own,
  // always trusted file can never be looked for relative to the reviewed repository.
  auto dir = program_dir("XDG_CONFIG_HOME", ".config/drevik");
  if (!dir) {
    return std::nullopt;
  }
  return *dir / "config.toml";
}

std::string describe_config_source(const ConfigSource& source) {
  // A repository path may hold a line feed: it must not start a line of its own in a listing.
  std::string text = escape_control(path_text(source.path));
  if (!source.defines_commands && !source.binds_keys && !source.sets_colours &&
      !source.sets_sizes) {
    return text;
  }
  return fmt::format(
      "{} ({}{})", text,
      what_needs_trust(source.defines_commands, source.binds_keys, source.sets_colours,
                       source.sets_sizes, ", ", "defines commands"),
      source.trusted ? "" : " \u2014 not trusted, ignored");
}

std::string what_needs_trust(bool commands, bool keys, bool colours, bool sizes,
                             std::string_view last, std::string_view commands_word) {
  std::vector<std::string_view> parts;
  if (commands) {
    parts.push_back(commands_word);
  }
  if (keys) {
    parts.emplace_back("binds keys");
  }
  if (colours) {
    parts.emplace_back("sets colours");
  }
  if (sizes) {
    parts.emplace_back("sets sizes");
  }
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    text += k == 0 ? "" : k + 1 == parts.size() ? last : ", ";
    text += parts[k];
  }
  return text;
}

}  // namespace drevik::config
