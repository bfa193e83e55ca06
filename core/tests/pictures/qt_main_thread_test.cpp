// The program makes its first thread the toolkit's main thread before any other thread starts
// (see app/src/main.cpp); the test programs that reach the toolkit do the same, before the first
// test. Otherwise the first background thread to touch a toolkit object takes that place, and
// once it ends, the toolkit's record of the main thread is left to no one.

#include <QThread>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const QThread* const toolkit_main_thread = QThread::currentThread();

TEST(ToolkitMainThread, IsTheThreadTheTestsRunOn) {
  EXPECT_EQ(QThread::currentThread(), toolkit_main_thread);
}

}  // namespace
