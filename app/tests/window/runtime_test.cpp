#include "window/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <QClipboard>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "window/qt_app.hpp"
#include "window/summary_view.hpp"

namespace drevik::window {
namespace {

// The summary view with a scroll area of 40 rows, each 30 high, and the cursor row on row `row`.
class RowsView : public WindowView {
 public:
  RowsView(const Post& post, const ReviewWindow& window) {
    root_ = std::make_unique<QWidget>();
    summary_ = test::make_summary_view(post, window);
    auto* layout = new QVBoxLayout(root_.get());
    layout->addWidget(summary_->widget());
    area_ = new QScrollArea(root_.get());
    area_->setFixedHeight(300);
    auto* content = new QWidget;
    content->setFixedSize(200, 40 * 30);
    for (int i = 0; i < 40; ++i) {
      rows_.push_back(new QWidget(content));
      rows_.back()->setGeometry(0, i * 30, 200, 30);
    }
    area_->setWidget(content);
    layout->addWidget(area_);
  }
  QWidget* widget() override { return root_.get(); }
  void apply(const ReviewWindow& window, WidgetRegistry& registry) override {
    ++passes;
    summary_->apply(window, registry);
    registry.add("commits", area_);
    registry.add("commit here", rows_[window.review.commit_cursor]);
  }
  QScrollArea* area_ = nullptr;
  int passes = 0;

 private:
  // The summary view goes first, taking its widget out of this view's.
  std::unique_ptr<QWidget> root_;
  std::unique_ptr<WindowView> summary_;
  std::vector<QWidget*> rows_;
};

// Typed at the window, as the platform delivers keys.
void type(QWindow* window, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    QTest::keyClick(window, *c);
  }
}

// Typed at the window all at once, before the event loop runs again: as keys a busy window has
// not read yet arrive together.
void type_at_once(QWindow* window, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    const int key = Qt::Key_A + (*c - 'a');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar::fromLatin1(*c)));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar::fromLatin1(*c)));
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
  }
}

struct Running {
  QApplication& app = test::qt_app();
  RowsView* view = nullptr;
  std::unique_ptr<Runtime> runtime;

  explicit Running(review::Panel focus = review::Panel::CommitsPanel) {
    ReviewWindow window;
    window.review.focus = focus;
    window.review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Emacs, {}).keymap;
    window.review.commit_list =
        review::CommitList::Loaded{.log = {.repo_root = "/r",
                                           .vcs = "git",
                                           .revset = "@",
                                           .commits = {{.id = "c1", .short_id = "c1"}}},
                                   .links = {false},
                                   .heads = {0}};
    window.outcome = std::make_shared<OutcomeCell>();
    window.session = std::make_shared<session::DiffSession>();
    runtime = std::make_unique<Runtime>(std::move(window),
                                        [this](const Post& post, const ReviewWindow& w) {
                                          auto made = std::make_unique<RowsView>(post, w);
                                          view = made.get();
                                          return made;
                                        });
    runtime->start({});
    runtime->top().activateWindow();
    (void)QTest::qWaitForWindowActive(&runtime->top());
  }

  QWindow* handle() { return runtime->top().windowHandle(); }
  void settle() {
    QCoreApplication::processEvents();
    runtime->drain();
  }
  [[nodiscard]] bool submitted() {
    const std::lock_guard lock(runtime->state().outcome->mutex);
    return runtime->state().outcome->outcome.submitted.has_value();
  }
  /// Settles until `done` holds, at most 10 s.
  template <typename Done>
  [[nodiscard]] bool settle_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      runtime->drain();
    }
    return done();
  }
};

TEST(Runtime, KeysInTheSummaryBoxTypeAndControlEnterSubmitsInsertingNothing) {
  Running r;
  const auto* summary = r.runtime->registry().find("summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->widget->objectName(), "summary");
  summary->widget->setFocus();
  type(r.handle(), "ok go");
  r.settle();
  EXPECT_EQ(r.runtime->state().review.summary, "ok go");
  // Ctrl+A under the emacs style goes to the line's start, not select all; Ctrl+K then cuts.
  QTest::keyClick(r.handle(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(r.handle(), Qt::Key_Right);
  QTest::keyClick(r.handle(), Qt::Key_K, Qt::ControlModifier);
  r.settle();
  EXPECT_EQ(r.runtime->state().review.summary, "o");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "k go");
  QTest::keyClick(r.handle(), Qt::Key_Return, Qt::ControlModifier);
  r.settle();
  EXPECT_EQ(r.runtime->state().review.summary, "o") << "the submit chord inserts nothing";
  // The review goes out once the range was resolved again, on a worker thread.
  ASSERT_TRUE(r.settle_until([&] { return r.submitted(); }));
  const std::lock_guard lock(r.runtime->state().outcome->mutex);
  ASSERT_TRUE(r.runtime->state().outcome->outcome.submitted);
  EXPECT_EQ(r.runtime->state().outcome->outcome.submitted->review.summary, "o");
}

// Keys that reach the window before the one ahead of them was handled: the c gives the summary
// box the keyboard (in the review panel), and the letters after it are typed there, not taken
// for commands.
TEST(Runtime, KeysRightAfterOneThatMovesTheKeyboardGoWhereItPutIt) {
  Running r(review::Panel::ReviewPanel);
  r.runtime->top().setFocus();
  type_at_once(r.handle(), "cok");
  r.settle();
  r.settle();
  EXPECT_EQ(r.runtime->state().review.summary, "ok");
  EXPECT_EQ(r.runtime->state().review.focus, review::Panel::ReviewPanel);
}

TEST(Runtime, KeysOutsideTheBoxesGoToTheKeyMapOnly) {
  Running r;
  r.runtime->top().setFocus();
  const bool nav = r.runtime->state().review.nav_shown;
  type(r.handle(), "wc");
  r.settle();
  EXPECT_EQ(r.runtime->state().review.nav_shown, !nav);
  EXPECT_EQ(r.runtime->state().review.summary, "");
}

// Answers a job posts while the drain asked for by the one before them waits go into that drain:
// one view pass for all of them, after a key among them too.
TEST(Runtime, AnswersThatArriveTogetherMakeOnePass) {
  Running r;
  r.runtime->top().setFocus();
  r.settle();
  // As a job's inbox posts an answer: a call queued to the runtime.
  const auto answer = [&r] {
    QMetaObject::invokeMethod(
        r.runtime.get(),
        [&r] { r.runtime->post(Message::QueryDone{review::answer::RenderNext{}}); },
        Qt::QueuedConnection);
  };
  QObject job;
  for (const bool key : {false, true}) {
    const int before = r.view->passes;
    answer();
    // The next answers reach the queue after the drain the first one asked for.
    QMetaObject::invokeMethod(
        &job,
        [&] {
          answer();
          if (key) {
            type_at_once(r.handle(), "j");
          }
          answer();
        },
        Qt::QueuedConnection);
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(r.view->passes - before, 1) << (key ? "with a key" : "answers only");
  }
}

}  // namespace
}  // namespace drevik::window
