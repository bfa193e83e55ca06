#pragma once

#include <string>

namespace drevik::test {

/// The checkout the tests were built from.
[[nodiscard]] std::string source_dir();
/// The test fixtures: stand-in programs, sample files, recorded diffs.
[[nodiscard]] std::string fixtures_dir();
/// The build folder, where the programs under test are.
[[nodiscard]] std::string binary_dir();

}  // namespace drevik::test
