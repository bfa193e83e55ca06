#pragma once

// Lays the view model onto the retained widgets, in place.

#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "window/kit/look.hpp"
#include "window/model/message.hpp"
#include "window/panels/main_view.hpp"
#include "window/settings/settings_sheet.hpp"
#include "window/view_model/view.hpp"

namespace drevik::window::view_model {

/// A widget id the view placed, in view order: the widget, and for a painted row its list with
/// the row's rectangle in the coordinates of the list's content.
struct Target {
  QString id;
  QWidget* widget = nullptr;
  std::optional<QRect> rect;
};

/// Lays each pass's model onto the retained widgets, changing only what differs from the last
/// one; controls post the messages of the model in force.
class PanelBinder {
 public:
  explicit PanelBinder(Post post, QWidget* parent = nullptr);
  /// Deletes the widgets unless their parent already did: they draw with this binder's look.
  ~PanelBinder();
  PanelBinder(const PanelBinder&) = delete;
  PanelBinder& operator=(const PanelBinder&) = delete;

  [[nodiscard]] panels::MainView* widget() const { return view_; }
  [[nodiscard]] const kit::Look& look() const { return look_; }
  [[nodiscard]] const WindowModel& model() const { return model_; }
  /// The settings sheet while it is open.
  [[nodiscard]] SettingsSheet* settings_sheet() const { return settings_; }

  /// Shows the model. `changed_commits`, when the caller knows them, are the commit rows that
  /// differ from those of the model before: the others are neither compared nor copied.
  void apply(WindowModel model,
             const std::optional<std::vector<std::size_t>>& changed_commits = std::nullopt);
  /// The commit rows of the model in force, for the next pass to change where they differ; the
  /// model holds none until the next `apply`.
  [[nodiscard]] std::vector<panels::CommitRowLook> take_commit_rows() {
    return std::exchange(model_.left.commits, {});
  }

  /// The ids "commits", "commit here", "files", "file here", "remarks", "remark here" as placed.
  [[nodiscard]] std::vector<Target> targets() const;

 private:
  void send(const std::optional<Message>& message) const;

  Post post_;
  kit::Look look_;
  QPointer<panels::MainView> view_;
  WindowModel model_;
  bool applied_ = false;
  /// The last `apply` gave the commits list its rows.
  bool commits_set_ = false;
  panels::VcsSheet* vcs_ = nullptr;
  SettingsSheet* settings_ = nullptr;
  std::optional<Overlay> sheet_for_;
};

}  // namespace drevik::window::view_model
