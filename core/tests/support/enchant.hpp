#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace drevik::test {

/// The folder whose lib/libenchant-2.so.2 is the stand-in of that kind: "scripted", "no_suggest"
/// or "no_broker". Pointing XDG_DATA_DIRS at its "share" reaches the library.
[[nodiscard]] std::filesystem::path fake_enchant_root(std::string_view kind);

/// The stand-in library file of that kind.
[[nodiscard]] std::filesystem::path fake_enchant(std::string_view kind);

/// While it lives, the stand-ins append one line per call to a file of its own.
class FakeEnchantLog {
 public:
  FakeEnchantLog();
  ~FakeEnchantLog();
  FakeEnchantLog(const FakeEnchantLog&) = delete;
  FakeEnchantLog& operator=(const FakeEnchantLog&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// The lines written since the last call.
  [[nodiscard]] std::string take();

 private:
  TempDir dir_;
  std::filesystem::path path_;
};

/// A folder under `dir` holding files that are not libraries under the four enchant names: put
/// first on LD_LIBRARY_PATH, it hides the machine's enchant from a child program.
[[nodiscard]] std::filesystem::path enchant_shadow(const TempDir& dir);

/// Empty when the real enchant offers en_US, else the failure text naming the install script.
[[nodiscard]] std::string real_en_us_missing();

}  // namespace drevik::test
