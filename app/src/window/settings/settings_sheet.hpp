#pragma once

// The settings sheet's widgets: stock Qt controls kept from pass to pass and brought in line with
// the sheet's look in place. Programmatic changes are made with the control's signals blocked, so
// that only a person's use posts a message; a slider being dragged and a focused number box are
// left as the person has them.

#include <array>
#include <memory>
#include <vector>

#include <QScrollArea>
#include <QSlider>

#include "window/input/text_box.hpp"
#include "window/kit/look.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"
#include "window/settings/settings_view.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace drevik::window {

/// A slider over a number range in half steps; a press on the groove puts the handle there and
/// goes on as a drag, so that the release is seen as for any drag.
class HalfStepSlider : public QSlider {
 public:
  explicit HalfStepSlider(QWidget* parent = nullptr);
  /// The range [minimum, maximum], counted in half steps.
  void set_range(double minimum, double maximum);
  void set_position(double value);
  [[nodiscard]] double position() const { return value() / 2.0; }
};

/// The sheet's content: tabs, the file line, the setting rows, the spell-check and languages
/// blocks, the raw editor and "Save" with the status line.
class SettingsSheet : public QScrollArea {
 public:
  SettingsSheet(const kit::Look& look, Post post, QWidget* parent = nullptr);
  ~SettingsSheet() override;

  void set(const SettingsSheetLook& look);
  [[nodiscard]] const SettingsSheetLook& shown() const { return shown_; }

  struct Row;
  /// The controls of the setting row of `key`, for tests; null when there is none.
  [[nodiscard]] const Row* row(std::string_view key) const;
  [[nodiscard]] TextBoxEditor* raw_editor() const { return raw_; }
  [[nodiscard]] kit::Button* save_button() const { return save_; }
  [[nodiscard]] kit::Button* tab(SettingsFile file) const {
    return tabs_[static_cast<std::size_t>(file)];
  }
  [[nodiscard]] QLineEdit* language_name_box() const { return new_language_; }
  [[nodiscard]] QComboBox* language_picker() const { return language_picker_; }
  [[nodiscard]] QComboBox* dictionary_picker() const { return dictionary_picker_; }
  [[nodiscard]] kit::Text* status_line() const { return status_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void send(SettingsMessage message) const;
  void build_rows(const std::vector<SettingRowLook>& rows);
  void set_row(Row& row, const SettingRowLook& look);
  void set_tags(const SettingsSheetLook& look);
  void set_languages(const SettingsSheetLook& look);
  void apply_look();

  const kit::Look& look_;
  Post post_;
  SettingsSheetLook shown_;
  bool applied_ = false;

  std::array<kit::Button*, 3> tabs_{};
  kit::Text* nowhere_ = nullptr;
  QWidget* body_ = nullptr;
  kit::Text* file_line_ = nullptr;
  QWidget* error_block_ = nullptr;
  kit::Text* error_ = nullptr;
  QWidget* controls_ = nullptr;
  QWidget* rows_block_ = nullptr;
  std::vector<std::unique_ptr<Row>> rows_;
  QComboBox* dictionary_picker_ = nullptr;
  QWidget* tags_block_ = nullptr;
  QWidget* languages_block_ = nullptr;
  QLineEdit* new_language_ = nullptr;
  QComboBox* language_picker_ = nullptr;
  kit::Text* language_hint_ = nullptr;
  TextBoxEditor* raw_ = nullptr;
  kit::Button* save_ = nullptr;
  kit::Text* status_ = nullptr;
  keymap::KeyMap keymap_;
  /// Widgets with a width in logical units, set again when the scale changes.
  std::vector<std::pair<QWidget*, double>> widths_;
};

/// One setting row's controls.
struct SettingsSheet::Row {
  SettingRowLook look;
  QCheckBox* check = nullptr;
  QComboBox* pick = nullptr;
  HalfStepSlider* slider = nullptr;
  QLineEdit* number = nullptr;
  kit::Text* nothing_installed = nullptr;
  kit::Text* in_force = nullptr;
};

}  // namespace drevik::window
