#pragma once

// The test program's one application object on the offscreen platform.

#include <QApplication>

namespace drevik::test {

/// The one application object of the test program, made on first use (tests run offscreen).
inline QApplication& offscreen_app() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return *app;
  }
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

}  // namespace drevik::test
