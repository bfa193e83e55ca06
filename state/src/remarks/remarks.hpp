#pragma once

// Remarks and everything around them: stored rows and back, the number of the next remark, where
// cards, the selection bar and the editors stand among the diff panel's rows, labels, quoted lines
// and the commit references of a run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "layout/layout.hpp"
#include "model/commit.hpp"
#include "model/file_diff.hpp"
#include "model/progress_store.hpp"
#include "records/records.hpp"

namespace drevik::remarks {

using records::CommitRef;
using records::Draft;
using records::Remark;
using records::Selection;
using records::Side;
using records::SideLine;

/// A remark's card: its position in the review's remark list.
struct RemarkCard {
  std::size_t remark = 0;

  friend bool operator==(const RemarkCard&, const RemarkCard&) = default;
};

/// The bar under the selected lines (or the cursor's line).
struct SelectionBar {
  Selection selection;

  friend bool operator==(const SelectionBar&, const SelectionBar&) = default;
};

/// The remark editor of a draft on lines, in the selection bar's place.
struct LineEditor {
  Selection selection;

  friend bool operator==(const LineEditor&, const LineEditor&) = default;
};

/// The remark editor of a draft on the whole file.
struct FileEditor {
  friend bool operator==(const FileEditor&, const FileEditor&) = default;
};

/// One row of the diff panel, in display order. A hunk header's side tells its lines' side.
using PanelRow = std::variant<layout::HunkHeader, layout::LayoutRow, RemarkCard, SelectionBar,
                              LineEditor, FileEditor>;

/// The stored row of a remark filed under the scope key.
[[nodiscard]] model::NoteRow note_from_remark(const Remark& remark, std::string_view scope);

/// A stored row brought back onto the commits of a run.
[[nodiscard]] Remark remark_from_note(const model::NoteRow& row, std::vector<CommitRef> commits);

/// The number n of an ident "c{n}"; none for an ident of another form.
[[nodiscard]] std::optional<std::uint64_t> remark_number(std::string_view ident);

/// The largest number among the rows' idents "c{n}", or 0.
[[nodiscard]] std::uint64_t next_remark_number(std::span<const model::NoteRow> rows);

/// The rows of the diff panel: the layout rows with hunk headers, the remarks of this file and run,
/// the selection bar and the open draft's editor.
[[nodiscard]] std::vector<PanelRow> place_remarks(
    const model::FileDiff& diff, std::span<const layout::LayoutRow> rows,
    std::span<const Remark> remarks, std::span<const std::string> run_ids,
    const Selection& selection, std::optional<SideLine> cursor, const std::optional<Draft>& draft);

/// The remark's entry in the review panel: "abc1234..def5678  src/main.rs:3–9".
[[nodiscard]] std::string remark_location_label(const Remark& remark);

/// The caption of the remark's card: "c3 · on the file", "c4 · new lines 9–12".
[[nodiscard]] std::string remark_scope_caption(const Remark& remark);

/// The sign of a remark sent in an earlier review: "sent 2026-03-01", the day of its first
/// sending (UTC); none for a remark not sent yet.
[[nodiscard]] std::optional<std::string> sent_label(const Remark& remark);

/// The texts of the side's lines first to last, joined by line feeds; empty when there is none.
[[nodiscard]] std::string quoted_lines(const model::FileDiff& diff, Side side, std::uint32_t first,
                                       std::uint32_t last);

/// The ids of the commits first to last; empty when the positions do not fit the list.
[[nodiscard]] std::vector<std::string> span_ids(std::span<const model::Commit> commits,
                                                std::size_t first, std::size_t last);

/// The references of the commits first to last; empty when the positions do not fit the list.
[[nodiscard]] std::vector<CommitRef> span_commit_refs(std::span<const model::Commit> commits,
                                                      std::size_t first, std::size_t last);

/// The line's text: the texts of its runs joined.
[[nodiscard]] std::string side_text(const model::RowSide& side);

}  // namespace drevik::remarks
