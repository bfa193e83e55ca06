#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace drevik::test {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Writes `contents` to `relative` below the folder, creating folders on the way.
  std::filesystem::path write(const std::filesystem::path& relative,
                              std::string_view contents) const;

 private:
  std::filesystem::path path_;
};

/// The whole contents of a file, or an empty text when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace drevik::test
