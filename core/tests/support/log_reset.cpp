#include <gtest/gtest.h>

#include "log/log.hpp"

namespace drevik::test {
namespace {

// The log is one destination per process. Every test starts and ends without one, so that a test
// that opens a log of its own sees only its own lines, whichever tests ran before it in the same
// program.
class LogReset : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { log::reset_log(); }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override { log::reset_log(); }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LogReset);
  return true;
}();

}  // namespace
}  // namespace drevik::test
