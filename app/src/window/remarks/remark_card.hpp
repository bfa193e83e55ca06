#pragma once

// A remark shown where it belongs: what it is about, its body, and "edit" and "remove".

#include <QString>

#include <cstddef>
#include <optional>
#include <span>

#include "records/records.hpp"
#include "review/state.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"

namespace drevik::window {

/// What a remark card shows.
struct RemarkCardLook {
  /// "c3 · new lines 9–12", "c3 · on the file", "c3 · on the commit".
  QString caption;
  QString body;
  /// "sent 2026-03-01" for a remark sent in an earlier review; empty otherwise.
  QString sent;
  /// A remove of this remark asked first: the next one takes it back.
  bool remove_asked = false;
  friend bool operator==(const RemarkCardLook&, const RemarkCardLook&) = default;
};

/// The card of remark `index`; none past the end of the list.
[[nodiscard]] std::optional<RemarkCardLook> remark_card(std::span<const records::Remark> remarks,
                                                        std::size_t index);

/// The card of remark `index` of the review, its caption saying when it is not stored and why.
[[nodiscard]] std::optional<RemarkCardLook> remark_card(const review::ReviewState& review,
                                                        std::size_t index);

/// The small caption of cards and of the remark editor: Liberation Mono 11 in the dim ink.
[[nodiscard]] kit::Text* card_caption(const kit::Look& look, const QString& text = {});

/// A remark card: the caption taking the free width, "edit" and "remove", under them the "sent"
/// chip of a remark sent before, then the body, framed on the weak background.
class RemarkCardBox : public kit::Box {
 public:
  RemarkCardBox(const kit::Look& look, Post post, QWidget* parent = nullptr);

  /// Shows remark `index` of the review's list, which its buttons name.
  void set(const RemarkCardLook& look, std::size_t index);
  [[nodiscard]] std::size_t index() const { return index_; }

  kit::Text* caption;
  kit::Chip* sent;
  kit::Text* body;
  kit::Button* edit;
  kit::Button* remove;

 private:
  Post post_;
  std::size_t index_ = 0;
};

}  // namespace drevik::window
