#pragma once

// The window's runtime on the GUI thread: it owns the window state, the message queue and the
// widget registry. Widgets and listeners only post messages; a post schedules one drain, which
// first takes in the jobs' answers posted since, runs update on every queued message and carries
// out at once the tasks that reach outside the window state, and then, once, the view pass, the
// title, scale and theme, the listeners, the layout and the tasks' widget steps, the hunk probe
// last.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "window/input/spelling/debounce.hpp"
#include "window/model/message.hpp"
#include "window/model/registry.hpp"
#include "window/model/state.hpp"
#include "window/runtime/place_log.hpp"
#include "window/runtime/update.hpp"

namespace drevik::window {

class AppearanceWatch;

/// The window's content on retained widgets, as the runtime drives it.
class WindowView {
 public:
  virtual ~WindowView() = default;
  /// The widget that fills the window.
  [[nodiscard]] virtual QWidget* widget() = 0;
  /// Brings the widgets in line with the state, changing only what differs, and registers the
  /// ids the tasks look for.
  virtual void apply(const ReviewWindow& window, WidgetRegistry& registry) = 0;
};

/// Makes the view; its controls post through `post`.
using ViewFactory =
    std::function<std::unique_ptr<WindowView>(const Post& post, const ReviewWindow& window)>;

/// Carries out, in order, the tasks that reach outside the window state: log lines written, jobs
/// and decodes started, the desktop asked, messages queued, configuration files read and saved
/// and the configuration loaded; the answer of a read, a save or a load goes through update at
/// once and its tasks are carried out in its place. Returns the widget steps, in order.
[[nodiscard]] Tasks carry_out(ReviewWindow& window, Tasks tasks, Services& services);

/// One message as a drain takes it: update, then `carry_out`. Returns the widget steps.
[[nodiscard]] Tasks handle_message(ReviewWindow& window, const Message& message,
                                   Services& services);
/// The same, taking a job's answer out of the message.
[[nodiscard]] Tasks handle_message(ReviewWindow& window, Message&& message, Services& services);

/// The hunk whose header has scrolled off above the top of the registered "diff", or none: from
/// the registered hunk headers ("hunk {}") and folds ("fold").
[[nodiscard]] std::optional<std::size_t> probe_hunks(const WidgetRegistry& registry,
                                                     const task::Probe& step);

class KeyListener;
class CloseListener;

class Runtime : public QObject {
  Q_OBJECT

 public:
  /// Takes the window state over and makes the top-level window (not shown yet).
  Runtime(ReviewWindow window, const ViewFactory& view, Services services = {});
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// Carries out the boot's first effects and shows the window.
  void start(std::vector<review::Effect> effects);

  /// Queues a copy of the message; the first post since the last drain schedules one.
  void post(Message message);

  [[nodiscard]] const ReviewWindow& state() const { return window_; }
  [[nodiscard]] QWidget& top() { return *top_; }
  [[nodiscard]] const WidgetRegistry& registry() const { return registry_; }
  /// How the runtime's own posts reach it; for widgets and listeners.
  [[nodiscard]] Post poster();
  /// Runs the queue now (tests; otherwise a queued call does it).
  void drain();
  /// Once the event loop has ended: waits for every store write asked for to land and takes
  /// their answers in, so that the state says what the store keeps.
  void settle_store();
  /// Whether an exit task has ended the review (a submit, a review that cannot go on). It can
  /// come in the first drain, before the event loop runs; the loop must not be started then.
  [[nodiscard]] bool ended() const { return ended_; }

 protected:
  /// Takes the note that a key's pass was painted.
  bool event(QEvent* event) override;

 private:
  /// One view pass over the state; a text box it hid with the keyboard hands that back.
  void apply_view();
  /// Gives the keyboard to the draft box the last view pass moved, scrolled into view.
  void follow_draft();
  /// The widget of the panel that has the review's keyboard: the window when it shows none.
  [[nodiscard]] QWidget* keyboard_home() const;
  /// Unless a text box or another window has it, gives Qt's focus to the panel that has the
  /// keyboard, and tells a screen reader of the row its cursor stands on when that changed.
  void follow_keyboard();
  void run_tasks(Tasks tasks);
  void run_step(const TaskStep& step);
  void scroll(const task::Scroll& step);
  std::optional<std::size_t> probe(const task::Probe& step);
  void sync_window();
  void sync_listeners();
  void install_key_listener();

  ReviewWindow window_;
  Services services_;
  std::unique_ptr<QWidget> top_;
  std::unique_ptr<WindowView> view_;
  WidgetRegistry registry_;
  /// Logs where the registered parts lie, when the log's debug lines are on.
  std::unique_ptr<PlaceLog> places_;
  std::deque<Message> queue_;
  /// The boot's tasks, carried out by the first drain.
  Tasks pending_;
  bool drain_scheduled_ = false;
  /// The held divider has taken the first move of its drag.
  bool drag_moving_ = false;
  bool draining_ = false;
  /// When the oldest key press not answered yet reached the window, for the debug line that
  /// says how long the window took to answer it.
  std::optional<std::chrono::steady_clock::time_point> key_arrived_;
  /// When the desktop's look was first said to have changed since the window last answered it,
  /// for the debug line that says how long the window took to turn to it.
  std::optional<std::chrono::steady_clock::time_point> theme_asked_;
  /// `settle_store` is taking the answers in: posts schedule no drain.
  bool settling_ = false;
  bool ended_ = false;
  std::optional<std::string> shown_title_;
  std::optional<float> shown_scale_;
  std::optional<ToolkitTheme> shown_theme_;
  /// The one spelling timer of both boxes; it posts `Message::SpellTimer`.
  std::unique_ptr<SpellDebounce> spell_timer_;
  std::unique_ptr<KeyListener> key_listener_;
  std::unique_ptr<CloseListener> close_listener_;
  /// The view pass moved the draft box that had the keyboard: the keyboard follows it.
  bool follow_draft_ = false;
  /// Where a screen reader was last told the keyboard is: the widget, its current item and name.
  struct Told {
    QPointer<QWidget> widget;
    std::optional<std::size_t> item;
    QString name;
    friend bool operator==(const Told&, const Told&) = default;
  };
  std::optional<Told> told_;
  std::unique_ptr<QObject> drag_listener_;
  /// Hears the desktop's theme changes while the appearance follows the desktop.
  std::unique_ptr<AppearanceWatch> appearance_watch_;
  /// Lets posts from destroyed-later widgets find out the runtime is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace drevik::window
