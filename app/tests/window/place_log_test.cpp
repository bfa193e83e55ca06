#include "window/runtime/place_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include "log/log.hpp"
#include "support/temp_dir.hpp"
#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

// A part that notes, when it is first painted where it lies now, whether the log already told so.
class NotedPart : public QWidget {
 public:
  NotedPart(QWidget* parent, std::filesystem::path log) : QWidget(parent), log_(std::move(log)) {}
  [[nodiscard]] std::string place_line() const {
    return fmt::format("] place part: {} {} {} {}\n", x(), y(), width(), height());
  }
  int paints = 0;
  int told_before_painted = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    if (pos() != painted_at_ && test::read_file(log_).find(place_line()) != std::string::npos) {
      ++told_before_painted;
    }
    painted_at_ = pos();
  }

 private:
  std::filesystem::path log_;
  QPoint painted_at_{-1, -1};
};

// Handles events until `done` holds, for up to 5 seconds.
template <class Done>
bool handled_until(Done&& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// A test reading a screenshot against the places of the log needs every place logged to be drawn
// already, and every place drawn to be logged, whenever the part moved: even long after the
// view's last pass, and with no view pass at all.
TEST(PlaceLog, APlaceIsLoggedRightAfterItIsPaintedAndNeverBefore) {
  test::qt_app();
  const test::TempDir dir;
  const auto path = dir.path() / "run.log";
  ::setenv("DREVIK_LOG_DEBUG", "1", 1);
  ASSERT_TRUE(log::open_log(path));
  ::unsetenv("DREVIK_LOG_DEBUG");
  QWidget top;
  top.resize(300, 200);
  auto* part = new NotedPart(&top, path);
  part->setGeometry(10, 10, 50, 20);
  WidgetRegistry registry;
  registry.add("part", part);
  PlaceLog places(top, registry);
  top.show();
  const auto logged = [&] {
    return test::read_file(path).find(part->place_line()) != std::string::npos;
  };
  ASSERT_TRUE(handled_until(logged)) << test::read_file(path);
  EXPECT_GT(part->paints, 0);

  for (const QPoint to : {QPoint(30, 40), QPoint(31, 40), QPoint(31, 120)}) {
    QTest::qWait(300);
    const int paints = part->paints;
    part->move(to);
    EXPECT_TRUE(handled_until(logged)) << to.x() << " " << to.y() << "\n" << test::read_file(path);
    EXPECT_GT(part->paints, paints);
  }
  EXPECT_EQ(part->told_before_painted, 0);
}

}  // namespace
}  // namespace drevik::window
