#pragma once

// The window's update and the effects it carries out. Update changes the window state for one
// message and returns the tasks that follow as data; the runtime carries them out on the widgets
// after the view pass.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "review/state.hpp"
#include "window/input/key_binding.hpp"
#include "window/model/inbox.hpp"
#include "window/model/message.hpp"
#include "window/model/state.hpp"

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
}  // namespace task

/// One widget step of a task.
using TaskStep = std::variant<task::Scroll, task::Focus, task::Clipboard, task::Exit, task::Probe,
                              task::SpellTimer>;

/// The steps that follow a message, in order.
using Tasks = std::vector<TaskStep>;

/// What update reaches beyond the window state: how jobs start and where they answer.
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

/// Changes the window for one message and returns what follows.
[[nodiscard]] Tasks update(ReviewWindow& window, const Message& message, Services& services);

/// Carries out the review model's effects: store failures into the notices and the log, jobs
/// started, the outcome filled; the widget steps in order, then the hunk probe.
[[nodiscard]] Tasks run_effects(ReviewWindow& window, std::vector<review::Effect> effects,
                                Services& services);

/// The hunk probe for the file shown, when it is a ready diff with hunks.
[[nodiscard]] std::optional<task::Probe> measure_visible_hunks(const review::FileView& view);

/// One action of a text box: the generation raised, the caret kept, the spelling menu dropped on
/// an edit or made for the caret otherwise, the box's whole text handed to the review model, and
/// after an edit the spelling timer restarted.
[[nodiscard]] Tasks edit_text_box(ReviewWindow& window, TextBoxName box, const EditorAction& action,
                                  Services& services);

/// "drevik {version} · {folder} · {profile} · {revset}": the revset read once the commits are
/// listed, else the one asked for, else "…".
[[nodiscard]] std::string title(const ReviewWindow& window);

}  // namespace drevik::window
