#include "window/runtime/runtime.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <iterator>
#include <string_view>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include "base/overloaded.hpp"
#include "log/log.hpp"
#include "review/keypress.hpp"
#include "window/diff/diff_access.hpp"
#include "window/diff/diff_canvas.hpp"
#include "window/input/key_input.hpp"
#include "window/input/spelling/menu.hpp"
#include "window/input/text_box.hpp"
#include "window/kit/access.hpp"
#include "window/model/title.hpp"
#include "window/pictures/picture_decoding.hpp"
#include "window/platform/appearance.hpp"
#include "window/platform/shell.hpp"
#include "window/runtime/jobs.hpp"
#include "window/runtime/scroll.hpp"
#include "window/runtime/settings_reload.hpp"
#include "window/settings/settings_file.hpp"

namespace drevik::window {
namespace {

// The window's text input that has the keyboard, if one has: a box that is hidden (the draft
// box of a remark just filed, the find box of a closed bar) has it no longer.
QWidget* focused_text_input() {
  QWidget* focus = QApplication::focusWidget();
  const bool text = focus != nullptr && (qobject_cast<QTextEdit*>(focus) != nullptr ||
                                         qobject_cast<QLineEdit*>(focus) != nullptr);
  return text && focus->isVisible() ? focus : nullptr;
}

// Whether the press may give a text box the keyboard or take it from one, or opens a layer that
// decides what the next press does: the keys after it wait until it has been handled, so that
// each goes where the keys before it have put the keyboard.
bool settles_keyboard(const review::ReviewState& review, const keymap::KeyPress& press,
                      std::optional<review::TextBox> box) {
  std::optional<keymap::Leader> pending = review.pending_leader;
  const auto actions = review::leader_step(pending, review.keymap, press, box);
  if (box) {
    return !actions.empty();
  }
  using keymap::Action;
  return pending.has_value() || std::ranges::any_of(actions, [](Action action) {
           return action == Action::comment || action == Action::comment_file ||
                  action == Action::comment_commit || action == Action::comment_edit ||
                  action == Action::search;
         });
}

}  // namespace

// Sees every key event of the top-level window once, before the focused widget: posts it, and
// swallows it unless a text input is to type it. After a press that settles where the keyboard
// goes, the events that follow are held until that press has been handled, then delivered again
// in order.
// When the key being posted reached the display server's queue, as far as the log can tell.
std::optional<std::chrono::steady_clock::time_point> key_sent_at;

class KeyListener : public QObject {
 public:
  KeyListener(Post post, const WidgetRegistry& registry, const ReviewWindow& window)
      : post_(std::move(post)), registry_(registry), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
      return QObject::eventFilter(watched, event);
    }
    // Once the review is ending, nothing typed acts: not in the panels, not in a text box.
    if (window_.ending) {
      return true;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (holding_ && !replaying_) {
      held_.push_back(std::make_unique<QKeyEvent>(
          key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
          key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count()));
      return true;
    }
    const bool pressed = event->type() == QEvent::KeyPress;
    KeyboardEvent keyboard{
        .kind = pressed ? KeyboardEvent::Kind::Pressed : KeyboardEvent::Kind::Released,
        .shift = key->modifiers().testFlag(Qt::ShiftModifier),
        .chord = std::nullopt};
    if (key->key() == Qt::Key_Shift) {
      keyboard.shift = pressed;
    }
    if (pressed) {
      keyboard.chord = key_to_chord(*key);
    }
    QWidget* input = focused_text_input();
    const auto box = box_of(input);
    if (keyboard.chord && log::debug_enabled()) {
      // The key's wait counts: it may have queued behind a busy window for a long while.
      const auto now = std::chrono::steady_clock::now();
      key_sent_at =
          now - since_server_time(key->timestamp()).value_or(std::chrono::milliseconds(0));
    }
    post_(Message::Keyboard{.event = keyboard, .captured = input != nullptr, .box = box});
    if (keyboard.chord &&
        settles_keyboard(window_.review, *keyboard.chord,
                         input != nullptr ? std::optional(box.value_or(review::TextBox::Summary))
                                          : std::nullopt)) {
      holding_ = true;
    }
    return input == nullptr;
  }

  /// The press that held the keys was handled: they go on to `window` in order, each seen here
  /// again, until one holds the rest once more.
  void release(QWindow& window) {
    holding_ = false;
    while (!holding_ && !held_.empty()) {
      const std::unique_ptr<QKeyEvent> event = std::move(held_.front());
      held_.pop_front();
      replaying_ = true;
      QCoreApplication::sendEvent(&window, event.get());
      replaying_ = false;
    }
  }

 private:
  // Which of the review's boxes the widget is, by the ids the view gave them.
  std::optional<review::TextBox> box_of(const QWidget* input) const {
    if (input == nullptr) {
      return std::nullopt;
    }
    const std::pair<std::string_view, review::TextBox> boxes[] = {
        {"draft", review::TextBox::RemarkDraft},
        {"summary", review::TextBox::Summary},
        {"search", review::TextBox::Search}};
    for (const auto& [id, box] : boxes) {
      for (const auto* entry : registry_.find_all(id)) {
        if (entry->widget.data() == input) {
          return box;
        }
      }
    }
    return std::nullopt;
  }

  Post post_;
  const WidgetRegistry& registry_;
  const ReviewWindow& window_;
  bool holding_ = false;
  bool replaying_ = false;
  std::deque<std::unique_ptr<QKeyEvent>> held_;
};

// Sees the window's close: held once while nothing written is kept, so that the person is told
// before the review goes; a second close goes on.
class CloseListener : public QObject {
 public:
  CloseListener(Post post, const ReviewWindow& window) : post_(std::move(post)), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && !window_.ending && !window_.close_asked &&
        window_.review.progress.not_kept) {
      event->ignore();
      post_(Message::CloseAsked{});
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Post post_;
  const ReviewWindow& window_;
};

namespace {

// While a divider is held: every cursor move and the left button's release, in the window's
// logical units.
class DragListener : public QObject {
 public:
  DragListener(Post post, QWidget& top, const float& scale)
      : post_(std::move(post)), top_(top), scale_(scale) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The application sees a mouse event at its window and again at each widget; one is enough.
    if (watched->isWindowType()) {
      if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = top_.mapFromGlobal(mouse->globalPos());
        const float scale = scale_ > 0.0F ? scale_ : 1.0F;
        post_(Message::DividerMoved{.x = static_cast<float>(at.x()) / scale,
                                    .y = static_cast<float>(at.y()) / scale});
      } else if (event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        post_(Message::DividerReleased{});
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Post post_;
  QWidget& top_;
  const float& scale_;
};

// The top of `entry` and its height within the content of the scroll area.
std::optional<std::pair<float, float>> place_in(QAbstractScrollArea& area,
                                                const WidgetRegistry::Entry& entry) {
  QWidget* widget = entry.widget.data();
  if (widget == nullptr) {
    return std::nullopt;
  }
  if (widget == &area) {
    // A painted row of the list itself, in content coordinates.
    if (!entry.rect) {
      return std::nullopt;
    }
    return std::pair{static_cast<float>(entry.rect->top()),
                     static_cast<float>(entry.rect->height())};
  }
  const QPoint origin = entry.rect ? entry.rect->topLeft() : QPoint(0, 0);
  const float height = static_cast<float>(entry.rect ? entry.rect->height() : widget->height());
  auto* scroll = qobject_cast<QScrollArea*>(&area);
  if (scroll != nullptr && scroll->widget() != nullptr) {
    QWidget* content = scroll->widget();
    if (content != widget && !content->isAncestorOf(widget)) {
      return std::nullopt;
    }
    return std::pair{static_cast<float>(widget->mapTo(content, origin).y()), height};
  }
  QWidget* viewport = area.viewport();
  if (!viewport->isAncestorOf(widget)) {
    return std::nullopt;
  }
  const float offset = static_cast<float>(area.verticalScrollBar()->value());
  return std::pair{static_cast<float>(widget->mapTo(viewport, origin).y()) + offset, height};
}

TextContent& box_content(ReviewWindow& window, TextBoxName box) {
  return box == TextBoxName::DraftBox ? window.draft : window.summary;
}

// The note that the pass answering a key or a turn of the theme was painted: what it answered,
// and when that arrived.
class Painted : public QEvent {
 public:
  Painted(std::string_view answered, std::chrono::steady_clock::time_point at)
      : QEvent(type()), what(answered), arrived(at) {}
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  std::string_view what;
  std::chrono::steady_clock::time_point arrived;
};

QAbstractScrollArea* scroll_area(const WidgetRegistry& registry, std::string_view id) {
  const auto* entry = registry.find(id);
  return entry != nullptr ? qobject_cast<QAbstractScrollArea*>(entry->widget.data()) : nullptr;
}

}  // namespace

bool Runtime::event(QEvent* event) {
  if (event->type() != Painted::type()) {
    return QObject::event(event);
  }
  // From the key reaching the display server, by its stamp, or the desktop's turn reaching the
  // window, to the window painted anew.
  const auto* painted = static_cast<Painted*>(event);
  log::debug_line(
      "answered {} in {:.1f} ms", painted->what,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - painted->arrived)
          .count());
  return true;
}

Tasks carry_out(ReviewWindow& window, Tasks tasks, Services& services) {
  services.file_waited->store(window.review.file_generation, std::memory_order_relaxed);
  Tasks steps;
  for (TaskStep& step : tasks) {
    std::optional<Message> answer;
    std::visit(
        Overloaded{
            [&](task::Log& line) { log::write_log_line(line.line); },
            [&](task::StartJob& job) {
              start_job(services.spawner, window.session, std::move(job.query), services.inbox,
                        services.file_waited);
            },
            [&](task::DecodePictures& decode) {
              start_decode(std::move(decode.file), services.spawner, services.inbox);
            },
            [&](task::ReadAppearance&) { reread_appearance_into(services.inbox); },
            [&](task::Post& post) {
              if (services.inbox) {
                (void)services.inbox->post(std::move(post.message));
              }
            },
            [&](task::ReadConfig& read) {
              auto bytes = read_config_file(read.path, read.purpose);
              answer = Message::ConfigRead{.path = std::move(read.path),
                                           .purpose = std::move(read.purpose),
                                           .read = std::move(bytes)};
            },
            [&](task::SaveConfig& save) {
              auto error =
                  save_edited_config(window.settings.notebook, save.path, save.text, save.kind);
              answer = Message::ConfigSaved{.path = std::move(save.path),
                                            .purpose = std::move(save.purpose),
                                            .text = std::move(save.text),
                                            .error = std::move(error)};
            },
            [&](task::LoadConfig&) {
              answer = Message::ConfigLoaded{std::make_shared<const Result<config::LoadedConfig>>(
                  load_window_config(window.settings))};
            },
            [&](task::FillBox& fill) { box_content(window, fill.box).set_text(fill.text); },
            [&](task::AppendToDraft& append) {
              TextContent& content = window.draft;
              QTextCursor cursor(content.document.get());
              cursor.movePosition(QTextCursor::End);
              const QString text = content.document->toPlainText();
              QString insert;
              if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
                insert += QLatin1Char('\n');
              }
              insert += QString::fromStdString(append.text);
              {
                const QSignalBlocker blocker(content.document.get());
                cursor.insertText(insert);
              }
              answer = Message::BoxEdited{
                  .box = TextBoxName::DraftBox, .caret = cursor.position(), .focus = false};
            },
            [&](task::ReplaceWord& replace) {
              const TextBoxName box = replace.menu.box;
              TextContent& content = box_content(window, box);
              QTextCursor cursor = content.cursor();
              bool replaced = false;
              {
                const QSignalBlocker blocker(content.document.get());
                replaced = replace_menu_word(cursor, replace.menu, replace.replacement);
              }
              if (replaced) {
                answer = Message::BoxEdited{.box = box, .caret = cursor.position(), .focus = true};
              }
            },
            [&](task::FindSpellingMenu& find) {
              if (window.speller) {
                answer = Message::SpellingMenuFound{
                    spelling_menu_at_caret(*window.speller, find.box,
                                           caret_snapshot(box_content(window, find.box).cursor()),
                                           std::move(find.previous))};
              }
            },
            [&](task::SetHighlighting& set) {
              if (window.session && window.session->highlighter) {
                render::Highlighter& highlighter = *window.session->highlighter;
                if (set.languages) {
                  highlighter.set_languages(*set.languages);
                }
                highlighter.set_theme(set.theme);
                answer = Message::HighlightingSet{highlighter.diff_colours()};
              }
            },
            [&](task::Store& store) {
              if (services.store_writer) {
                services.store_writer->write(std::move(store.write));
                return;
              }
              if (!window.review.progress.store) {
                return;
              }
              if (!services.carrier) {
                services.carrier =
                    std::make_shared<progress::StoreCarrier>(window.review.progress.store);
              }
              if (auto written = services.carrier->carry_out(std::move(store.write))) {
                answer = Message::StoreDone{std::move(*written)};
              }
            },
            [&](auto& widget_step) { steps.emplace_back(std::move(widget_step)); },
        },
        step);
    if (answer) {
      Tasks more = handle_message(window, *answer, services);
      steps.insert(steps.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    }
  }
  return steps;
}

Tasks handle_message(ReviewWindow& window, const Message& message, Services& services) {
  return carry_out(window, update(window, message), services);
}

Tasks handle_message(ReviewWindow& window, Message&& message, Services& services) {
  return carry_out(window, update(window, std::move(message)), services);
}

Runtime::Runtime(ReviewWindow window, const ViewFactory& view, Services services)
    : window_(std::move(window)), services_(std::move(services)) {
  if (!services_.inbox) {
    services_.inbox =
        std::make_shared<Inbox<Message>>(this, [this](Message m) { post(std::move(m)); });
  }
  // A screen reader reads the painted texts, rows and lines as a person sees them.
  kit::expose_kit();
  expose_diff_lines();
  if (!services_.store_writer && !services_.carrier && window_.review.progress.store) {
    services_.store_writer = std::make_shared<StoreWriter>(
        window_.review.progress.store, [inbox = services_.inbox](progress::StoreAnswer answer) {
          (void)inbox->post(Message::StoreDone{std::move(answer)});
        });
  }
  if (window_.review.progress.store && window_.review.progress.not_kept) {
    retry_until_writable(window_.review.progress.store, [inbox = services_.inbox] {
      log::log_line("the progress store takes writes again");
      (void)inbox->post(Message::StoreDone{progress::written::Writable{}});
    });
  }
  top_ = std::make_unique<QWidget>();
  top_->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(top_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = view(poster(), window_);
  layout->addWidget(view_->widget());
  view_->widget()->setParent(top_.get());
  // 1500 x 950 logical units at every scale (ui_scale scales what is inside), but never more
  // than the screen has room for. The offscreen platform's screen is a fixed 800 x 600 that no
  // one sees; there the window keeps its size.
  QSize size(1500, 950);
  const QScreen* screen = top_->screen();
  if (screen != nullptr && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  top_->resize(size);
  if (log::debug_enabled()) {
    places_ = std::make_unique<PlaceLog>(*top_, registry_);
  }
}

Runtime::~Runtime() {
  // No job posts once this returns; answers still on their way are dropped.
  services_.inbox->close();
  appearance_watch_.reset();
  *alive_ = false;
  if (drag_listener_) {
    qApp->removeEventFilter(drag_listener_.get());
  }
  // The view's widget is the view's own: taken out of the top window before that goes.
  view_->widget()->setParent(nullptr);
  places_.reset();
  top_.reset();
  view_.reset();
}

Post Runtime::poster() {
  return [this, alive = alive_](Message message) {
    if (*alive) {
      post(std::move(message));
    }
  };
}

void Runtime::start(std::vector<review::Effect> effects) {
  (void)top_->winId();
  install_key_listener();
  Tasks first = run_effects(window_, std::move(effects));
  for (auto& told : notice_unreadable_colours(window_)) {
    first.push_back(std::move(told));
  }
  Tasks tasks = carry_out(window_, std::move(first), services_);
  queue_.clear();
  if (window_.settings.appearance == config::Appearance::System) {
    queue_.emplace_back(Message::SystemMode{.mode = toolkit_system_mode()});
  }
  top_->show();
  // The first drain builds the first view and carries the boot's tasks out.
  pending_ = std::move(tasks);
  drain();
}

void Runtime::settle_store() {
  if (!services_.store_writer) {
    return;
  }
  settling_ = true;
  // An answer can ask for more writes (a remark taken in is written back under its ident here).
  for (int round = 0; round < 8; ++round) {
    services_.store_writer->settle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    bool more = false;
    for (Message& message : std::exchange(queue_, {})) {
      if (std::holds_alternative<Message::StoreDone>(message)) {
        (void)handle_message(window_, message, services_);
        more = true;
      }
    }
    if (!more) {
      break;
    }
  }
}

void Runtime::post(Message message) {
  if (const auto* keyboard =
          std::get_if<Message::Keyboard>(&static_cast<const Message::variant&>(message));
      keyboard != nullptr && keyboard->event.chord && !key_arrived_) {
    key_arrived_ = key_sent_at.value_or(std::chrono::steady_clock::now());
  }
  key_sent_at.reset();
  if ((std::holds_alternative<Message::SystemMode>(message) ||
       std::holds_alternative<Message::SetTheme>(message)) &&
      !theme_asked_) {
    theme_asked_ = std::chrono::steady_clock::now();
  }
  queue_.push_back(std::move(message));
  // A drain under way takes in what is posted meanwhile, and asks for the next itself.
  if (settling_ || draining_) {
    return;
  }
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
  }
}

void Runtime::drain() {
  drain_scheduled_ = false;
  if (draining_) {
    return;
  }
  draining_ = true;
  // The answers posted since this drain was asked for come in with it, into its one view pass,
  // instead of each into a pass of its own after it.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  Tasks tasks = std::move(pending_);
  pending_.clear();
  const ToolkitTheme theme = window_.theme;
  bool theme_answered = false;
  while (!queue_.empty()) {
    theme_answered = theme_answered || std::holds_alternative<Message::SetTheme>(queue_.front());
    Message message = std::move(queue_.front());
    queue_.pop_front();
    Tasks more = handle_message(window_, std::move(message), services_);
    tasks.insert(tasks.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
  apply_view();
  log_window_on_screen();
  sync_window();
  sync_listeners();
  if (QLayout* layout = top_->layout()) {
    layout->activate();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  run_tasks(std::move(tasks));
  follow_draft();
  follow_keyboard();
  draining_ = false;
  if (key_arrived_) {
    // The window's paint is asked for at the low priority: a note posted at it after the pass
    // comes once the pass was painted and sent to the display.
    QCoreApplication::postEvent(this, new Painted("a key", *std::exchange(key_arrived_, {})),
                                Qt::LowEventPriority);
  }
  if (theme_asked_ && window_.theme != theme) {
    QCoreApplication::postEvent(this,
                                new Painted("a theme change", *std::exchange(theme_asked_, {})),
                                Qt::LowEventPriority);
  } else if (theme_answered) {
    theme_asked_.reset();
  }
  if (key_listener_ != nullptr && top_->windowHandle() != nullptr) {
    key_listener_->release(*top_->windowHandle());
  }
  if (!queue_.empty() && !drain_scheduled_) {
    drain_scheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
  }
}

void Runtime::apply_view() {
  const QPointer<QWidget> typing = focused_text_input();
  const bool had = !typing.isNull();
  const auto* draft = registry_.find("draft");
  const bool drafting = had && draft != nullptr && draft->widget.data() == typing.data();
  registry_.clear();
  view_->apply(window_, registry_);
  // A box the pass hid or removed while it had the keyboard gives it back to the window, not to
  // whatever widget Qt picks next: the keys go to the panels again, as the review has it. The
  // draft box shown elsewhere now (the diff it waited for came) takes it back once in view.
  if (had && focused_text_input() != typing.data()) {
    keyboard_home()->setFocus(Qt::OtherFocusReason);
    follow_draft_ = drafting && registry_.find("draft") != nullptr;
  } else if (!had && window_.overlay == Overlay::Closed && focused_text_input() != nullptr) {
    // A panel hidden with the keyboard hands it to the next widget in Qt's chain, which may be a
    // text box; a pass gives none the keyboard, so it goes to the panel that has it now.
    keyboard_home()->setFocus(Qt::OtherFocusReason);
  }
}

void Runtime::follow_draft() {
  if (!std::exchange(follow_draft_, false)) {
    return;
  }
  scroll(task::Scroll{"diff", "draft card", 0.0F, false});
  if (const auto* entry = registry_.find("draft"); entry != nullptr && entry->widget) {
    entry->widget->setFocus(Qt::OtherFocusReason);
  }
}

QWidget* Runtime::keyboard_home() const {
  // The panel's list, or for the review panel its marked card, else its list of cards.
  static constexpr std::array<std::array<std::string_view, 2>, 4> homes{{
      {"commits", ""},
      {"files", ""},
      {"diff", ""},
      {"remark here", "remarks"},
  }};
  for (const std::string_view id : homes.at(static_cast<std::size_t>(window_.review.focus))) {
    const auto* entry = id.empty() ? nullptr : registry_.find(id);
    QWidget* widget = entry != nullptr ? entry->widget.data() : nullptr;
    if (widget != nullptr && widget->isVisible()) {
      return widget;
    }
  }
  return top_.get();
}

void Runtime::follow_keyboard() {
  // A sheet's controls, a pick list's popup and a text box keep what they have; once they let
  // go, the panel's row is told again.
  if (window_.overlay != Overlay::Closed || QApplication::activePopupWidget() != nullptr ||
      focused_text_input() != nullptr) {
    told_.reset();
    return;
  }
  QWidget* home = keyboard_home();
  QWidget* focus = QApplication::focusWidget();
  if (home == top_.get() && focus != nullptr && top_->isAncestorOf(focus)) {
    // The panel shows no list (a note while a file is drawn): what Qt gave the keyboard to in
    // it keeps it, rather than the window.
    home = focus;
  }
  bool moved = false;
  if (focus != home) {
    home->setFocus(Qt::OtherFocusReason);
    moved = home->hasFocus();
  }
  if (!QAccessible::isActive()) {
    return;
  }
  const auto [item, name] = kit::focus_reading(home);
  Told now{home, item, name};
  if (told_ != now) {
    told_ = std::move(now);
    // Qt told of a widget that just took the keyboard itself; its row is told here.
    if (item || !moved) {
      kit::tell_focus(home);
    }
  }
}

void Runtime::run_tasks(Tasks tasks) {
  std::optional<task::Probe> probe_step;
  bool exit = false;
  for (const auto& step : tasks) {
    if (const auto* p = std::get_if<task::Probe>(&step)) {
      probe_step = *p;
    } else if (std::holds_alternative<task::Exit>(step)) {
      exit = true;
    } else {
      run_step(step);
    }
  }
  if (exit) {
    ended_ = true;
    top_->close();
    // Qt drops a quit asked before its loop runs; the caller then does not start the loop.
    end_event_loop();
    return;
  }
  // After the scrolls, so that the pinned header is the one now at the top.
  if (probe_step) {
    const auto sticky = probe(*probe_step);
    if (sticky != window_.sticky_hunk) {
      const Tasks steps = handle_message(window_, Message::StickyHunk{.hunk = sticky}, services_);
      apply_view();
      for (const auto& step : steps) {
        run_step(step);
      }
    }
  }
}

void Runtime::run_step(const TaskStep& step) {
  if (const auto* s = std::get_if<task::Scroll>(&step)) {
    scroll(*s);
  } else if (const auto* f = std::get_if<task::Focus>(&step)) {
    if (f->id.empty()) {
      if (focused_text_input() != nullptr) {
        keyboard_home()->setFocus(Qt::OtherFocusReason);
      }
      return;
    }
    const auto* entry = registry_.find(f->id);
    if (entry == nullptr) {
      return;
    }
    entry->widget->setFocus(Qt::OtherFocusReason);
    if (f->select_all) {
      if (auto* line = qobject_cast<QLineEdit*>(entry->widget.data())) {
        line->selectAll();
      } else if (auto* text = qobject_cast<QTextEdit*>(entry->widget.data())) {
        text->selectAll();
      }
    }
  } else if (const auto* sideways = std::get_if<task::Sideways>(&step)) {
    if (auto* canvas = dynamic_cast<DiffCanvas*>(scroll_area(registry_, "diff"))) {
      canvas->scroll_sideways(sideways->motion);
    }
  } else if (const auto* c = std::get_if<task::Clipboard>(&step)) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(c->text));
  } else if (const auto* t = std::get_if<task::SpellTimer>(&step)) {
    if (!spell_timer_) {
      spell_timer_ = std::make_unique<SpellDebounce>(
          [post = poster()](std::uint64_t generation, TextBoxName box) {
            post(Message::SpellTimer{.generation = generation, .box = box});
          });
    }
    spell_timer_->edited(t->generation, t->box);
  }
}

void Runtime::scroll(const task::Scroll& step) {
  QAbstractScrollArea* area = scroll_area(registry_, step.scrollable);
  const auto* target = registry_.find(step.target);
  if (area == nullptr || target == nullptr) {
    return;
  }
  const auto place = place_in(*area, *target);
  if (!place) {
    return;
  }
  // In the diff a hunk header may be pinned over the top edge: what is revealed with less margin
  // than the header is tall goes below it.
  float pinned = 0.0F;
  if (step.scrollable == "diff") {
    if (const auto hunks = registry_.find_numbered("hunk"); !hunks.empty()) {
      if (const auto header = place_in(*area, *hunks.front())) {
        pinned = std::max(0.0F, header->second - step.factor * place->second);
      }
    }
  }
  const ScrollMeasure measure{
      .found = true,
      .offset = static_cast<float>(area->verticalScrollBar()->value()) + pinned,
      .viewport = std::max(0.0F, static_cast<float>(area->viewport()->height()) - pinned),
      .top = place->first,
      .height = place->second};
  const auto offset =
      step.jump ? jump_scroll(measure, step.factor) : reveal_scroll(measure, step.factor);
  if (offset) {
    area->verticalScrollBar()->setValue(static_cast<int>(std::lround(*offset - pinned)));
  }
  // A search's match on the cursor's line is brought into view sideways too; else a line
  // scrolled to starts at its left end.
  auto* canvas = dynamic_cast<DiffCanvas*>(area);
  const bool revealed =
      canvas != nullptr && step.target == "line here" && canvas->reveal_cursor_match();
  if (offset && !revealed) {
    area->horizontalScrollBar()->setValue(0);
  }
}

std::optional<std::size_t> Runtime::probe(const task::Probe& step) {
  return probe_hunks(registry_, step);
}

std::optional<std::size_t> probe_hunks(const WidgetRegistry& registry, const task::Probe& step) {
  QAbstractScrollArea* area = scroll_area(registry, "diff");
  if (area == nullptr) {
    return std::nullopt;
  }
  std::vector<HunkSpot> hunks;
  for (const auto* entry : registry.find_numbered("hunk")) {
    if (*entry->number < step.hunks) {
      if (const auto place = place_in(*area, *entry)) {
        hunks.push_back({.index = *entry->number, .top = place->first, .height = place->second});
      }
    }
  }
  std::vector<float> folds;
  for (const auto* entry : registry.find_all("fold")) {
    if (const auto place = place_in(*area, *entry)) {
      folds.push_back(place->first);
    }
  }
  return pinned_hunk(static_cast<float>(area->verticalScrollBar()->value()), hunks, folds);
}

void Runtime::sync_window() {
  const std::string now = title(window_);
  if (now != shown_title_) {
    top_->setWindowTitle(QString::fromStdString(escape_title(now)));
    shown_title_ = now;
  }
  if (window_.settings.ui_scale != shown_scale_) {
    QFont font = QApplication::font();
    font.setPixelSize(
        std::max(1, static_cast<int>(std::lround(16.0F * window_.settings.ui_scale))));
    QApplication::setFont(font);
    shown_scale_ = window_.settings.ui_scale;
  }
  if (window_.theme != shown_theme_) {
    if (QWindow* handle = top_->windowHandle()) {
      set_decoration_variant(*handle, window_.theme == ToolkitTheme::Dark);
    }
    shown_theme_ = window_.theme;
  }
}

void Runtime::sync_listeners() {
  const bool follows = window_.settings.appearance == config::Appearance::System;
  if (follows && !appearance_watch_) {
    appearance_watch_ = std::make_unique<AppearanceWatch>(
        [inbox = services_.inbox] { (void)inbox->post(Message::SystemMode{}); });
  } else if (!follows && appearance_watch_) {
    appearance_watch_.reset();
  }
  const bool dragging = window_.drag.state != DividerDrag::State::Idle;
  if (dragging && !drag_listener_) {
    drag_listener_ = std::make_unique<DragListener>(poster(), *top_, window_.settings.ui_scale);
    qApp->installEventFilter(drag_listener_.get());
    // From here on the pointer's moves reach the divider.
    log::debug_line("divider {} held", static_cast<int>(window_.drag.index));
  } else if (!dragging && drag_listener_) {
    qApp->removeEventFilter(drag_listener_.get());
    drag_listener_.reset();
  }
  // The first move took where the drag starts; the moves after it change the size.
  const bool moving = window_.drag.state == DividerDrag::State::Dragging;
  if (moving && !drag_moving_) {
    log::debug_line("divider {} dragged", static_cast<int>(window_.drag.index));
  }
  drag_moving_ = moving;
}

void Runtime::install_key_listener() {
  key_listener_ = std::make_unique<KeyListener>(poster(), registry_, window_);
  if (QWindow* handle = top_->windowHandle()) {
    handle->installEventFilter(key_listener_.get());
  }
  close_listener_ = std::make_unique<CloseListener>(poster(), window_);
  top_->installEventFilter(close_listener_.get());
}

}  // namespace drevik::window
