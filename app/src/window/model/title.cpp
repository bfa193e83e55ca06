/*
 * Turns a repository path into a short folder name, composes the title and escapes it for Qt.
 */
#include "window/model/title.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace drevik::window {

std::string folder_name(const std::string& path) {
  // Trailing separators and "." steps name no folder of their own.
  std::filesystem::path p(path);
  // Takes "/srv/app/./" to "/srv/app/." and then to "/srv/app"; a bare "/" has no relative part,
  // which ends the loop.
  while (p.has_relative_path() && (p.filename().empty() || p.filename() == ".")) {
    p = p.parent_path();
  }
  const auto name = p.filename();
  if (name.empty() || name == "." || name == "..") {
    return lossy_utf8(path);
  }
  return lossy_utf8(name.native());
}

std::string window_title(std::string_view folder, std::string_view profile,
                         std::string_view revset) {
  return fmt::format("drevik {} · {} · {} · {}", DREVIK_VERSION, folder, profile, revset);
}

std::string escape_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title.substr(i, 3) == "[*]") {
      out += "[*][*]";
      // Two here and one from the loop step over the whole mark, so its tail is not copied again.
      i += 2;
    } else {
      out += title[i];
    }
  }
  return out;
}

}  // namespace drevik::window
