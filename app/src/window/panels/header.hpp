#pragma once

// The header row and the key-hint bar of the window.

#include <functional>

#include "window/kit/widgets.hpp"
#include "window/panels/looks.hpp"

namespace drevik::window::panels {

/// The header row: title, status and the two tabs.
class Header : public kit::Box {
 public:
  explicit Header(const kit::Look& look, QWidget* parent = nullptr);
  void set(const HeaderLook& look);

  std::function<void()> on_settings;
  std::function<void()> on_vcs;

  kit::Text* title;
  kit::Text* status;
  kit::Button* settings_tab;
  kit::Button* vcs_tab;
};

/// The key-hint bar: the layer, then each hint, flowing onto lines 5 apart.
class KeyBar : public QWidget {
 public:
  explicit KeyBar(const kit::Look& look, QWidget* parent = nullptr);
  void set(const KeyBarLook& look);
  [[nodiscard]] std::size_t shown_hints() const;

  kit::Text* layer;
  /// The notice, on the first line after the layer; hidden when there is none.
  kit::Text* notice;
  /// "…" after the last hint that fits, when some do not.
  kit::Text* more;

 private:
  const kit::Look& look_;
  kit::FlowRow* flow_;
  std::vector<std::pair<kit::Text*, kit::Text*>> hints_;
  std::vector<QWidget*> hint_boxes_;
};

/// A side panel's title line: the title and, with a total, a meter.
class PanelTitle : public kit::Box {
 public:
  explicit PanelTitle(const kit::Look& look, QWidget* parent = nullptr);
  void set(const TitleLook& look);

  kit::Text* text;
  kit::Meter* meter;
};

}  // namespace drevik::window::panels
