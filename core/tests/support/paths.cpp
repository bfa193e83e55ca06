#include "support/paths.hpp"

// The three folders come in as definitions on this one file only, so that no other test object's
// compile line holds an absolute path and a clone in another folder shares the compiler cache.
namespace drevik::test {

std::string source_dir() { return DREVIK_SOURCE_DIR; }
std::string fixtures_dir() { return DREVIK_FIXTURES; }
std::string binary_dir() { return DREVIK_BINARY_DIR; }

}  // namespace drevik::test
