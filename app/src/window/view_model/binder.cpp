/*
 * Owns the panel widgets and brings them in line with one window model after another. The
 * constructor wires the fixed controls once, to handlers that read their message from the stored
 * model at the moment of the press, so a new model needs no rewiring. apply() compares the
 * incoming model with the stored one, updates the widgets, opens or closes the overlay sheet and
 * stores the new model last. targets() lists the placed widgets from that stored model, so it
 * belongs after apply().
 */
#include "window/view_model/binder.hpp"

#include <QApplication>
#include <QCheckBox>

namespace drevik::window::view_model {

PanelBinder::PanelBinder(Post post, QWidget* parent) : post_(std::move(post)) {
  auto* view = new panels::MainView(look_, parent);
  view_ = view;
  view->header->on_settings = [this] { send(model_.settings_tab); };
  view->header->on_vcs = [this] { send(model_.vcs_tab); };
  view->on_divider = [this](int i) { send(Message::DividerPressed{static_cast<std::uint8_t>(i)}); };
  view->on_backdrop = [this] { send(Message::ToggleOverlay{Overlay::Closed}); };
  view->left->commits->on_press = [this](std::size_t row, int part) {
    // The model holds no rows between take_commit_rows() and the next apply(), and a press in that
    // gap sends nothing. The messages are built from the row's state at the press instead of being
    // stored for each commit.
    if (row < model_.left.commits.size()) {
      const auto m = commit_row_messages(model_, row);
      send(part == panels::TickPart ? m.toggle : std::optional(m.click));
    }
  };
  view->left->files->on_press = [this](std::size_t row, int part) {
    if (row < model_.file_messages.size()) {
      const auto& m = model_.file_messages[row];
      send(part == panels::TickPart ? m.toggle : m.click);
    }
  };
  view->review->on_card = [this](std::size_t card, int part) {
    // Parts 0, 1 and 2 index the open, edit and remove messages in the order review_column()
    // pushes them.
    if (card < model_.card_messages.size() && part >= 0 && part < 3) {
      send(model_.card_messages[card][static_cast<std::size_t>(part)]);
    }
  };
  view->review->on_decision = [this](std::size_t i) { send(model_.decision_messages[i]); };
  view->review->on_submit = [this] { send(model_.submit); };
}

// The body runs before the members are destroyed, so look_ is still alive while the widgets go. If
// the parent deleted the view first, the QPointer is null and the delete does nothing.
PanelBinder::~PanelBinder() { delete view_.data(); }

void PanelBinder::send(const std::optional<Message>& message) const {
  if (message && post_) {
    post_(*message);
  }
}

void PanelBinder::apply(WindowModel next,
                        const std::optional<std::vector<std::size_t>>& changed_commits) {
  // The parent may have deleted the view; then there is nothing to show the model on.
  panels::MainView* const view = view_.data();
  if (view == nullptr) {
    return;
  }
  // The stored model starts out with default values, and a first model that happens to equal them
  // in some part would otherwise leave that part of the widgets unset.
  const bool first = !applied_;
  applied_ = true;
  if (first || next.dark != model_.dark || next.scale != model_.scale) {
    const auto& p = palette::palette_for(next.dark);
    look_.set(p, next.scale);
    // The application's palette: stock widgets made at any time take it, and so do the windows
    // of their own (a combo box's list, a tooltip) that the view's palette never reaches.
    const QPalette stock = palette::qt_palette(p);
    QApplication::setPalette(stock);
    view->setPalette(stock);
    view->setStyleSheet(palette::style_sheet(p, next.scale));
  }
  if (first || !(next.header == model_.header)) {
    view->header->set(next.header);
  }
  view->set_panels(next.nav_shown, next.review_shown);
  if (first || next.sizes != model_.sizes) {
    view->set_sizes(next.sizes);
  }
  view->set_diff_font(next.diff_font_size);
  // The lists compare their rows themselves, once: a long history's rows are not compared twice.
  if (next.nav_shown) {
    // The changed rows are differences from the last model, which help only if the list was given
    // that model's rows. After a pass with the left column hidden it was not, so it gets no hint.
    view->left->set(next.left, commits_set_ ? changed_commits : std::nullopt);
  }
  commits_set_ = next.nav_shown;
  view->left->commits->set_current_row(next.commit_here);
  view->left->files->set_current_row(next.file_here);
  // A pass with the column hidden stores an empty review, so the pass that shows it again finds a
  // difference and sets the review anew.
  if (next.review_shown && (first || !(next.review == model_.review))) {
    view->set_review(next.review);
  }
  if (first || !(next.keys == model_.keys)) {
    view->keys->set(next.keys);
  }
  if (next.overlay == Overlay::Closed) {
    if (sheet_for_) {
      view->close_sheet();
      vcs_ = nullptr;
      settings_ = nullptr;
      sheet_for_.reset();
    }
  } else if (sheet_for_ != next.overlay) {
    // Reached for a first opening and for a direct change from one sheet to the other; a sheet
    // that stays open keeps its widget and only gets new contents below. Clearing both pointers
    // leaves at most one of them set.
    sheet_for_ = next.overlay;
    vcs_ = nullptr;
    settings_ = nullptr;
    if (next.overlay == Overlay::Vcs) {
      vcs_ = new panels::VcsSheet(look_);
      vcs_->on_copy = [this](std::size_t run) {
        if (run < model_.copy_messages.size()) {
          send(model_.copy_messages[run]);
        }
      };
      view->open_sheet(vcs_);
    } else {
      settings_ = new SettingsSheet(look_, post_);
      view->open_sheet(settings_);
    }
  }
  if (vcs_ != nullptr && next.vcs) {
    vcs_->set(*next.vcs);
  }
  if (settings_ != nullptr && next.settings) {
    settings_->set(*next.settings);
  }
  // Stored last, because the comparisons above need the previous model; from here on the handlers
  // send the new model's messages.
  model_ = std::move(next);
}

std::vector<Target> PanelBinder::targets() const {
  std::vector<Target> targets;
  panels::MainView* const view = view_.data();
  if (view == nullptr) {
    return targets;
  }
  // What a person clicks outside the lists: the header's tabs, the dividers, the open sheet's box
  // and the ticks of the settings sheet's rows.
  targets.push_back({QStringLiteral("settings tab"), view->header->settings_tab, std::nullopt});
  targets.push_back({QStringLiteral("vcs tab"), view->header->vcs_tab, std::nullopt});
  if (model_.nav_shown) {
    targets.push_back({QStringLiteral("divider 0"), view->divider0, std::nullopt});
  }
  if (model_.review_shown) {
    targets.push_back({QStringLiteral("divider 1"), view->divider1, std::nullopt});
  }
  if (view->sheet() != nullptr) {
    targets.push_back({QStringLiteral("sheet"), view->sheet()->box(), std::nullopt});
  }
  if (settings_ != nullptr) {
    for (const auto& row : settings_->shown().rows) {
      const SettingsSheet::Row* controls = settings_->row(row.key);
      if (controls != nullptr && controls->check != nullptr) {
        targets.push_back({QStringLiteral("tick %1").arg(QString::fromStdString(row.key)),
                           controls->check, std::nullopt});
      }
    }
  }
  if (model_.nav_shown) {
    auto* commits = view->left->commits;
    targets.push_back({QStringLiteral("commits"), commits, std::nullopt});
    // Both ends belong to the run: a run of 2 to 4 adds three targets with the same id, one
    // rectangle each.
    if (model_.commit_run) {
      for (std::size_t i = model_.commit_run->first; i <= model_.commit_run->second; ++i) {
        targets.push_back({QStringLiteral("commit here"), commits, commits->content_rect(i)});
      }
    }
    auto* files = view->left->files;
    targets.push_back({QStringLiteral("files"), files, std::nullopt});
    if (model_.file_here) {
      targets.push_back(
          {QStringLiteral("file here"), files, files->content_rect(*model_.file_here)});
    }
  }
  if (model_.review_shown) {
    targets.push_back({QStringLiteral("remarks"), view->review->remarks, std::nullopt});
    for (std::size_t i = 0; i < model_.review.cards.size() && i < view->review->cards.size(); ++i) {
      if (model_.review.cards[i].marked) {
        targets.push_back({QStringLiteral("remark here"), view->review->cards[i], std::nullopt});
      }
    }
    // Where the block shows its content: what lies outside it is scrolled out of view.
    targets.push_back(
        {QStringLiteral("summary block"), view->review->block->viewport(), std::nullopt});
    if (!model_.review.submit_note.isEmpty()) {
      targets.push_back(
          {QStringLiteral("submit question"), view->review->submit_note, std::nullopt});
    }
  }
  return targets;
}

}  // namespace drevik::window::view_model
