/*
 * Drives the open settings sheet through clicks, keystrokes and combo box signals, then compares
 * the widgets, the file on disk and the window's state. RunningSheet builds a Runtime over a
 * temporary home and opens the sheet with a posted overlay message. Input turns into messages that
 * take effect when the runtime drains them, so a step is an input, a settle() and then the checks.
 * Checking before settle() would see the state from before the input.
 */
#include "window/settings/settings_sheet.hpp"
#include "session/session.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/view_model/panels_view.hpp"

namespace drevik::window {
namespace {

// The window on its panels over a temporary home, the settings sheet open on the person's file.
struct RunningSheet {
  // Members are built in this order and destroyed in reverse: the application exists before the
  // first widget, and the runtime goes away while the temporary home and its variables still
  // stand.
  QApplication& app = test::qt_app();
  test::TempDir dir;
  // With both variables on the same folder, the person's file is drevik/config.toml directly
  // beneath it, where file() reads it.
  test::ScopedEnv env{{"XDG_CONFIG_HOME", dir.path().string()}, {"HOME", dir.path().string()}};
  std::unique_ptr<Runtime> runtime;

  explicit RunningSheet(float ui_scale = 1.0F, ToolkitTheme theme = ToolkitTheme::Dark) {
    ReviewWindow window;
    window.settings.ui_scale = ui_scale;
    window.theme = theme;
    window.review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
    window.outcome = std::make_shared<OutcomeCell>();
    window.session = std::make_shared<session::DiffSession>();
    window.session->backend.root = dir.path() / "repo";
    window.settings.repo_dir = dir.path() / "repo";
    // Fixed lists, so that an index picked in a test names the same entry on each machine.
    window.settings_window.installed_dictionaries = {"de", "en_US"};
    window.settings_window.language_names = {"Makefile", "Rust"};
    runtime =
        std::make_unique<Runtime>(std::move(window), [](const Post& post, const ReviewWindow& w) {
          return view_model::make_panels_view(post, w);
        });
    runtime->top().resize(1500, 950);
    runtime->start({});
    runtime->top().activateWindow();
    (void)QTest::qWaitForWindowActive(&runtime->top());
    runtime->post(Message::ToggleOverlay{Overlay::Settings});
    settle();
  }

  // The first round of events lets the widgets post their messages, drain() applies them, and the
  // second round delivers what the changed state queued for the widgets.
  void settle() {
    QCoreApplication::processEvents();
    runtime->drain();
    QCoreApplication::processEvents();
  }
  // Looks the sheet up afresh on each call and throws when there is none, so a sheet that failed
  // to open ends the test with a message instead of a null dereference.
  SettingsSheet& sheet() {
    for (auto* area : runtime->top().findChildren<QScrollArea*>()) {
      if (auto* found = dynamic_cast<SettingsSheet*>(area)) {
        return *found;
      }
    }
    throw std::runtime_error("no settings sheet");
  }
  const SettingsSheet::Row& row(std::string_view key) {
    const auto* found = sheet().row(key);
    if (found == nullptr) {
      throw std::runtime_error("no row");
    }
    return *found;
  }
  const SettingsWindow& state() const { return runtime->state().settings_window; }
  std::string file() const { return test::read_file(dir.path() / "drevik" / "config.toml"); }
};

TEST(SettingsSheet, ControlsSaveAndTheSheetFollowsWithoutEchoes) {
  RunningSheet r;
  // This reference is used across many settle() calls, so the sheet has to update a row's widgets
  // in place; rebuilding them would leave it dangling.
  const auto& zoom = r.row("ui_scale");
  EXPECT_FALSE(zoom.check->isChecked());
  EXPECT_EQ(zoom.number->text(), "1") << "the fallback, as the shortest decimal";

  // A tick writes the value in force and saves; the reload applies it.
  QTest::mouseClick(zoom.check, Qt::LeftButton, {}, QPoint(6, zoom.check->height() / 2));
  r.settle();
  const std::string fresh =
      "# yours — nothing here yet.\n# Every key is one `drevik --print-default-config` shows.\n";
  EXPECT_EQ(r.file(), fresh + "ui_scale = 1.0\n");
  EXPECT_TRUE(zoom.check->isChecked());
  EXPECT_EQ(r.sheet().status_line()->wording().text.toStdString(),
            "written to " + (r.dir.path() / "drevik" / "config.toml").string());

  // A press on the groove's far end jumps there; the release saves.
  const QPoint end(zoom.slider->width() - 1, zoom.slider->height() / 2);
  QTest::mousePress(zoom.slider, Qt::LeftButton, {}, end);
  r.settle();
  EXPECT_EQ(r.file(), fresh + "ui_scale = 1.0\n") << "nothing saved while the button is down";
  EXPECT_EQ(zoom.number->text(), "3");
  QTest::mouseRelease(zoom.slider, Qt::LeftButton, {}, end);
  r.settle();
  EXPECT_EQ(r.file(), fresh + "ui_scale = 3.0\n");
  EXPECT_EQ(r.runtime->state().settings.ui_scale, 3.0F);

  // Typing in the number box moves the slider; the box keeps the typed text, and the slider's
  // own move, made with its signals blocked, does not clear it.
  zoom.number->setFocus();
  zoom.number->selectAll();
  QTest::keyClicks(zoom.number, "1,5");
  r.settle();
  EXPECT_EQ(zoom.number->text(), "1,5");
  EXPECT_EQ(zoom.slider->position(), 1.5);
  EXPECT_EQ(r.state().typed_number, (TypedNumber{"ui_scale", "1,5"}));
  EXPECT_EQ(r.state().raw_text.text(), fresh + "ui_scale = 1.5\n");
  EXPECT_EQ(r.file(), fresh + "ui_scale = 3.0\n") << "typing waits for Save";
  QTest::mouseClick(r.sheet().save_button(), Qt::LeftButton);
  r.settle();
  EXPECT_EQ(r.file(), fresh + "ui_scale = 1.5\n");
  EXPECT_EQ(r.runtime->state().settings.ui_scale, 1.5F);
}

// A row's tick box is drawn at the window's scale, with an edge in the window's edge colour that
// stands out from the sheet in the dark appearance as well.
TEST(SettingsSheet, TickBoxesFollowTheScaleAndShowTheirEdge) {
  const QColor edge = palette::dark_palette().background.strong.color;
  for (const float scale : {1.0F, 2.0F}) {
    RunningSheet r(scale, ToolkitTheme::Dark);
    QCheckBox& check = *r.row("view").check;
    const QImage image = check.grab().toImage();
    // The ink in the edge colour where the box stands, at the check's left before the label.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
      // The box is 13 units wide and the scan stops at 14 times the scale, 28 columns at scale 2,
      // which keeps the label's ink out.
      for (int x = 0; x < std::min(image.width(), static_cast<int>(14 * scale)); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The three channel differences are summed and must stay under 24, which lets in slightly
        // blended pixels of the edge.
        if (std::abs(c.red() - edge.red()) + std::abs(c.green() - edge.green()) +
                std::abs(c.blue() - edge.blue()) <
            24) {
          // Uniting with an empty rectangle gives the pixel itself, so the result is the bounding
          // box of the matches. With no match the width stays 0 and the size checks fail.
          ink |= QRect(x, y, 1, 1);
        }
      }
    }
    const std::string at = "at scale " + std::to_string(scale);
    EXPECT_NEAR(ink.width(), 13 * scale, 1.5) << at;
    EXPECT_NEAR(ink.height(), 13 * scale, 1.5) << at;
    EXPECT_LE(ink.height(), check.height()) << at;
  }
}

TEST(SettingsSheet, PickListsDictionariesAndLanguagesSaveAtOnce) {
  RunningSheet r;
  const auto& view = r.row("view");
  ASSERT_EQ(view.pick->count(), 3);
  EXPECT_EQ(view.pick->currentText(), "auto") << "the first choice without a value";
  // Emitting the signal does not move the combo box by itself, so the later check on its text
  // proves that the sheet followed the saved value.
  view.pick->activated(2);
  r.settle();
  EXPECT_TRUE(r.file().ends_with("view = \"split\"\n")) << r.file();
  EXPECT_EQ(view.pick->currentText(), "split");

  // Index 1 is en_US, the second of the installed dictionaries given to the window.
  r.sheet().dictionary_picker()->activated(1);
  r.settle();
  EXPECT_TRUE(r.file().ends_with("spell_check = [\"en_US\"]\n")) << r.file();
  EXPECT_EQ(r.sheet().dictionary_picker()->currentIndex(), -1) << "ready to add another";

  EXPECT_TRUE(r.sheet().language_picker()->isHidden());
  r.sheet().language_name_box()->setFocus();
  // The spaces stay out of the key that is written. The language picker shows once a name has been
  // typed.
  QTest::keyClicks(r.sheet().language_name_box(), " GNUmakefile ");
  r.settle();
  EXPECT_FALSE(r.sheet().language_picker()->isHidden());
  r.sheet().language_picker()->activated(0);
  r.settle();
  EXPECT_TRUE(r.file().ends_with("[languages]\nGNUmakefile = \"Makefile\"\n")) << r.file();
  EXPECT_EQ(r.sheet().language_name_box()->text(), "");
  EXPECT_EQ(r.runtime->state().settings.languages,
            (config::LanguageMap{{"GNUmakefile", "Makefile"}}));
}

TEST(SettingsSheet, BrokenTextHidesTheControlsAndKeepsTheEditor) {
  RunningSheet r;
  r.sheet().raw_editor()->setFocus();
  QTest::keyClicks(r.sheet().raw_editor(), "view = = 1");
  r.settle();
  // isHidden() tells of the widget's own flag alone; isVisibleTo() also covers a hidden parent
  // between the row and the sheet.
  EXPECT_TRUE(r.row("view").check->isHidden() || !r.row("view").check->isVisibleTo(&r.sheet()));
  EXPECT_TRUE(r.sheet().raw_editor()->isVisibleTo(&r.sheet()));
  QTest::mouseClick(r.sheet().save_button(), Qt::LeftButton);
  r.settle();
  EXPECT_EQ(r.state().status.kind, SettingsStatus::Kind::Failed);
  EXPECT_TRUE(r.state().status.text.starts_with("this is not valid TOML")) << r.state().status.text;
  EXPECT_EQ(r.file(), "");
}

}  // namespace
}  // namespace drevik::window
