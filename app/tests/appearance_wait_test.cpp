// The wait for the desktop's appearance, in the process itself: nothing else is in the time.
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "entry/start_up.hpp"

namespace drevik::entry {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using window::AppearanceAnswer;
using window::ToolkitTheme;

TEST(WaitForAppearance, ThreeHundredMillisecondsFromTheCall) {
  struct Case {
    const char* what;
    std::optional<std::chrono::milliseconds> answer_after;  // none: the desktop never answers
    AppearanceAnswer answer;
    bool reader_goes_away;
    std::optional<ToolkitTheme> theme;
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds below;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, std::nullopt, false, std::nullopt, 300ms, 550ms},
      {"light at 100 ms", 100ms, ToolkitTheme::Light, false, ToolkitTheme::Light, 100ms, 290ms},
      {"dark at 100 ms", 100ms, ToolkitTheme::Dark, false, ToolkitTheme::Dark, 100ms, 290ms},
      {"light at 500 ms", 500ms, ToolkitTheme::Light, false, std::nullopt, 300ms, 490ms},
      {"cannot tell at once", 0ms, std::nullopt, false, std::nullopt, 0ms, 200ms},
      {"the reader went away", std::nullopt, std::nullopt, true, std::nullopt, 0ms, 200ms},
  };
  for (const auto& c : cases) {
    // The upper bound is a bound on the scheduler too: a case gets three tries to meet it;
    // the answer and the lower bound hold on every try.
    bool in_time = false;
    for (int attempt = 0; attempt < 3 && !in_time; ++attempt) {
      std::promise<AppearanceAnswer> promise;
      std::future<AppearanceAnswer> future = promise.get_future();
      const auto before = Clock::now();  // before the desktop's clock starts
      std::thread desktop;
      if (c.reader_goes_away) {
        const auto gone = std::move(promise);  // broken: the future is ready with no value
      } else if (c.answer_after) {
        desktop = std::thread([&promise, &c] {
          std::this_thread::sleep_for(*c.answer_after);
          promise.set_value(c.answer);
        });
      }
      const auto theme = wait_for_appearance(std::move(future));
      const auto took = Clock::now() - before;
      if (desktop.joinable()) {
        desktop.join();  // a late answer lands in a promise nobody listens to any more
      }
      EXPECT_EQ(theme, c.theme) << c.what;
      EXPECT_GE(took, c.at_least) << c.what;
      in_time = took < c.below;
    }
    EXPECT_TRUE(in_time) << c.what << ": not within " << c.below.count() << " ms in three tries";
  }
}

}  // namespace
}  // namespace drevik::entry
