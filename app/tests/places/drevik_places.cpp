// drevik as it runs, telling where its widgets are: every 200 ms the file named by DREVIK_PLACES
// is written afresh with one line per visible widget the window tests look at, in screen
// coordinates:
//   place <x> <y> <w> <h> <id>                              a widget the view named (its id)
//   text <x> <y> <w> <h> <size> <mono 0|1> <text>          a one-line text of the kit, its logical
//   size stock <x> <y> <w> <h> <class>                           a stock combo box, check box, line
//   edit sheet <x> <y> <w> <h>                                   the box of an open sheet
// The window is the real one; only this report is added.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/error.hpp"
#include "entry/entry.hpp"
#include "window/kit/sheet.hpp"
#include "window/kit/widgets.hpp"
#include "window/platform/appearance.hpp"
#include "window/window.hpp"

namespace {

void box(std::ostream& out, const QWidget& widget) {
  const QPoint at = widget.mapToGlobal(QPoint(0, 0));
  out << at.x() << ' ' << at.y() << ' ' << widget.width() << ' ' << widget.height();
}

void write_places() {
  const char* path = std::getenv("DREVIK_PLACES");
  if (path == nullptr) {
    return;
  }
  std::ostringstream out;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->isVisible() || widget->window() == nullptr || !widget->window()->isVisible()) {
      continue;
    }
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_"))) {
      out << "place ";
      box(out, *widget);
      out << ' ' << widget->objectName().toStdString() << '\n';
    }
    if (const auto* sheet = dynamic_cast<const drevik::window::kit::Sheet*>(widget)) {
      out << "sheet ";
      box(out, *sheet->box());
      out << '\n';
    }
    if (const auto* text = dynamic_cast<const drevik::window::kit::Text*>(widget)) {
      if (!text->hasHeightForWidth() && !text->wording().text.isEmpty() &&
          !text->wording().text.contains(QLatin1Char('\n'))) {
        out << "text ";
        box(out, *text);
        bool on_sheet = false;
        for (const QWidget* up = text->parentWidget(); up != nullptr; up = up->parentWidget()) {
          on_sheet = on_sheet || dynamic_cast<const drevik::window::kit::Sheet*>(up) != nullptr;
        }
        out << ' ' << text->wording().size << ' ' << (text->wording().mono ? 1 : 0) << ' '
            << (on_sheet ? 1 : 0) << ' ' << text->wording().text.toStdString() << '\n';
      }
    } else if (qobject_cast<QComboBox*>(widget) != nullptr ||
               qobject_cast<QCheckBox*>(widget) != nullptr ||
               qobject_cast<QLineEdit*>(widget) != nullptr) {
      out << "stock ";
      box(out, *widget);
      out << ' ' << widget->metaObject()->className() << '\n';
    }
  }
  const std::string temporary = std::string(path) + ".new";
  std::ofstream(temporary) << out.str();
  std::filesystem::rename(temporary, path);
}

void start_reporting() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] { write_places(); });
  timer->start(200);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_reporting)

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto result = drevik::entry::review_main(argc, argv, drevik::window::run_window,
                                                 drevik::window::spawn_appearance_reader);
  int status = 0;
  if (!result) {
    const std::string report = drevik::fatal_report(result.error());
    (void)!::write(STDERR_FILENO, report.data(), report.size());
    status = 1;
  }
  std::fflush(nullptr);
  ::_exit(status);
}
