#include "window/settings/settings_file.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "config/files.hpp"
#include "config/stack.hpp"
#include "review/access.hpp"
#include "window/settings/settings_edit.hpp"

namespace drevik::window {
namespace {

std::optional<std::filesystem::path> settings_path(const ReviewWindow& window, SettingsFile file) {
  if (file == SettingsFile::Yours) {
    return config::user_config_path();
  }
  const std::filesystem::path root = settings_root(window);
  if (root.empty()) {
    return std::nullopt;
  }
  return config::settings_file_path(root, file == SettingsFile::RepoShared
                                              ? config::shared_config_names
                                              : config::local_config_names);
}

// The file's bytes now: none when it is not a regular file; an error when it cannot be read or
// is not text.
Result<FileOnDisk> read_on_disk(const std::filesystem::path& path) {
  if (!config::is_regular_path(path)) {
    return FileOnDisk{};
  }
  auto bytes = config::read_file_bytes(path);
  if (!bytes) {
    return fail(std::move(bytes.error()));
  }
  if (!is_valid_utf8(*bytes)) {
    return fail(Error(fmt::format("{} is not text", path_text(path))));
  }
  return FileOnDisk{std::move(*bytes)};
}

}  // namespace

std::string_view settings_file_label(SettingsFile file) {
  switch (file) {
    case SettingsFile::Yours:
      break;
    case SettingsFile::RepoShared:
      return "this repo, shared";
    case SettingsFile::RepoYours:
      return "this repo, yours";
  }
  return "yours";
}

std::string fresh_settings_text(SettingsFile file) {
  return fmt::format(
      "# {} — nothing here yet.\n# Every key is one `drevik --print-default-config` shows.\n",
      settings_file_label(file));
}

std::filesystem::path settings_root(const ReviewWindow& window) {
  if (const auto* loaded = review::loaded_list(window.review);
      loaded != nullptr && !loaded->log.repo_root.empty()) {
    return loaded->log.repo_root;
  }
  if (window.session && !window.session->backend.root.empty()) {
    return window.session->backend.root;
  }
  return window.settings.repo_dir;
}

void open_settings_file(ReviewWindow& window) {
  SettingsWindow& settings = window.settings_window;
  if (settings.loaded_file == settings.open_file) {
    return;
  }
  settings.file_path = settings_path(window, settings.open_file);
  settings.status = {};
  settings.typed_number.reset();
  settings.loaded_file = settings.open_file;
  settings.on_disk = {};
  settings.unreadable.reset();
  std::string text;
  if (settings.file_path) {
    auto read = read_on_disk(*settings.file_path);
    if (!read) {
      settings.unreadable = read.error().one_line();
      settings.status = SettingsStatus::failed(*settings.unreadable);
    } else if (read->bytes) {
      text = *read->bytes;
      settings.on_disk = std::move(*read);
    } else {
      text = fresh_settings_text(settings.open_file);
    }
  }
  settings.raw_text.set_text(text);
  settings.raw_text.caret = settings.raw_text.anchor = 0;
}

std::optional<std::string> save_edited_config(const std::shared_ptr<cache::Notebook>& notebook,
                                              const std::filesystem::path& path,
                                              std::string_view text, config::ConfigFileKind kind) {
  Result<void> saved;
  if (notebook) {
    auto held = notebook->lock();
    saved = config::save_config_file(&held, path, text, kind);
  } else {
    saved = config::save_config_file(nullptr, path, text, kind);
  }
  if (!saved) {
    return saved.error().one_line();
  }
  return std::nullopt;
}

bool save_settings_file(ReviewWindow& window) {
  SettingsWindow& settings = window.settings_window;
  if (!settings.file_path) {
    return false;
  }
  const std::filesystem::path path = *settings.file_path;
  if (settings.unreadable) {
    settings.status = SettingsStatus::failed(*settings.unreadable);
    return false;
  }
  auto now = read_on_disk(path);
  if (!now) {
    settings.status = SettingsStatus::failed(now.error().one_line());
    return false;
  }
  if (*now != settings.on_disk) {
    settings.status = SettingsStatus::failed(
        fmt::format("{} was changed by something else since it was read, so it was not written "
                    "over: open another tab and this one again to read it",
                    path_text(path)));
    return false;
  }
  const std::string text = settings.raw_text.text();
  const auto kind = settings.loaded_file == SettingsFile::Yours
                        ? config::ConfigFileKind::User
                        : config::ConfigFileKind::Repository;
  if (auto error = save_edited_config(window.settings.notebook, path, text, kind)) {
    settings.status = SettingsStatus::failed(std::move(*error));
    return false;
  }
  settings.on_disk.bytes = text;
  settings.status = SettingsStatus::written(fmt::format("written to {}", path_text(path)));
  return true;
}

bool update_settings(ReviewWindow& window, const SettingsMessage& message) {
  switch (handle_settings_message(window.settings_window, message)) {
    case SettingsFollowUp::Nothing:
      break;
    case SettingsFollowUp::OpenFile:
      open_settings_file(window);
      break;
    case SettingsFollowUp::SaveFile:
      return save_settings_file(window);
  }
  return false;
}

}  // namespace drevik::window
