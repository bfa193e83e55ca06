#pragma once

#include <benchmark/benchmark.h>

namespace drevik::bench {

/// Runs the registered benchmarks inside a Qt application of type `App` on the offscreen
/// platform, so that widgets and text layouts need no display.
template <class App>
int run_offscreen(int argc, char** argv) {
  int app_argc = 3;
  char name[] = "drevik-bench";
  char platform[] = "-platform";
  char offscreen[] = "offscreen";
  char* app_argv[] = {name, platform, offscreen, nullptr};
  App app(app_argc, app_argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace drevik::bench
