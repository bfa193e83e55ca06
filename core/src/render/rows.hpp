// Rendered diffs: highlighted lines aligned into rows, with their hunks and keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/commit.hpp"
#include "model/engine.hpp"
#include "model/file_diff.hpp"
#include "render/highlight.hpp"

namespace drevik::render {

/// The context rows kept before and after each changed row of a hunk.
inline constexpr std::size_t hunk_context_rows = 3;

/// One line of one side: its styled pieces cut into runs where the changed-byte mask flips,
/// never inside a UTF-8 character and never across two pieces. Line number is index + 1.
[[nodiscard]] model::RowSide line_side(std::uint32_t index, const StyledLine& pieces,
                                       const std::vector<bool>& mask);

/// One line of one side with the engine's changed byte ranges of that line (none: nothing
/// changed); ranges are clamped to the line, empty and reversed ones mark nothing.
[[nodiscard]] model::RowSide highlight_runs(std::uint32_t index, const StyledLine& pieces,
                                            const std::vector<model::ByteRange>* ranges);

/// The number of lines of a text as the highlighting limit counts them: the "\n" characters,
/// plus one when text follows the last of them.
[[nodiscard]] std::size_t count_lines(std::string_view text);

/// Whether a row counts as changed: a present side is changed, or only one side is present.
[[nodiscard]] bool row_changed(const model::DiffRow& row);

/// The aligned rows of a file, and whether the row limit cut them.
struct AlignedRows {
  std::vector<model::DiffRow> rows;
  bool truncated = false;
};

/// The rows made from the highlighted lines of the sides that exist and the engine's diff (none
/// when no engine ran). Without line pairs the file is drawn one-sided: the old side when there
/// is no new side or the file was deleted, else the new side, every line wholly changed.
[[nodiscard]] AlignedRows align_rows(const std::vector<StyledLine>* old_lines,
                                     const std::vector<StyledLine>* new_lines,
                                     model::ChangeStatus status, const model::EngineDiff* engine);

/// The hunks of a file's rows, each with three rows of context around its changed rows and its
/// identity keys; hunks closer than that merge, so they never overlap or touch.
[[nodiscard]] std::vector<model::DiffHunk> cut_hunks(std::span<const model::DiffRow> rows);

/// Renders one text file: highlights the given sides with one snapshot of the theme and the
/// `[languages]` table, aligns them by the engine's diff and cuts hunks, with at most one note.
/// The engine diff is given exactly when both texts are. Never fails; once `stop` says nobody
/// waits for it, the sides come out plain.
[[nodiscard]] model::FileDiff render_file_diff(
    const Highlighter& highlighter, const HighlightSnapshot& snapshot, std::string path,
    std::optional<std::string> old_path, model::ChangeStatus status,
    std::optional<std::string_view> old_text, std::optional<std::string_view> new_text,
    const model::EngineDiff* engine, const StopAsked& stop = {});

/// The same with the highlighter's current snapshot.
[[nodiscard]] model::FileDiff render_file_diff(const Highlighter& highlighter, std::string path,
                                               std::optional<std::string> old_path,
                                               model::ChangeStatus status,
                                               std::optional<std::string_view> old_text,
                                               std::optional<std::string_view> new_text,
                                               const model::EngineDiff* engine);

}  // namespace drevik::render
