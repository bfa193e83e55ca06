#include "vcs/backend.hpp"

#include <algorithm>
#include <system_error>

#include "base/utf8.hpp"
#include "vcs/commands.hpp"

namespace drevik::vcs {

void CommandRunLog::record(CommandRun run) {
  const std::lock_guard lock(mutex_);
  auto& queue = runs_[run.name];
  queue.push_back(std::move(run));
  while (queue.size() > kept_per_name) {
    queue.pop_front();
  }
}

std::vector<CommandRun> CommandRunLog::copy() const {
  const std::lock_guard lock(mutex_);
  std::vector<const std::string*> names;
  for (const auto& [name, queue] : runs_) {
    names.push_back(&name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return order_commands(*a, *b); });
  std::vector<CommandRun> copies;
  for (const std::string* name : names) {
    const auto& queue = runs_.at(*name);
    copies.insert(copies.end(), queue.begin(), queue.end());
  }
  return copies;
}

bool order_profiles(const std::pair<std::string, const config::VcsProfile*>& a,
                    const std::pair<std::string, const config::VcsProfile*>& b) {
  if (a.second->rank != b.second->rank) {
    return a.second->rank < b.second->rank;
  }
  return a.first < b.first;
}

Result<ProfileSelection> select_vcs_profiles(const config::VcsProfiles& profiles,
                                             const std::optional<std::string>& vcs_choice) {
  if (vcs_choice) {
    const auto found = profiles.find(*vcs_choice);
    if (found == profiles.end()) {
      std::vector<std::string> names;
      for (const auto& [name, profile] : profiles) {
        names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      return fail("unknown vcs {}; configured: {}", *vcs_choice, fmt::join(names, ", "));
    }
    return ProfileSelection{{found->first, &found->second}};
  }
  ProfileSelection selection;
  for (const auto& [name, profile] : profiles) {
    selection.emplace_back(name, &profile);
  }
  std::sort(selection.begin(), selection.end(), order_profiles);
  return selection;
}

namespace {

// Following symbolic links; a path that cannot be examined counts as absent.
bool marker_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !error;
}

}  // namespace

std::optional<FoundRepository> find_repository(const ProfileSelection& selection,
                                               const std::filesystem::path& start) {
  std::filesystem::path directory = start;
  if (directory.is_relative()) {
    // A relative start would end its walk at the current directory, never above it.
    std::error_code error;
    auto absolute = std::filesystem::absolute(directory, error);
    if (!error) {
      directory = absolute.lexically_normal();
      if (directory.has_relative_path() && !directory.has_filename()) {
        directory = directory.parent_path();  // no trailing separator
      }
    }
  }
  for (;;) {
    for (const auto& [name, profile] : selection) {
      if (marker_exists(directory / profile->marker)) {
        return FoundRepository{name, *profile, directory};
      }
    }
    if (directory.empty()) {
      return std::nullopt;
    }
    std::filesystem::path parent = directory.parent_path();
    if (parent == directory) {
      return std::nullopt;  // the root of the file system
    }
    directory = std::move(parent);
  }
}

std::optional<std::filesystem::path> find_repository_root(const config::VcsProfiles& profiles,
                                                          const std::filesystem::path& start,
                                                          const std::optional<std::string>& vcs_choice) {
  auto selection = select_vcs_profiles(profiles, vcs_choice);
  if (!selection) {
    return std::nullopt;
  }
  auto found = find_repository(*selection, start);
  if (!found) {
    return std::nullopt;
  }
  return std::move(found->root);
}

Result<VcsBackend> open_vcs_backend(const config::VcsProfiles& profiles, const std::filesystem::path& start,
                                    const std::optional<std::string>& vcs_choice) {
  auto selection = select_vcs_profiles(profiles, vcs_choice);
  if (!selection) {
    return fail(std::move(selection.error()));
  }
  auto found = find_repository(*selection, start);
  if (!found) {
    std::vector<std::string_view> names;
    for (const auto& [name, profile] : *selection) {
      names.push_back(name);
    }
    return fail("no {} repository found at or above {}", fmt::join(names, "/"), path_text(start));
  }
  VcsBackend backend;
  backend.name = found->name;
  auto log = compile_reader(found->profile.log, backend.name + ".log");
  if (!log) {
    return fail(std::move(log.error()));
  }
  auto files = compile_reader(found->profile.files, backend.name + ".files");
  if (!files) {
    return fail(std::move(files.error()));
  }
  auto files_between = compile_reader(found->profile.files_between, backend.name + ".files_between");
  if (!files_between) {
    return fail(std::move(files_between.error()));
  }
  backend.profile = std::move(found->profile);
  backend.root = std::move(found->root);
  backend.log_reader = std::move(*log);
  backend.files_reader = std::move(*files);
  backend.files_between_reader = std::move(*files_between);
  return backend;
}

Result<std::vector<regex::Regex>> compile_patterns(const config::CommandSpec& command, std::string_view label) {
  std::vector<regex::Regex> compiled;
  compiled.reserve(command.patterns.size());
  for (const auto& pattern : command.patterns) {
    auto regex = regex::Regex::compile(pattern);
    if (!regex) {
      return fail(std::move(regex.error()).context(fmt::format("{}: could not compile pattern {}", label, pattern)));
    }
    compiled.push_back(std::move(*regex));
  }
  return compiled;
}

Result<CommandReader> compile_reader(const config::CommandSpec& command, std::string_view label) {
  auto patterns = compile_patterns(command, label);
  if (!patterns) {
    return fail(std::move(patterns.error()));
  }
  return CommandReader{command, std::move(*patterns)};
}

}  // namespace drevik::vcs
