/*
 * Carries the settings sheet's text between the editor and the disk. The functions that take the
 * window decide from its state and return tasks, while `read_config_file` and `save_edited_config`
 * do the file access. Opening a tab asks for a read, whose answer fills the editor. A save reads
 * the file first, compares it with `on_disk`, the content last read or written, and asks for the
 * write when the two agree. A good write then updates `on_disk` and reloads the configuration.
 */
#include "window/settings/settings_file.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "config/files.hpp"
#include "config/stack.hpp"
#include "review/access.hpp"
#include "session/session.hpp"
#include "window/settings/settings_edit.hpp"

namespace drevik::window {
namespace {

// The user's file needs no repository. The two repository files have no path when no root is
// known, and the sheet then has nothing to read or save.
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
  // A directory or other special file counts as having no bytes here, just like a missing file.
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

// The user's file as a language pick edits it: no bytes when nothing is there; any other failure
// is an error, so that a file that cannot be read is not taken for an empty one.
Result<FileOnDisk> read_user_file(const std::filesystem::path& path) {
  std::error_code error;
  // `symlink_status` does not follow links, so a dangling link counts as something that is there
  // and goes on to the read. A status that fails for another reason is not `not_found` and goes
  // the same way.
  if (std::filesystem::symlink_status(path, error).type() ==
      std::filesystem::file_type::not_found) {
    return FileOnDisk{};
  }
  auto bytes = config::read_file_bytes(path);
  if (!bytes) {
    return fail(std::move(bytes.error()));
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
  // Both lines are TOML comments, so this text parses as an empty document and the controls can
  // edit it at once.
  return fmt::format(
      "# {} — nothing here yet.\n# Every key is one `drevik --print-default-config` shows.\n",
      settings_file_label(file));
}

std::filesystem::path settings_root(const ReviewWindow& window) {
  // A source with an empty root is passed over like a missing one. The last fallback may be empty
  // too, which `settings_path` takes as having no repository.
  if (const auto* loaded = review::loaded_list(window.review);
      loaded != nullptr && !loaded->log.repo_root.empty()) {
    return loaded->log.repo_root;
  }
  if (window.session && !window.session->backend.root.empty()) {
    return window.session->backend.root;
  }
  return window.settings.repo_dir;
}

Tasks open_settings_file(ReviewWindow& window) {
  SettingsWindow& settings = window.settings_window;
  // Choosing the tab already loaded must not read again, as that would replace unsaved edits in
  // the editor.
  if (settings.loaded_file == settings.open_file) {
    return {};
  }
  settings.file_path = settings_path(window, settings.open_file);
  settings.status = {};
  settings.typed_number.reset();
  // Marked as loaded before the answer arrives, so even a failed read is not repeated until
  // another tab has been opened in between.
  settings.loaded_file = settings.open_file;
  settings.on_disk = {};
  settings.unreadable.reset();
  if (settings.file_path) {
    return {task::ReadConfig{.path = *settings.file_path, .purpose = ConfigPurpose::OpenSheet{}}};
  }
  // No read is asked for without a path, so no answer will come to replace the previous tab's
  // text; it is emptied here.
  settings.raw_text.set_text(std::string());
  settings.raw_text.caret = settings.raw_text.anchor = 0;
  return {};
}

Tasks save_settings_file(ReviewWindow& window) {
  SettingsWindow& settings = window.settings_window;
  if (!settings.file_path) {
    return {};
  }
  // The editor was left empty when the read failed, so saving now would replace the unreadable
  // file's content with nothing.
  if (settings.unreadable) {
    settings.status = SettingsStatus::failed(*settings.unreadable);
    return {};
  }
  return {task::ReadConfig{.path = *settings.file_path, .purpose = ConfigPurpose::SaveSheet{}}};
}

Tasks settings_file_read(ReviewWindow& window, const Message::ConfigRead& read) {
  SettingsWindow& settings = window.settings_window;
  // An answer for a tab that has been left meanwhile is dropped, or it would fill the editor with
  // another file's text.
  if (settings.file_path != read.path) {
    return {};
  }
  if (std::holds_alternative<ConfigPurpose::SaveSheet>(read.purpose)) {
    if (!read.read) {
      settings.status = SettingsStatus::failed(read.read.error().one_line());
      return {};
    }
    // Having no bytes is a state of its own, so a file created or deleted since the last read is
    // refused just as a changed one is.
    if (*read.read != settings.on_disk) {
      settings.status = SettingsStatus::failed(
          fmt::format("{} was changed by something else since it was read, so it was not "
                      "written over: open another tab and this one again to read it",
                      path_text(read.path)));
      return {};
    }
    const auto kind = settings.loaded_file == SettingsFile::Yours
                          ? config::ConfigFileKind::User
                          : config::ConfigFileKind::Repository;
    // The text is taken now, so edits made while the check was being read are saved too. `on_disk`
    // stays as it is until the write is reported good.
    return {task::SaveConfig{.path = read.path,
                             .text = settings.raw_text.text(),
                             .kind = kind,
                             .purpose = ConfigPurpose::SaveSheet{}}};
  }
  // Stays empty when the read fails. For a missing file `on_disk` keeps no bytes, so a first save
  // goes through as long as there is still no file.
  std::string text;
  if (!read.read) {
    settings.unreadable = read.read.error().one_line();
    settings.status = SettingsStatus::failed(*settings.unreadable);
  } else if (read.read->bytes) {
    text = *read.read->bytes;
    settings.on_disk = *read.read;
  } else {
    text = fresh_settings_text(settings.open_file);
  }
  settings.raw_text.set_text(text);
  settings.raw_text.caret = settings.raw_text.anchor = 0;
  return {};
}

Tasks settings_file_saved(ReviewWindow& window, const Message::ConfigSaved& saved) {
  SettingsWindow& settings = window.settings_window;
  if (saved.error) {
    settings.status = SettingsStatus::failed(*saved.error);
    return {};
  }
  // Without this the next save would take our own write for an outside change. The written text is
  // used because the editor may have moved on since.
  settings.on_disk.bytes = saved.text;
  settings.status = SettingsStatus::written(fmt::format("written to {}", path_text(saved.path)));
  // A good save loads the configuration again.
  return Tasks{task::LoadConfig{}};
}

Result<FileOnDisk> read_config_file(const std::filesystem::path& path,
                                    const ConfigPurpose& purpose) {
  if (std::holds_alternative<ConfigPurpose::PickLanguage>(purpose)) {
    return read_user_file(path);
  }
  return read_on_disk(path);
}

std::optional<std::string> save_edited_config(const std::shared_ptr<cache::Notebook>& notebook,
                                              const std::filesystem::path& path,
                                              std::string_view text, config::ConfigFileKind kind) {
  Result<void> saved;
  if (notebook) {
    // The guard lives to the end of this branch, so the whole save runs under the lock.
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

Tasks update_settings(ReviewWindow& window, const SettingsMessage& message) {
  switch (handle_settings_message(window.settings_window, message)) {
    case SettingsFollowUp::Nothing:
      break;
    case SettingsFollowUp::OpenFile:
      return open_settings_file(window);
    case SettingsFollowUp::SaveFile:
      return save_settings_file(window);
  }
  return {};
}

}  // namespace drevik::window
