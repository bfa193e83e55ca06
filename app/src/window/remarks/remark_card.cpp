/*
 * Turns a remark into the texts a card shows, and keeps a card widget in step with them. The
 * `remark_card` that takes a review builds on the one that takes a plain list, adding the storage
 * note and whether a removal was asked. `RemarkCardBox` starts with empty texts; `set` fills it
 * and records the index, and a click posts a change that names that index.
 */
#include "window/remarks/remark_card.hpp"

#include "base/escape.hpp"
#include "remarks/remarks.hpp"
#include "review/stored_rows.hpp"
#include "window/kit/text_sizes.hpp"
#include "window/panels/looks.hpp"

namespace drevik::window {

using palette::ButtonKind;
using palette::Role;
using review::ReviewChange;

std::optional<RemarkCardLook> remark_card(std::span<const records::Remark> remarks,
                                          std::size_t index) {
  if (index >= remarks.size()) {
    return std::nullopt;
  }
  const records::Remark& remark = remarks[index];
  // A remark without a sent label gets an empty string here, which `RemarkCardBox::set` takes as
  // the sign to hide the chip.
  return RemarkCardLook{
      .caption = kit::qt_text(remarks::remark_scope_caption(remark)),
      .body = kit::qt_text(remark.body),
      .sent = kit::qt_text(escape_control(remarks::sent_label(remark).value_or(std::string())))};
}

std::optional<RemarkCardLook> remark_card(const review::ReviewState& review, std::size_t index) {
  auto look = remark_card(review.remarks, index);
  // A look came back, so `index` lies within `review.remarks` and the subscript below holds.
  if (look) {
    if (const auto note = review::remark_store_note(review, index)) {
      look->caption += QStringLiteral(" · ") + kit::qt_text(*note);
    }
    // Matched by ident and not by position, so the question stays with its remark when the list's
    // order changes.
    look->remove_asked = review.removal_asked == review.remarks[index].ident;
  }
  return look;
}

kit::Text* card_caption(const kit::Look& look, const QString& text) {
  auto* caption = new kit::Text(look, {text, kit::sizes::fine, true}, Role::Dim);
  caption->set_fill(true);
  return caption;
}

RemarkCardBox::RemarkCardBox(const kit::Look& look, Post post, QWidget* parent)
    : kit::Box(look, {}, {8, 8}, parent),
      caption(card_caption(look)),
      sent(new kit::Chip(look, {})),
      body(new kit::Text(look, {{}, kit::sizes::body, false}, Role::Text)),
      edit(new kit::Button(look, ButtonKind::Text, {0, 5},
                           {QStringLiteral("edit"), kit::sizes::label, false})),
      remove(new kit::Button(look, ButtonKind::Text, {0, 5},
                             {QStringLiteral("remove"), kit::sizes::label, false})),
      post_(std::move(post)) {
  line()->set_spacing(5);
  auto* header = new kit::Line(look, QBoxLayout::LeftToRight);
  header->addWidget(caption, 1, Qt::AlignVCenter);
  header->addWidget(edit, 0, Qt::AlignVCenter);
  header->addWidget(remove, 0, Qt::AlignVCenter);
  line()->addLayout(header);
  // On a line of its own, so that the caption keeps its width.
  line()->addWidget(sent, 0, Qt::AlignLeft);
  sent->hide();
  body->set_wrap(true);
  line()->addWidget(body);
  set_style([](const palette::Palette& p) {
    return palette::framed_style(p.background.weak.color, p.background.strong.color);
  });
  // `index_` is read at the click, not when the handler is made, so a card that is reused names
  // the remark it shows now.
  edit->on_click = [this] {
    if (post_) {
      post_(Message::Apply{ReviewChange::EditRemark{.remark = index_}});
    }
  };
  remove->on_click = [this] {
    if (post_) {
      post_(Message::Apply{ReviewChange::RemoveRemark{.remark = index_}});
    }
  };
}

void RemarkCardBox::set(const RemarkCardLook& look, std::size_t index) {
  index_ = index;
  caption->set_text(look.caption);
  sent->set_text(look.sent);
  // True only when the chip has to change: hidden with text to show, or shown with none.
  // `isHidden` is asked because `isVisible` is also false while a parent is hidden.
  if (sent->isHidden() == !look.sent.isEmpty()) {
    sent->setVisible(!look.sent.isEmpty());
  }
  body->set_text(look.body);
  // Both arguments go into one `arg` call, so a body that itself contains "%1" is kept as written.
  if (const QString name = QStringLiteral("remark %1: %2").arg(look.caption, look.body);
      accessibleName() != name) {
    setAccessibleName(name);
  }
  remove->label()->set_text(panels::remove_label(look.remove_asked));
}

}  // namespace drevik::window
