/*
 * Gives spelling tests a fake enchant library from the build folder, decoy files that hide the
 * installed one, or a check that the real one works. FakeEnchantLog passes its file's path through
 * a process-wide environment variable, so two of them cannot be in use at once.
 */
#include "support/enchant.hpp"

#include <cstdlib>

#include "spelling/enchant.hpp"
#include "support/paths.hpp"

namespace drevik::test {

std::filesystem::path fake_enchant_root(std::string_view kind) {
  return std::filesystem::path(binary_dir()) / "fake-enchant" / kind;
}

std::filesystem::path fake_enchant(std::string_view kind) {
  return fake_enchant_root(kind) / "lib" / "libenchant-2.so.2";
}

FakeEnchantLog::FakeEnchantLog() : path_(dir_.path() / "calls") {
  ::setenv("DREVIK_FAKE_ENCHANT_LOG", path_.c_str(), 1);
}

FakeEnchantLog::~FakeEnchantLog() { ::unsetenv("DREVIK_FAKE_ENCHANT_LOG"); }

// Removing the file after the read makes the next call return newer lines only. A file not yet
// written reads as empty text.
std::string FakeEnchantLog::take() {
  std::string lines = read_file(path_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  return lines;
}

std::filesystem::path enchant_shadow(const TempDir& dir) {
  for (const auto name : spelling::enchant_file_names)
    (void)dir.write(std::filesystem::path("enchant-shadow") / name, "not a library\n");
  return dir.path() / "enchant-shadow";
}

std::string real_en_us_missing() {
  auto session = spelling::load_enchant({"en_US"});
  // A loaded session is not enough: the one language asked for must have given its dictionary too.
  if (session && session->dictionaries().size() == 1) return {};
  return "the real enchant with an en_US dictionary is needed: run scripts/install-deps.sh "
         "(libenchant-2-2, hunspell-en-us)";
}

}  // namespace drevik::test
