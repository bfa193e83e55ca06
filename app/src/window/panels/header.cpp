/*
 * Builds the window's header row, its key-hint bar and a side panel's title line, and keeps them
 * up to date. Each constructor makes the child widgets once, and `set` then pushes a new look into
 * those same widgets, so it can be called again at every change. Presses go the other way, from
 * the header's two buttons to callbacks that the owner assigns. The key bar alone makes more
 * widgets later, when a look has more hints than any before it.
 */
#include "window/panels/header.hpp"

#include "window/kit/access.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window::panels {

using palette::Role;

Header::Header(const kit::Look& look, QWidget* parent)
    : kit::Box(look, {}, {5, 12}, parent),
      title(new kit::Text(look, {{}, 14, false})),
      status(new kit::Text(look, {{}, kit::sizes::body, false})),
      settings_tab(new kit::Button(look, palette::ButtonKind::Secondary, {2, 8},
                                   {QStringLiteral("settings"), kit::sizes::label, false})),
      vcs_tab(new kit::Button(look, palette::ButtonKind::Secondary, {2, 8},
                              {QStringLiteral("vcs"), kit::sizes::label, false})) {
  line()->setDirection(QBoxLayout::LeftToRight);
  line()->set_spacing(8);
  // The title takes the room left over, so the status and the tabs keep their own widths at the
  // right.
  title->set_fill(true);
  line()->addWidget(title, 1, Qt::AlignVCenter);
  line()->addWidget(status, 0, Qt::AlignVCenter);
  line()->addWidget(settings_tab, 0, Qt::AlignVCenter);
  line()->addWidget(vcs_tab, 0, Qt::AlignVCenter);
  // The callback is looked up at the press, so it may be assigned after construction; with none,
  // the press does nothing.
  settings_tab->on_click = [this] {
    if (on_settings) {
      on_settings();
    }
  };
  vcs_tab->on_click = [this] {
    if (on_vcs) {
      on_vcs();
    }
  };
}

void Header::set(const HeaderLook& look) {
  title->set_text(look.title);
  status->set_text(look.status);
  settings_tab->label()->set_text(look.settings_tab.label);
  settings_tab->set_kind(look.settings_tab.kind);
  vcs_tab->label()->set_text(look.vcs_tab.label);
  vcs_tab->set_kind(look.vcs_tab.kind);
}

KeyBar::KeyBar(const kit::Look& look, QWidget* parent)
    : QWidget(parent),
      layer(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Dim)),
      notice(new kit::Text(look, {{}, kit::sizes::body, false}, Role::DangerBase)),
      look_(look),
      flow_(new kit::FlowRow(look, 14, 5, {5, 12}, this)) {
  flow_->addWidget(layer);
  flow_->addWidget(notice);
  notice->hide();
  // What it asks or warns is told to a screen reader as it comes.
  kit::mark_alert(notice);
  // One line at every width and in every layer, so that the panels above never move: the hints
  // that do not fit give way to "…".
  more = new kit::Text(look, {QStringLiteral("…"), kit::sizes::body, false}, Role::Dim);
  flow_->addWidget(more);
  flow_->set_one_line(more);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KeyBar::set(const KeyBarLook& look) {
  layer->set_text(look.layer);
  // Taken before `set_text` replaces the old wording: a pass that repeats the same notice is not
  // told again.
  const bool told = !look.notice.isEmpty() && look.notice != notice->wording().text;
  notice->set_text(look.notice);
  if (told) {
    kit::tell_alert_words(notice);
  }
  // Read before the visibility changes; afterwards a notice that just came looks like one that was
  // already up.
  const bool appears = notice->isHidden() && !look.notice.isEmpty();
  if (notice->isHidden() != look.notice.isEmpty()) {
    notice->setVisible(!look.notice.isEmpty());
  }
  if (told) {
    kit::tell_alert(notice, appears);
  }
  // Hint boxes are reused and none is removed: after a look of 5 hints, one of 3 rewrites the
  // first 3 and hides the other 2.
  while (hints_.size() < look.hints.size()) {
    auto* box = new QWidget(this);
    auto* line = new kit::Line(look_, QBoxLayout::LeftToRight, 5);
    box->setLayout(line);
    auto* keys = new kit::Text(look_, {{}, kit::sizes::body, true}, Role::PrimaryStrong);
    auto* caption = new kit::Text(look_, {{}, kit::sizes::body, false}, Role::Text);
    line->addWidget(keys);
    line->addWidget(caption);
    flow_->addWidget(box);
    hints_.emplace_back(keys, caption);
    hint_boxes_.push_back(box);
  }
  for (std::size_t i = 0; i < hints_.size(); ++i) {
    const bool shown = i < look.hints.size();
    if (shown) {
      hints_[i].first->set_text(look.hints[i].keys);
      hints_[i].second->set_text(look.hints[i].caption);
    }
    // True when the box is in the wrong state, so `setVisible` is called only for a change.
    if (hint_boxes_[i]->isHidden() == shown) {
      hint_boxes_[i]->setVisible(shown);
    }
  }
}

std::size_t KeyBar::shown_hints() const {
  std::size_t n = 0;
  // `isHidden` asks about the box itself, not its parents, so the count also holds before the
  // window is shown.
  for (const auto* box : hint_boxes_) {
    n += box->isHidden() ? 0u : 1u;
  }
  return n;
}

PanelTitle::PanelTitle(const kit::Look& look, QWidget* parent)
    : kit::Box(look, {}, {4, 8}, parent),
      text(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Dim)),
      meter(new kit::Meter(look)) {
  line()->setDirection(QBoxLayout::LeftToRight);
  line()->set_spacing(8);
  line()->addWidget(text, 0, Qt::AlignVCenter);
  line()->addWidget(meter, 0, Qt::AlignVCenter);
  line()->addStretch(1);
}

void PanelTitle::set(const TitleLook& look) {
  text->set_text(look.text);
  text->set_role(look.focused ? Role::PrimaryStrong : Role::Dim);
  if (look.meter) {
    meter->set(look.meter->first, look.meter->second);
  } else {
    // Clears the counts that an earlier look left in the meter.
    meter->set(0, 0);
  }
}

}  // namespace drevik::window::panels
