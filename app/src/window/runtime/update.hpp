#pragma once

// The window's update and the tasks it returns. Update changes the window state for one message
// and returns what follows as data: the steps that reach outside the window state (log lines, job
// starts, configuration reads and saves), which the runtime carries out at once and in order, and
// the widget steps, which it carries out after the view pass.

#include <atomic>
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
#include "window/input/key_binding.hpp"
#include "window/model/inbox.hpp"
#include "window/model/message.hpp"
#include "window/model/state.hpp"
#include "window/model/tasks.hpp"
#include "window/runtime/store_writer.hpp"

namespace drevik::window {

/// What the runtime reaches beyond the window state: how jobs start (on the executor's threads)
/// and where they answer, and who carries out the store writes. Without a writer they are carried
/// out at once, on this thread, by `carrier`.
struct Services {
  Spawner spawner = executor_spawner();
  std::shared_ptr<Inbox<Message>> inbox;
  std::shared_ptr<StoreWriter> store_writer;
  std::shared_ptr<progress::StoreCarrier> carrier;
  /// The file generation the window waits for, read by the renderings under way.
  std::shared_ptr<std::atomic<std::uint64_t>> file_waited =
      std::make_shared<std::atomic<std::uint64_t>>(0);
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
/// The same, taking a job's answer out of the message instead of copying it.
[[nodiscard]] Tasks update(ReviewWindow& window, Message&& message);

/// A notice on the "vcs" sheet, logged the first time, for each colour of the configuration that
/// is not used because it does not stand out from the page; the notice of a colour that reads
/// again is taken away.
[[nodiscard]] Tasks notice_unreadable_colours(ReviewWindow& window);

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
