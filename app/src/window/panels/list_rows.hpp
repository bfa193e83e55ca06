#pragma once

// The rows of the commit and file lists: what they show and how they are painted.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "window/kit/look.hpp"
#include "window/kit/paint.hpp"
#include "window/kit/painted_list.hpp"
#include "window/kit/palette.hpp"

namespace drevik::window::panels {

/// The parts of a list row that take a press; the badge takes none.
enum RowPart : int { TickPart = 0, ButtonPart = 1 };

/// Texts that share their data are equal without a look at their characters: a long history's
/// rows are compared every pass.
[[nodiscard]] inline bool same_text(const QString& a, const QString& b) {
  return a.isSharedWith(b) || a == b;
}

/// What a commit row shows.
struct CommitRowLook {
  bool separator = false;  ///< a rule above: not joined to the row before
  kit::TickState tick = kit::TickState::Unknown;
  bool in_run = false;  ///< "primary" style
  QString short_id;
  QString subject;
  std::vector<QString> refs;
  std::size_t badge = 0;
  /// The shallow file cuts the commit from its parents: a danger chip after the refs says so.
  bool parents_cut = false;
  friend bool operator==(const CommitRowLook& a, const CommitRowLook& b) {
    return a.separator == b.separator && a.tick == b.tick && a.in_run == b.in_run &&
           a.badge == b.badge && a.parents_cut == b.parents_cut &&
           same_text(a.short_id, b.short_id) && same_text(a.subject, b.subject) &&
           a.refs.size() == b.refs.size() &&
           std::equal(a.refs.begin(), a.refs.end(), b.refs.begin(), same_text);
  }
};

/// What a row of the files list shows: the commit description entry, a note, or a file.
struct FileRowLook {
  enum Kind { Description, Note, File };
  Kind kind = File;
  kit::TickState tick = kit::TickState::Unknown;
  bool selected = false;  ///< "primary" style
  QString letter;         ///< the status letter of a file
  QString text;           ///< the entry's text, the note, or the path
  palette::Role note_role = palette::Role::Dim;
  std::size_t badge = 0;
  QString old_path;      ///< a renamed file's old path, shown before the path; else empty
  bool refused = false;  ///< a path that is never read: letter and path in the danger ink
  QString drafts;        ///< the drafts kept aside on the file, shown under it; else empty
  friend bool operator==(const FileRowLook&, const FileRowLook&) = default;
};

/// The chip of a commit whose parents the repository's shallow file cuts.
inline constexpr const char* parents_cut_chip = "parents cut (shallow)";

/// Whether two looks of a commit row differ in what sets the row's height.
[[nodiscard]] bool same_height(const CommitRowLook& a, const CommitRowLook& b);
[[nodiscard]] bool same_height(const FileRowLook& a, const FileRowLook& b);

/// What of a commit row's texts holds at every width of the column, measured once per look: a
/// drag of the divider measures every row again at each step.
struct CommitTextsMeasured {
  std::optional<std::uint64_t> look;  ///< the look's generation they were measured with
  QString short_id;
  QString subject;
  std::vector<QString> refs;
  double id_width = 0;
  kit::TextExtent subject_extent;
  std::vector<double> ref_widths;
};

/// The rows of the commits list, painted from their looks.
class CommitRows : public kit::RowPainter {
 public:
  explicit CommitRows(const kit::Look& look) : look_(look) {}
  std::vector<CommitRowLook> rows;

  std::size_t row_count() const override { return rows.size(); }
  double row_height(std::size_t row, double width) const override;
  /// From the lengths of the row's texts, without laying them out: a long history's rows are
  /// measured only as they come into view.
  std::optional<double> estimated_height(std::size_t row, double width) const override;
  void paint_row(QPainter& painter, std::size_t row, const QRectF& rect, int hover) const override;
  int hit(std::size_t row, QPointF at, double width) const override;
  kit::ItemAccess row_access(std::size_t row) const override;

 private:
  /// Advances of a character in the row's faces, in this look.
  struct Advances {
    std::uint64_t look = 0;
    double mono_body = 0;
    double mono_fine = 0;
    double body = 0;  ///< the average of a sentence's
    double line = 0;  ///< the line height of the body size
  };
  const Advances& advances() const;
  /// The measures of the row's texts, taken again when the row holds other texts or the look
  /// changed.
  const CommitTextsMeasured& measured(std::size_t row) const;
  /// The width of the subject's least room beside the id, in this look.
  double subject_room_width() const;

  const kit::Look& look_;
  mutable std::vector<CommitTextsMeasured> measured_;
  mutable std::optional<std::pair<std::uint64_t, double>> subject_room_;
  mutable std::optional<Advances> advances_;
};

/// The rows of the files list, painted from their looks.
class FileRows : public kit::RowPainter {
 public:
  explicit FileRows(const kit::Look& look) : look_(look) {}
  std::vector<FileRowLook> rows;

  std::size_t row_count() const override { return rows.size(); }
  double row_height(std::size_t row, double width) const override;
  void paint_row(QPainter& painter, std::size_t row, const QRectF& rect, int hover) const override;
  int hit(std::size_t row, QPointF at, double width) const override;
  kit::ItemAccess row_access(std::size_t row) const override;

 private:
  const kit::Look& look_;
};

/// The width `count_badge` takes for n: nothing for 0.
[[nodiscard]] double badge_width(std::size_t n, const kit::Look& look);
/// Paints `count_badge`(n) centred vertically at the left of the rectangle.
void paint_badge(QPainter& painter, const QRectF& rect, std::size_t n, const kit::Look& look);

}  // namespace drevik::window::panels
