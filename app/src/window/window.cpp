/*
 * Builds the window's first state from the start record and the session, runs it under Qt's event
 * loop and turns what the shared outcome cell holds at the end into the result. `run_window`
 * supplies the panels view and hands over to `run_window_with`, which boots the state, moves it
 * into the runtime and starts the first effects. The state and the caller hold the same cell, so
 * the outcome can still be read once the runtime is gone.
 */
#include "window/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include <QApplication>
#include <QCoreApplication>

#include "base/io.hpp"
#include "log/log.hpp"
#include "process/process.hpp"
#include "review/kept_drafts.hpp"
#include "window/input/key_binding.hpp"
#include "window/platform/appearance.hpp"
#include "window/platform/shell.hpp"
#include "window/runtime/settings_reload.hpp"
#include "window/view_model/panels_view.hpp"

namespace drevik::window {

WindowBoot boot_window(std::shared_ptr<session::DiffSession> session, const WindowStart& start,
                       std::shared_ptr<OutcomeCell> outcome) {
  // Stays null without a review notebook, and the review state is then made with no progress
  // store.
  std::shared_ptr<model::ProgressStore> store;
  if (start.review_notebook) {
    store = std::make_shared<cache::NotebookStore>(start.review_notebook);
  }
  review::ReviewStart review =
      review::new_review_state(start.key_map, start.settings.view, start.revset, std::move(store));
  WindowBoot boot{.window = {}, .effects = std::move(review.effects)};
  ReviewWindow& window = boot.window;
  window.review = std::move(review.state);
  window.theme = start.theme;
  window.settings = start.settings;
  // Only the window's copy is brought into range; the start record is const and keeps the values
  // it came with.
  window.settings.ui_scale = clamp_ui_scale(window.settings.ui_scale);
  window.settings.font_size = clamp_font_size(window.settings.font_size);
  if (session && session->highlighter) {
    window.language_names = session->highlighter->syntax_names();
    window.colours = session->highlighter->diff_colours();
  }
  // Copied after the highlighter has been asked, so both lists agree; without a session or a
  // highlighter both stay as they were. The session is moved away just below, so whatever reads it
  // has to come before that.
  window.settings_window.language_names = window.language_names;
  window.settings_window.installed_dictionaries = start.dictionaries;
  window.session = std::move(session);
  window.speller = start.speller;
  window.outcome = std::move(outcome);
  return boot;
}

Result<std::optional<Submission>> run_window_with(std::shared_ptr<session::DiffSession> session,
                                                  const WindowStart& start,
                                                  const ViewFactory& view) {
  // A caller that already has a `QApplication` keeps it, and then the check for a window nobody
  // can see is skipped too.
  if (QApplication::instance() == nullptr) {
    auto app = Application::open(DisplayEnvironment::of_process());
    if (!app) {
      return std::unexpected(app.error());
    }
    // Kept to the end of the process: jobs still running may use Qt's core.
    (void)app->release();
    if (const auto reason = unseen_window_reason()) {
      warn(fmt::format("the review window cannot be seen: {}; the review ends only with a signal",
                       *reason));
    }
  }
  auto outcome = std::make_shared<OutcomeCell>();
  {
    // A signal to end the run closes the window, and the review ends as a close ends it.
    const SignalWatch watch([](int signal) {
      // `sigabbrev_np` gives null for a number without a name: SIGTERM is logged as "SIG" and
      // "TERM" joined, an unnamed one by its number.
      log::log_line("{} received: the window closes",
                    sigabbrev_np(signal) != nullptr ? fmt::format("SIG{}", sigabbrev_np(signal))
                                                    : fmt::format("signal {}", signal));
      QApplication::closeAllWindows();
      end_event_loop();
    });
    WindowBoot boot = boot_window(std::move(session), start, outcome);
    Runtime runtime(std::move(boot.window), view);
    runtime.start(std::move(boot.effects));
    // A review can end in the first drain already (a revset that fails at once).
    if (!runtime.ended()) {
      // Qt ignores a quit asked for before `exec()`, so entering the loop after an early end could
      // wait for good.
      QApplication::exec();
    }
    runtime.settle_store();
    // Declared after the runtime, so the lock is released before the runtime is destroyed.
    const std::lock_guard lock(outcome->mutex);
    if (!outcome->outcome.submitted && !outcome->outcome.ended) {
      if (const auto kept = review::kept_texts_line(runtime.state().review)) {
        log::write_log_line(*kept);
      }
    }
  }
  log::write_log_line("the window has closed");
  const std::lock_guard lock(outcome->mutex);
  // The reason for an ended review wins over a submission, should the cell hold both.
  if (outcome->outcome.ended) {
    return std::unexpected(Error(*outcome->outcome.ended));
  }
  // An empty value here is no failure: the window was closed without a submission.
  return std::move(outcome->outcome.submitted);
}

Result<std::optional<Submission>> run_window(std::shared_ptr<session::DiffSession> session,
                                             const WindowStart& start) {
  return run_window_with(
      std::move(session), start, [](const Post& post, const ReviewWindow& window) {
        return view_model::make_panels_view(
            post, window, [](const keymap::KeyMap& keymap, const QKeyEvent& event) {
              return editor_key_answer(keymap, BoxRole::Summary, event);
            });
      });
}

void keep_session_bus_from_starting() {
  if (!session_bus_address()) {
    process::set_own_variable("DBUS_SESSION_BUS_ADDRESS", std::string(no_bus_address));
  }
}

std::future<AppearanceAnswer> read_desktop_appearance() { return spawn_appearance_reader(); }

ConfigSummary summarise_config(const config::LoadedConfig& loaded) {
  return config_summary_of(loaded);
}

}  // namespace drevik::window
