#pragma once

// The window tests' one QApplication on the offscreen platform.

#include <QApplication>

namespace drevik::test {

/// The one QApplication of the test program, made on first use on the offscreen platform and
/// never destroyed (widgets of static lifetime may outlive any order of teardown).
inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace drevik::test
