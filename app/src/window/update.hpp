#pragma once

// The window's update and the tasks it returns. Update changes the window state for one message
// and returns what follows as data: the steps that reach outside the window state (log lines, job
// starts, configuration reads and saves), which the runtime carries out at once and in order, and
// the widget steps, which it carries out after the view pass.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/saving.hpp"
#include "model/file_diff.hpp"
#include "review/state.hpp"
#include "window/inbox.hpp"
#include "window/key_binding.hpp"
#include "window/message.hpp"
#include "window/state.hpp"

namespace drevik::window {

namespace task {
/// Scroll the scrollable so that the target shows: a reveal with `factor` heights of margin, or
/// a jump that puts it `factor` heights below the top.
struct Scroll {
  std::string scrollable;
  std::string target;
  float factor = 1.0F;
  bool jump = false;
  friend bool operator==(const Scroll&, const Scroll&) = default;
};
/// Give the keyboard to the widget; select all its text when asked.
struct Focus {
  std::string id;
  bool select_all = false;
  friend bool operator==(const Focus&, const Focus&) = default;
};
/// Put the text on the standard clipboard.
struct Clipboard {
  std::string text;
  friend bool operator==(const Clipboard&, const Clipboard&) = default;
};
/// End the event loop and close the window.
struct Exit {
  friend bool operator==(const Exit&, const Exit&) = default;
};
/// Restart the spelling timer: `Message::SpellTimer` with the generation and box follows after
/// the debounce time unless another restart comes first.
struct SpellTimer {
  std::uint64_t generation = 0;
  TextBoxName box = TextBoxName::DraftBox;
  friend bool operator==(const SpellTimer&, const SpellTimer&) = default;
};
/// Measure the diff's hunk headers; the answer is `Message::StickyHunk`.
struct Probe {
  std::size_t hunks = 0;
  friend bool operator==(const Probe&, const Probe&) = default;
};
/// Write the line to the run log.
struct Log {
  std::string line;
  friend bool operator==(const Log&, const Log&) = default;
};
/// Start the query's background job; its answer is `Message::QueryDone`.
struct StartJob {
  review::Query query;
  friend bool operator==(const StartJob&, const StartJob&) = default;
};
/// Decode the pictures of the diff on a thread; the answer is `Message::PicturesReady`.
struct DecodePictures {
  std::shared_ptr<const model::FileDiff> file;
  friend bool operator==(const DecodePictures&, const DecodePictures&) = default;
};
/// Ask the desktop for its colour mode; the answer is `Message::SetTheme`.
struct ReadAppearance {
  friend bool operator==(const ReadAppearance&, const ReadAppearance&) = default;
};
/// Queue the message for a later drain.
struct Post {
  Message message;
  friend bool operator==(const Post&, const Post&) = default;
};
/// Read a configuration file; the answer, `Message::ConfigRead`, goes through update at once.
struct ReadConfig {
  std::filesystem::path path;
  ConfigPurpose purpose;
  friend bool operator==(const ReadConfig&, const ReadConfig&) = default;
};
/// Write a configuration file under the notebook's lock; the answer, `Message::ConfigSaved`,
/// goes through update at once.
struct SaveConfig {
  std::filesystem::path path;
  std::string text;
  config::ConfigFileKind kind = config::ConfigFileKind::User;
  ConfigPurpose purpose;
  friend bool operator==(const SaveConfig&, const SaveConfig&) = default;
};
/// Load the configuration stack again under the notebook's lock; the answer,
/// `Message::ConfigLoaded`, goes through update at once.
struct LoadConfig {
  friend bool operator==(const LoadConfig&, const LoadConfig&) = default;
};
}  // namespace task

/// One step of a task: a widget step, or one that reaches outside the window state.
using TaskStep = std::variant<task::Scroll, task::Focus, task::Clipboard, task::Exit, task::Probe,
                              task::SpellTimer, task::Log, task::StartJob, task::DecodePictures,
                              task::ReadAppearance, task::Post, task::ReadConfig, task::SaveConfig,
                              task::LoadConfig>;

/// The steps that follow a message, in order.
using Tasks = std::vector<TaskStep>;

/// What the runtime reaches beyond the window state: how jobs start and where they answer.
struct Services {
  Spawner spawner = detached_thread_spawner();
  std::shared_ptr<Inbox<Message>> inbox;
};

/// The scrollable and the cursor row's id of each panel, and the reveal factor.
struct ScrollTarget {
  std::string_view scrollable;
  std::string_view target;
  float factor = 1.0F;
};
[[nodiscard]] ScrollTarget scroll_target(review::Panel panel);

/// Changes the window for one message and returns what follows; performs nothing itself.
[[nodiscard]] Tasks update(ReviewWindow& window, const Message& message);

/// The review model's effects as tasks: store failures into the notices and the log, jobs to
/// start, the outcome filled; the steps in order, then the hunk probe.
[[nodiscard]] Tasks run_effects(ReviewWindow& window, std::vector<review::Effect> effects);

/// The hunk probe for the file shown, when it is a ready diff with hunks.
[[nodiscard]] std::optional<task::Probe> measure_visible_hunks(const review::FileView& view);

/// One action of a text box: the generation raised, the caret kept, the spelling menu dropped on
/// an edit or made for the caret otherwise, the box's whole text handed to the review model, and
/// after an edit the spelling timer restarted.
[[nodiscard]] Tasks edit_text_box(ReviewWindow& window, TextBoxName box,
                                  const EditorAction& action);

/// "drevik {version} · {folder} · {profile} · {revset}": the revset read once the commits are
/// listed, else the one asked for, else "…".
[[nodiscard]] std::string title(const ReviewWindow& window);

}  // namespace drevik::window
