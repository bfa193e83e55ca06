/*
 * Measures, paints and hit-tests the rows of the commits and files lists. For each kind of row one
 * geometry function turns the look and the column's width into rectangles, and the height, the
 * painting and the hit test all start from it, so a press lands on what was drawn. Commit rows
 * keep the widths of their texts between calls, tied to the look's generation, and can also give a
 * cheap height estimated from character counts. File rows keep nothing, as their heights come from
 * fixed sizes except for a note's wrapped text.
 */
#include "window/panels/list_rows.hpp"
#include "window/kit/text_sizes.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace drevik::window::panels {
namespace {

using kit::Wording;
using palette::ButtonKind;
using palette::ButtonStatus;

// No room is passed, so this is the width of the text unwrapped.
double text_width(const QString& text, double size, bool mono, const kit::Look& look) {
  return kit::text_size(Wording{text, size, mono}, look).width();
}

/// The subject's least room beside the id, in letters of the interface face.
constexpr int subject_room = 16;

// Where the pieces of a commit row go, in row coordinates.
struct CommitGeometry {
  // Thickness of the rule above the row, 0 without one; the other pieces are placed below it.
  double separator = 0;
  double height = 0;
  QRectF tick;  // the 13 box
  QRectF button;
  QRectF badge;
  QRectF id;
  QRectF subject;
  // One per ref, in the order of the refs, then the "parents cut" chip last when the row has one.
  std::vector<QRectF> chips;
};

// With `guessed`, the subject's lines are its one-line width over the room's, not laid out.
CommitGeometry commit_geometry(const CommitRowLook& row, double width, const kit::Look& look,
                               const CommitTextsMeasured& texts, double subject_room_width,
                               bool guessed = false) {
  CommitGeometry g;
  g.separator = row.separator ? std::max(1.0, look.px(1)) : 0;
  // The box with 5 on either side, the same 5 that `g.tick` starts at and `hit` widens the box by.
  const double tick_w = look.px(kit::tick_box + 10);
  const double badge_w = badge_width(row.badge, look);
  // The button takes what the tick and the badge leave; a column too narrow for them gives it no
  // width rather than a negative one.
  const double button_w = std::max(0.0, width - tick_w - badge_w);
  const double pad_v = look.px(4);
  const double pad_h = look.px(8);
  const double inner_x = tick_w + pad_h + look.px(1);
  const double inner_right = tick_w + button_w - pad_h;
  const double id_w = texts.id_width;
  const double line13 = kit::line_height(kit::sizes::body, look);
  // Beside the id while that leaves the subject room for a few words; below it in a narrow
  // column (ui_scale 2 on a small screen), where a word a line would make the row tall.
  const double beside_x = inner_x + id_w + look.px(8);
  // With px one to one, a column of 300 and an id 56 wide, the inner row runs from 32 to 292 and
  // the subject would start at 96, with 196 left. If the least room is 112 it stays beside the id;
  // in a column of 200 only 96 are left, so it goes below.
  const bool stacked = inner_right - beside_x < subject_room_width;
  const double column_x = stacked ? inner_x : beside_x;
  const double column_w = std::max(0.0, inner_right - column_x);
  // A guess divides the one-line width by the room: 450 in 196 makes 3 lines. Breaking at words
  // can need more, which is why painting and `row_height` use the laid out height.
  const double subject_h =
      guessed
          ? std::max(1.0, std::ceil(texts.subject_extent.width / std::max(1.0, column_w))) * line13
          : kit::text_height(Wording{row.subject, kit::sizes::body, false}, look, column_w,
                             texts.subject_extent);
  const double below_id = stacked ? line13 + look.px(2) : 0;
  // The chips flow onto lines 5 apart.
  const double chip_h = kit::line_height(kit::sizes::fine, look) + look.px(2);
  // The chips are placed from y 0 first, as their total height is needed before the row's top is
  // known; they are moved down at the end.
  double chips_h = 0;
  double x = column_x;
  double y = 0;
  std::vector<QRectF> chips;
  std::vector<double> chip_widths = texts.ref_widths;
  if (row.parents_cut) {
    chip_widths.push_back(
        text_width(QString::fromLatin1(parents_cut_chip), kit::sizes::fine, true, look));
  }
  for (const double ref_width : chip_widths) {
    const double w = ref_width + look.px(10);
    // The first chip is placed even when wider than the column, so no empty line comes before it.
    // In a column of 196, chips of 90, 100 and 50 put two on the first line (90 + 5 + 100 = 195)
    // and the third on the next.
    if (!chips.empty() && x + w > column_x + column_w) {
      x = column_x;
      y += chip_h + look.px(5);
    }
    chips.emplace_back(x, y, w, chip_h);
    x += w + look.px(5);
    // The bottom of the last line so far, without the gap that would follow it.
    chips_h = y + chip_h;
  }
  const double column_h = below_id + subject_h + (chips.empty() ? 0 : look.px(5) + chips_h);
  const double content_h = std::max({look.px(20), line13, column_h});
  // One line of 18 is still 20 of content, so the button is 20 + 2 * 4 = 28 tall, as a file row's
  // is.
  const double button_h = content_h + 2 * pad_v;
  const double badge_h = row.badge == 0 ? 0 : chip_h;
  // The tallest piece sets the row, and each of the others is centred in it.
  const double body_h = std::max({button_h, look.px(kit::tick_box), badge_h});
  g.height = g.separator + body_h;
  const double top = g.separator;
  g.tick = QRectF(look.px(5), top + (body_h - look.px(kit::tick_box)) / 2, look.px(kit::tick_box),
                  look.px(kit::tick_box));
  g.button = QRectF(tick_w, top + (body_h - button_h) / 2, button_w, button_h);
  g.badge = QRectF(tick_w + button_w, top + (body_h - badge_h) / 2, badge_w, badge_h);
  // The inner row sits in the middle of the button beside the 20 tall strut.
  const double inner_h = std::max(line13, column_h);
  // Content of 18 starts 1 below the padding, half of what the strut leaves; content taller than
  // 20 starts right at the padding.
  const double inner_top = g.button.top() + pad_v +
                           (content_h - std::max(look.px(20), inner_h)) / 2 +
                           (std::max(look.px(20), inner_h) - inner_h) / 2;
  // One line tall and at the top of the inner row: level with the subject's first line, or above
  // it when stacked.
  g.id = QRectF(inner_x, inner_top, id_w, line13);
  g.subject = QRectF(column_x, inner_top + below_id, column_w, subject_h);
  const double chips_top = inner_top + below_id + subject_h + look.px(5);
  for (auto& chip : chips) {
    chip.translate(0, chips_top);
  }
  g.chips = std::move(chips);
  return g;
}

// Over the tick, or over no part, the button keeps its plain style.
ButtonStatus status_of(int hover) {
  return hover == ButtonPart ? ButtonStatus::Hovered : ButtonStatus::Active;
}

}  // namespace

// The tick and `in_run` are left out, as they change only the paint. The badge counts because its
// width is taken from the button, and a narrower subject may wrap onto more lines. False means
// only that the height may differ, which is enough for `update_rows` to measure again from this
// row. A field that comes to affect `commit_geometry`'s height must be added here, or rows keep
// old heights.
bool same_height(const CommitRowLook& a, const CommitRowLook& b) {
  return a.separator == b.separator && a.short_id == b.short_id && a.subject == b.subject &&
         a.refs == b.refs && a.badge == b.badge && a.parents_cut == b.parents_cut;
}

// Only a note wraps, so only its text matters; for the others it is whether there is a drafts
// line, not what it says.
bool same_height(const FileRowLook& a, const FileRowLook& b) {
  return a.kind == b.kind && (a.kind != FileRowLook::Note || a.text == b.text) &&
         a.drafts.isEmpty() == b.drafts.isEmpty();
}

double badge_width(std::size_t n, const kit::Look& look) {
  if (n == 0) {
    return 0;
  }
  // The chip's padding of 5 on either side, then a margin of 5 on either side of the chip: a
  // number 12 wide takes 32. `paint_badge` takes the margin off again, so the two must change
  // together.
  return text_width(QString::number(n), kit::sizes::fine, false, look) + look.px(10) + look.px(10);
}

void paint_badge(QPainter& painter, const QRectF& rect, std::size_t n, const kit::Look& look) {
  if (n == 0) {
    return;
  }
  const QString text = QString::number(n);
  const double chip_h = kit::line_height(kit::sizes::fine, look) + look.px(2);
  const QRectF chip(rect.left() + look.px(5), rect.center().y() - chip_h / 2,
                    rect.width() - look.px(10), chip_h);
  const auto& p = look.palette();
  kit::paint_container(painter, chip, palette::chip_style(p.background.strong.color), look);
  kit::paint_text(painter, chip.adjusted(look.px(5), look.px(1), 0, 0),
                  {text, kit::sizes::fine, false}, p.background.strong.text, look, false);
}

// ---- commits

const CommitTextsMeasured& CommitRows::measured(std::size_t row) const {
  // `rows` is public and changes size from outside, so the cache catches up here. Entries go by
  // position and may belong to another row after a change, which the comparison below finds out.
  // The reference returned points into this vector and lasts only until the next resize.
  if (measured_.size() != rows.size()) {
    measured_.resize(rows.size());
  }
  const CommitRowLook& r = rows[row];
  CommitTextsMeasured& m = measured_[row];
  // A pass keeps a row's texts shared, so the texts measured are found without reading them.
  if (m.look == look_.generation() && same_text(m.short_id, r.short_id) &&
      same_text(m.subject, r.subject) && m.refs.size() == r.refs.size() &&
      std::equal(m.refs.begin(), m.refs.end(), r.refs.begin(), same_text)) {
    return m;
  }
  m.look = look_.generation();
  // Copies of a `QString` share its data, so the next call can match these without comparing
  // characters.
  m.short_id = r.short_id;
  m.subject = r.subject;
  m.refs = r.refs;
  m.id_width = text_width(r.short_id, kit::sizes::body, true, look_);
  m.subject_extent = kit::text_extent(Wording{r.subject, kit::sizes::body, false}, look_);
  m.ref_widths.clear();
  for (const QString& ref : r.refs) {
    m.ref_widths.push_back(text_width(ref, kit::sizes::fine, true, look_));
  }
  return m;
}

double CommitRows::subject_room_width() const {
  // Measured once per look, as each row's geometry asks for it.
  if (!subject_room_ || subject_room_->first != look_.generation()) {
    subject_room_.emplace(look_.generation(), text_width(QString(subject_room, QLatin1Char('n')),
                                                         kit::sizes::body, false, look_));
  }
  return subject_room_->second;
}

const CommitRows::Advances& CommitRows::advances() const {
  if (!advances_ || advances_->look != look_.generation()) {
    // A sentence's letters and spaces, for the subject's average.
    const QString sentence = QStringLiteral("Make the list measure only what is in view, 2x");
    // The average counts the spaces too, so that it can be multiplied by a subject's whole length.
    advances_ =
        Advances{.look = look_.generation(),
                 .mono_body = text_width(QStringLiteral("0"), kit::sizes::body, true, look_),
                 .mono_fine = text_width(QStringLiteral("0"), kit::sizes::fine, true, look_),
                 .body = text_width(sentence, kit::sizes::body, false, look_) / sentence.size(),
                 .line = kit::line_height(kit::sizes::body, look_)};
  }
  return *advances_;
}

// Gives a height for every row and never calls `measured`, so estimating a long list does not
// shape its ids, subjects and refs.
std::optional<double> CommitRows::estimated_height(std::size_t row, double width) const {
  const CommitRowLook& r = rows[row];
  const Advances& a = advances();
  if (r.refs.empty() && r.badge == 0 && !r.parents_cut) {
    // Most rows of a long history: `commit_geometry`'s guess for a row of no chips and no badge,
    // without the places of its parts, as a list of tens of thousands estimates each row.
    const double tick_w = look_.px(kit::tick_box + 10);
    // These steps repeat `commit_geometry` with `guessed` set and must change with it. For a
    // column of 300 and an id of 8 characters at 7, the subject has 292 - 96 = 196; 60 characters
    // at 6.5 are 390, so 2 lines. At 18 a line that is 36 of content and a body of 44.
    const double inner_x = tick_w + look_.px(8) + look_.px(1);
    const double inner_right = std::max(0.0, width - tick_w) + tick_w - look_.px(8);
    const double beside_x = inner_x + a.mono_body * r.short_id.size() + look_.px(8);
    const bool stacked = inner_right - beside_x < subject_room_width();
    const double column_w = std::max(0.0, inner_right - (stacked ? inner_x : beside_x));
    const double lines =
        std::max(1.0, std::ceil(a.body * r.subject.size() / std::max(1.0, column_w)));
    const double column_h = (stacked ? a.line + look_.px(2) : 0) + lines * a.line;
    const double content_h = std::max({look_.px(20), a.line, column_h});
    const double body_h = std::max(content_h + 2 * look_.px(4), look_.px(kit::tick_box));
    return (r.separator ? std::max(1.0, look_.px(1)) : 0) + body_h;
  }
  // Widths from the counts of characters instead of the shaped texts.
  CommitTextsMeasured guess;
  // Only the widths are filled in, as a guess reads nothing else of the texts.
  guess.id_width = a.mono_body * r.short_id.size();
  guess.subject_extent.width = a.body * r.subject.size();
  for (const QString& ref : r.refs) {
    guess.ref_widths.push_back(a.mono_fine * ref.size());
  }
  return commit_geometry(r, width, look_, guess, subject_room_width(), true).height;
}

// The exact height, with the subject laid out at this width; the text widths come from the cache,
// so a new column width does not measure them again.
double CommitRows::row_height(std::size_t row, double width) const {
  return commit_geometry(rows[row], width, look_, measured(row), subject_room_width()).height;
}

void CommitRows::paint_row(QPainter& painter, std::size_t row, const QRectF& rect,
                           int hover) const {
  const auto& r = rows[row];
  // Everything is drawn in row coordinates from (0, 0) and `rect` gives only the width, so the
  // painter must already stand at the row's top left.
  const auto g = commit_geometry(r, rect.width(), look_, measured(row), subject_room_width());
  if (r.separator) {
    kit::paint_rule(painter, QRectF(0, 0, rect.width(), g.separator), look_);
  }
  kit::paint_tick(painter, g.tick.topLeft(), r.tick, look_);
  // The button gives back the ink that goes with its style, and the id and the subject are drawn
  // in it.
  const QColor ink =
      kit::paint_button(painter, g.button, r.in_run ? ButtonKind::Primary : ButtonKind::Text,
                        status_of(hover), look_);
  kit::paint_text(painter, g.id, {r.short_id, kit::sizes::body, true}, ink, look_, false);
  kit::paint_text(painter, g.subject, {r.subject, kit::sizes::body, false}, ink, look_, true);
  const auto& p = look_.palette();
  // Goes over the refs, not the chips: with `parents_cut` there is one chip more, painted below in
  // the danger colour.
  for (std::size_t i = 0; i < r.refs.size(); ++i) {
    const QRectF& chip = g.chips[i];
    kit::paint_container(painter, chip, palette::chip_style(p.success.weak.color), look_);
    kit::paint_text(painter, chip.adjusted(look_.px(5), look_.px(1), 0, 0),
                    {r.refs[i], kit::sizes::fine, true}, p.success.weak.text, look_, false);
  }
  if (r.parents_cut) {
    const QRectF& chip = g.chips.back();
    kit::paint_container(painter, chip, palette::chip_style(p.danger.base.color), look_);
    kit::paint_text(painter, chip.adjusted(look_.px(5), look_.px(1), 0, 0),
                    {QString::fromLatin1(parents_cut_chip), kit::sizes::fine, true},
                    p.danger.base.text, look_, false);
  }
  paint_badge(painter, g.badge, r.badge, look_);
}

int CommitRows::hit(std::size_t row, QPointF at, double width) const {
  const auto& r = rows[row];
  const auto g = commit_geometry(r, width, look_, measured(row), subject_room_width());
  // Asked before the button, so the tick wins on the edge they share. Its area is widened over the
  // whole tick column but stays as tall as the box. An unknown tick takes no press, and neither do
  // the badge, the rule above, or the room over and under the box.
  if (r.tick != kit::TickState::Unknown &&
      g.tick.adjusted(-look_.px(5), 0, look_.px(5), 0).contains(at)) {
    return TickPart;
  }
  return g.button.contains(at) ? ButtonPart : -1;
}

// ---- files

namespace {

struct FileGeometry {
  // The only field set for a note; its rectangles stay empty.
  double height = 0;
  QRectF tick;
  QRectF button;
  QRectF badge;
  /// The line under the file that names its kept drafts; empty without one.
  QRectF drafts;
};

FileGeometry file_geometry(const FileRowLook& row, double width, const kit::Look& look) {
  FileGeometry g;
  if (row.kind == FileRowLook::Note) {
    const double pad = look.px(8);
    // The note wraps inside a padding of 8 on each side: two lines of 18 make 36 + 16 = 52.
    g.height =
        kit::text_size({row.text, kit::sizes::body, false}, look, std::max(0.0, width - 2 * pad))
            .height() +
        2 * pad;
    return g;
  }
  const double tick_w = look.px(kit::tick_box + 10);
  const double badge_w = badge_width(row.badge, look);
  g.height = look.px(28);
  g.tick = QRectF(look.px(5), (g.height - look.px(kit::tick_box)) / 2, look.px(kit::tick_box),
                  look.px(kit::tick_box));
  g.button = QRectF(tick_w, 0, std::max(0.0, width - tick_w - badge_w), g.height);
  g.badge = QRectF(g.button.right(), 0, badge_w, g.height);
  if (!row.drafts.isEmpty()) {
    const double line = kit::line_height(kit::sizes::fine, look);
    // Placed at the old height before the row grows by it: with a line of 14 it starts at 28 and
    // the row ends at 28 + 14 + 4 = 46. The tick, button and badge keep to the first 28.
    g.drafts =
        QRectF(tick_w + look.px(8), g.height, std::max(0.0, width - tick_w - look.px(16)), line);
    g.height += line + look.px(4);
  }
  return g;
}

}  // namespace

double FileRows::row_height(std::size_t row, double width) const {
  return file_geometry(rows[row], width, look_).height;
}

void FileRows::paint_row(QPainter& painter, std::size_t row, const QRectF& rect, int hover) const {
  const auto& r = rows[row];
  const auto g = file_geometry(r, rect.width(), look_);
  if (r.kind == FileRowLook::Note) {
    const double pad = look_.px(8);
    kit::paint_text(painter, rect.adjusted(pad, pad, -pad, -pad), {r.text, kit::sizes::body, false},
                    look_.color(r.note_role), look_, true);
    return;
  }
  kit::paint_tick(painter, g.tick.topLeft(), r.tick, look_);
  const QColor button_ink =
      kit::paint_button(painter, g.button, r.selected ? ButtonKind::Primary : ButtonKind::Text,
                        status_of(hover), look_);
  // On a selected row the button's own ink stays, as it goes with the "primary" background.
  const QColor ink = r.refused && !r.selected ? look_.palette().danger.base.color : button_ink;
  const double line13 = kit::line_height(kit::sizes::body, look_);
  QRectF inner = g.button.adjusted(look_.px(8), look_.px(4), -look_.px(8), -look_.px(4));
  // Replaces the vertical padding with one line about the button's centre: 18 in a button of 28
  // runs from 5 to 23. `setTop` keeps the bottom edge where it is, so the height has to be set
  // after it.
  inner.setTop(g.button.center().y() - line13 / 2);
  inner.setHeight(line13);
  if (r.kind == FileRowLook::File) {
    const double letter_w = text_width(r.letter, kit::sizes::body, true, look_);
    kit::paint_text(painter, inner, {r.letter, kit::sizes::body, true}, ink, look_, false);
    // The path starts after the letter, but not past the right edge, so a very narrow column
    // leaves it no width rather than a negative one.
    inner.setLeft(std::min(inner.right(), inner.left() + letter_w + look_.px(8)));
  }
  // A long path is cut in its middle, so that its file name shows; a rename's two each in theirs.
  const QString shown =
      r.old_path.isEmpty()
          ? kit::cut_in_middle({r.text, kit::sizes::body, false}, inner.width(), look_)
          : kit::cut_rename({r.old_path, kit::sizes::body, false}, r.text, inner.width(), look_);
  kit::paint_text(painter, inner, {shown, kit::sizes::body, false}, ink, look_, false);
  paint_badge(painter, g.badge, r.badge, look_);
  if (!r.drafts.isEmpty()) {
    const QRectF& at = g.drafts;
    kit::paint_text(painter, at,
                    {kit::cut_in_middle({r.drafts, kit::sizes::fine, false}, at.width(), look_),
                     kit::sizes::fine, false},
                    look_.color(palette::Role::PrimaryStrong), look_, false);
  }
}

int FileRows::hit(std::size_t row, QPointF at, double width) const {
  const auto& r = rows[row];
  // A note has no parts to press, and its geometry has no rectangles to test.
  if (r.kind == FileRowLook::Note) {
    return -1;
  }
  const auto g = file_geometry(r, width, look_);
  if (r.tick != kit::TickState::Unknown &&
      g.tick.adjusted(-look_.px(5), 0, look_.px(5), 0).contains(at)) {
    return TickPart;
  }
  // The button ends above the drafts line, so a press on that line hits nothing, as does one on
  // the badge.
  return g.button.contains(at) ? ButtonPart : -1;
}

}  // namespace drevik::window::panels
