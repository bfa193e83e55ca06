/*
 * Turns the old and new text of a file into a rendered diff. The given sides are highlighted, at
 * once when there are two, then aligned into rows by the engine's line pairs, or drawn as one
 * wholly changed side when there are none. The changed rows and their context are cut into keyed
 * hunks, and the raw texts supply the note, the notices and the line-end facts. Hunks and note
 * both read the rows, so the rows are moved into the result only after them.
 */
#include "render/rows.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "keys/keys.hpp"
#include "threads/at_once.hpp"

namespace drevik::render {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; a byte of another form starts a character.
bool is_char_start(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t line_length(const StyledLine& pieces) {
  std::size_t length = 0;
  for (const auto& piece : pieces) {
    length += piece.text.size();
  }
  return length;
}

// Whether the run texts of the two sides, each concatenated, are the same bytes.
bool same_text(const model::RowSide& a, const model::RowSide& b) {
  std::size_t run_a = 0, at_a = 0, run_b = 0, at_b = 0;
  while (true) {
    // Finished and empty runs are skipped first, so both positions have at least one byte left and
    // each turn moves on. With "ab", "c" against "a", "bc" the turns compare a, b and c, one byte
    // at a time.
    while (run_a < a.runs.size() && at_a == a.runs[run_a].text.size()) {
      ++run_a;
      at_a = 0;
    }
    while (run_b < b.runs.size() && at_b == b.runs[run_b].text.size()) {
      ++run_b;
      at_b = 0;
    }
    if (run_a == a.runs.size() || run_b == b.runs.size()) {
      return run_a == a.runs.size() && run_b == b.runs.size();
    }
    const std::string& text_a = a.runs[run_a].text;
    const std::string& text_b = b.runs[run_b].text;
    const std::size_t length = std::min(text_a.size() - at_a, text_b.size() - at_b);
    if (text_a.compare(at_a, length, text_b, at_b, length) != 0) {
      return false;
    }
    at_a += length;
    at_b += length;
  }
}

// An absent index, an absent side or an index past the side's lines gives no side; align_rows then
// makes a one-sided row or drops the pair. A line without an entry in `changes` comes out with
// nothing marked.
std::optional<model::RowSide> pair_side(const std::optional<std::uint32_t>& index,
                                        const std::vector<StyledLine>* lines,
                                        const model::LineChanges& changes) {
  if (!index || lines == nullptr || *index >= lines->size()) {
    return std::nullopt;
  }
  const auto found = changes.find(*index);
  return highlight_runs(*index, (*lines)[*index],
                        found == changes.end() ? nullptr : &found->second);
}

// What a cut file leaves out: the lines of each side after the last one of the rows.
std::string truncation_note(const std::vector<model::DiffRow>& rows,
                            std::optional<std::string_view> old_text,
                            std::optional<std::string_view> new_text) {
  std::uint32_t old_last = 0;
  std::uint32_t new_last = 0;
  for (const model::DiffRow& row : rows) {
    old_last = row.old_side ? row.old_side->line_number : old_last;
    new_last = row.new_side ? row.new_side->line_number : new_last;
  }
  std::string left_out;
  const auto side = [&](const char* word, std::optional<std::string_view> text,
                        std::uint32_t last) {
    // An absent text counts as 0 lines, so the note does not name it.
    const std::size_t lines = text ? count_lines(*text) : 0;
    if (lines > last) {
      left_out +=
          fmt::format("{}{} lines {}–{}", left_out.empty() ? "" : " and ", word, last + 1, lines);
    }
  };
  side("old", old_text, old_last);
  side("new", new_text, new_last);
  return fmt::format("diff truncated at {} rows: {} not shown, so it is read only when ticked",
                     model::max_diff_rows, left_out);
}

// How a text's lines end: counted line feeds, and those with a carriage return before them.
struct Endings {
  std::size_t feeds = 0;
  std::size_t crlf = 0;

  [[nodiscard]] bool all_crlf() const { return feeds > 0 && crlf == feeds; }
  [[nodiscard]] std::string_view word() const {
    // No line feeds has to be tested first, because crlf == feeds holds for 0 and 0 as well.
    return feeds == 0 ? "no line ends" : crlf == feeds ? "CRLF" : crlf == 0 ? "LF" : "mixed";
  }
};

Endings endings_of(std::string_view text) {
  Endings out;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    ++out.feeds;
    out.crlf += at > 0 && text[at - 1] == '\r' ? 1U : 0U;
  }
  return out;
}

// The numbers of the lines that end with a carriage return, when some do and some do not.
std::vector<std::uint32_t> mixed_cr_lines(std::string_view text, const Endings& endings) {
  std::vector<std::uint32_t> lines;
  if (endings.crlf == 0 || endings.crlf == endings.feeds) {
    return lines;
  }
  lines.reserve(endings.crlf);
  std::uint32_t number = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    // Counted from 1, like the line numbers of the rows. "a\r\nb\nc\r\n" has 3 feeds, 2 of them
    // CRLF, and gives 1 and 3. Text after the last line feed is not looked at.
    ++number;
    if (at > 0 && text[at - 1] == '\r') {
      lines.push_back(number);
    }
  }
  return lines;
}

// The text without what `drop` picks out: a carriage return before a line feed, or blanks.
template <class Drop>
std::string without(std::string_view text, Drop&& drop) {
  // `drop` gets the whole text and a position, not just a byte, so that it can look at the byte
  // that follows.
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!drop(text, at)) {
      out += text[at];
    }
  }
  return out;
}

// What the header says of a change that the rows cannot show: the two sides differ only in how
// their lines end, or only in blanks.
std::vector<std::string> change_notes(std::string_view old_text, std::string_view new_text) {
  if (old_text == new_text) {
    return {};
  }
  const auto line_end = [](std::string_view text, std::size_t at) {
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
  };
  // Tested before the blanks, which include the carriage return: a change from LF to CRLF would
  // pass that test too and get the less exact notice.
  if (without(old_text, line_end) == without(new_text, line_end)) {
    return {fmt::format("line endings only: {} → {}", endings_of(old_text).word(),
                        endings_of(new_text).word())};
  }
  // The line feed is not among the blanks, so joining two lines or adding a last line feed is no
  // blanks-only change.
  const auto blank = [](std::string_view text, std::size_t at) {
    const char c = text[at];
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
  };
  if (without(old_text, blank) == without(new_text, blank)) {
    return {"blanks only: the two sides differ in spaces, tabs or line ends alone"};
  }
  return {};
}

}  // namespace

model::RowSide line_side(std::uint32_t index, const StyledLine& pieces,
                         const std::vector<bool>& mask) {
  // Offsets count from the start of the line, not of the piece; bytes past the end of the mask are
  // unchanged.
  const auto mask_at = [&mask](std::size_t offset) { return offset < mask.size() && mask[offset]; };
  model::RowSide side{.line_number = index + 1, .changed = false, .runs = {}};
  std::size_t offset = 0;
  for (const auto& piece : pieces) {
    const std::string& text = piece.text;
    std::size_t run_start = 0;
    // Closes the run that began at run_start and takes its flag from the mask at its first byte.
    // One changed run makes the whole side changed.
    const auto emit = [&](std::size_t end) {
      const bool changed = mask_at(offset + run_start);
      side.runs.push_back(model::StyledRun{.text = text.substr(run_start, end - run_start),
                                           .colour = piece.colour,
                                           .bold = piece.bold,
                                           .changed = changed});
      side.changed = side.changed || changed;
      run_start = end;
    };
    // For pieces "int" and " x" with only byte 4 marked, the first piece stays whole, and the
    // second is cut at its byte 1 (offset 3 + 1) into " " unchanged and "x" changed.
    for (std::size_t at = 1; at < text.size(); ++at) {
      if (is_char_start(text[at]) && mask_at(offset + at) != mask_at(offset + run_start)) {
        emit(at);
      }
    }
    // The loop leaves the last run open. An empty piece makes no run.
    if (!text.empty()) {
      emit(text.size());
    }
    offset += text.size();
  }
  return side;
}

model::RowSide highlight_runs(std::uint32_t index, const StyledLine& pieces,
                              const std::vector<model::ByteRange>* ranges) {
  std::vector<bool> mask(line_length(pieces), false);
  if (ranges != nullptr) {
    for (const auto& range : *ranges) {
      // Clamping both ends keeps the writes inside the mask: on a line of 5 bytes the range 3 to 9
      // marks bytes 3 and 4, and 4 to 2 marks none.
      const auto start = std::min<std::uint64_t>(range.start, mask.size());
      const auto end = std::min<std::uint64_t>(range.end, mask.size());
      for (auto at = start; at < end; ++at) {
        mask[at] = true;
      }
    }
  }
  return line_side(index, pieces, mask);
}

std::size_t count_lines(std::string_view text) {
  const auto newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // "a\nb" is 2 lines, "a\n" is 1 and an empty text is 0.
  return newlines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

bool row_changed(const model::DiffRow& row) {
  if (row.old_side.has_value() != row.new_side.has_value()) {
    return true;
  }
  return (row.old_side && row.old_side->changed) || (row.new_side && row.new_side->changed);
}

AlignedRows align_rows(const std::vector<StyledLine>* old_lines,
                       const std::vector<StyledLine>* new_lines, model::ChangeStatus status,
                       const model::EngineDiff* engine) {
  AlignedRows aligned;
  // An engine result without pairs is treated like none at all.
  if (engine == nullptr || engine->pairs.empty()) {
    // One side only, every byte of it changed.
    const bool use_old = new_lines == nullptr || status == model::ChangeStatus::Deleted;
    const std::vector<StyledLine>* lines = use_old ? old_lines : new_lines;
    if (lines == nullptr) {
      return aligned;
    }
    const std::size_t count = std::min(lines->size(), model::max_diff_rows);
    aligned.truncated = lines->size() > model::max_diff_rows;
    aligned.rows.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
      const StyledLine& pieces = (*lines)[index];
      // An empty line has no byte to mark, so its side stays unchanged; the row still counts as
      // changed, because row_changed sees that the other side is missing.
      model::RowSide side = line_side(static_cast<std::uint32_t>(index), pieces,
                                      std::vector<bool>(line_length(pieces), true));
      aligned.rows.push_back(use_old ? model::DiffRow{std::move(side), std::nullopt}
                                     : model::DiffRow{std::nullopt, std::move(side)});
    }
    return aligned;
  }

  const std::size_t count = std::min(engine->pairs.size(), model::max_diff_rows);
  aligned.truncated = engine->pairs.size() > model::max_diff_rows;
  aligned.rows.reserve(count);
  for (std::size_t at = 0; at < count; ++at) {
    const model::LinePair& pair = engine->pairs[at];
    model::DiffRow row{pair_side(pair.old_index, old_lines, engine->old_changes),
                       pair_side(pair.new_index, new_lines, engine->new_changes)};
    // Only the sides are marked, not their runs: the row gets into a hunk, while no single run is
    // shown as changed. The texts are compared across run borders, since the two sides may be cut
    // at different places.
    if (row.old_side && row.new_side && !row.old_side->changed && !row.new_side->changed &&
        !same_text(*row.old_side, *row.new_side)) {
      // Texts that differ where the engine marked nothing (white space, line endings).
      row.old_side->changed = true;
      row.new_side->changed = true;
    }
    // A pair that yields no side at all is dropped, so a row's index can be lower than that of its
    // pair.
    if (row.old_side || row.new_side) {
      aligned.rows.push_back(std::move(row));
    }
  }
  return aligned;
}

std::vector<model::DiffHunk> cut_hunks(std::span<const model::DiffRow> rows) {
  // Half-open ranges of row indices, in rising order, since the rows are walked from first to
  // last.
  std::vector<std::pair<std::size_t, std::size_t>> windows;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (!row_changed(rows[index])) {
      continue;
    }
    // Taking the smaller of the two keeps the unsigned subtraction from wrapping near the first
    // row: row 1 starts at 0.
    const std::size_t start = index - std::min(index, hunk_context_rows);
    const std::size_t end = std::min(index + hunk_context_rows + 1, rows.size());
    // Touching windows merge too. Changed rows 5 and 12 give 2 to 9 and 9 to 16, which become 2 to
    // 16; rows 5 and 13 give 2 to 9 and 10 to 17, which stay apart.
    if (!windows.empty() && windows.back().second >= start) {
      windows.back().second = end;
    } else {
      windows.emplace_back(start, end);
    }
  }
  std::vector<model::DiffHunk> hunks;
  hunks.reserve(windows.size());
  for (const auto& [start, end] : windows) {
    // The key is made from the rows of the window alone, while start and end are indices into all
    // rows of the file.
    model::DiffHunk hunk = keys::hunk_key(rows.subspan(start, end - start));
    hunk.start = start;
    hunk.end = end;
    hunks.push_back(std::move(hunk));
  }
  return hunks;
}

model::FileDiff render_file_diff(const Highlighter& highlighter, const HighlightSnapshot& snapshot,
                                 std::string path, std::optional<std::string> old_path,
                                 model::ChangeStatus status,
                                 std::optional<std::string_view> old_text,
                                 std::optional<std::string_view> new_text,
                                 const model::EngineDiff* engine, const StopAsked& stop) {
  const std::uint64_t max_lines = highlighter.highlight_max_lines();
  // One side over the limit is enough. In this function the value only decides the note.
  const bool plain = (old_text && count_lines(*old_text) > max_lines) ||
                     (new_text && count_lines(*new_text) > max_lines);

  // The two sides are highlighted at once, the old one on a thread of its own (each borrows a
  // syntax repository of its own); without that thread, one after the other.
  std::optional<std::vector<StyledLine>> old_lines;
  std::optional<std::vector<StyledLine>> new_lines;
  // The two lambdas write to different variables and share only what they read, so they can run at
  // once. Both refer to `path`, which must therefore not be moved from until they are done.
  const auto highlight_old = [&] {
    old_lines = highlighter.highlight_side(
        snapshot, std::filesystem::path(old_path ? *old_path : path), *old_text, stop);
  };
  const auto highlight_new = [&] {
    new_lines = highlighter.highlight_side(snapshot, std::filesystem::path(path), *new_text, stop);
  };
  if (old_text && new_text) {
    threads::run_at_once(highlight_new, highlight_old);
  } else if (old_text) {
    highlight_old();
  } else if (new_text) {
    highlight_new();
  }

  AlignedRows aligned = align_rows(old_lines ? &*old_lines : nullptr,
                                   new_lines ? &*new_lines : nullptr, status, engine);
  std::vector<model::DiffHunk> hunks = cut_hunks(aligned.rows);

  // The first case that fits wins, a cut file before all others. The empty-file case relies on at
  // least one text being given.
  std::optional<std::string> note;
  if (aligned.truncated) {
    note = truncation_note(aligned.rows, old_text, new_text);
  } else if (hunks.empty() && (!old_text || !new_text) &&
             (old_text ? *old_text : *new_text).empty()) {
    // One side with lines always gives changed rows, so this is reached for a text without any.
    note = status == model::ChangeStatus::Deleted ? "empty file, deleted" : "empty file";
  } else if (hunks.empty()) {
    note = "no textual changes";
  } else if (plain) {
    note = fmt::format("over {} lines, so not highlighted", max_lines);
  } else {
    // The sides within the line limit may still be cut by the highlighting's byte bounds.
    HighlightCut cut = HighlightCut::None;
    // A long line on either side outranks a long side: LongSide followed by LongLine ends as
    // LongLine, and a LongLine found first is kept whatever comes next.
    for (const auto& text : {old_text, new_text}) {
      const HighlightCut side = text ? highlight_cut(*text) : HighlightCut::None;
      if (side == HighlightCut::LongLine || cut == HighlightCut::None) cut = side;
    }
    if (cut == HighlightCut::LongLine) {
      note =
          fmt::format("a line over {} bytes, so not highlighted past them", highlight_line_bytes);
    } else if (cut == HighlightCut::LongSide) {
      note = fmt::format("over {} bytes, so not highlighted past them", highlight_side_bytes);
    }
  }

  // An empty text has no last line to leave open, so it does not count as unended.
  const auto unended = [](const std::optional<std::string_view>& text) {
    return text && !text->empty() && text->back() != '\n';
  };
  model::FileDiff rendered{.path = std::move(path),
                           .old_path = std::move(old_path),
                           .status = status,
                           .language = engine != nullptr ? engine->language : std::string("Text"),
                           .rows = std::move(aligned.rows),
                           .hunks = std::move(hunks),
                           .note = std::move(note),
                           .pictures = std::nullopt};
  // Moving the rows out above leaves this flag as it was.
  rendered.cut = aligned.truncated;
  // With one text there is nothing to compare, and the notices stay as they were made.
  if (old_text && new_text) {
    rendered.notices = change_notes(*old_text, *new_text);
  }
  if (old_text) {
    // The list of lines is filled only for mixed ends; when each line feed has its carriage
    // return, old_crlf alone tells it.
    const Endings endings = endings_of(*old_text);
    rendered.old_crlf = endings.all_crlf();
    rendered.old_cr_lines = mixed_cr_lines(*old_text, endings);
  }
  if (new_text) {
    const Endings endings = endings_of(*new_text);
    rendered.new_crlf = endings.all_crlf();
    rendered.new_cr_lines = mixed_cr_lines(*new_text, endings);
  }
  rendered.old_unended = unended(old_text);
  rendered.new_unended = unended(new_text);
  return rendered;
}

model::FileDiff render_file_diff(const Highlighter& highlighter, std::string path,
                                 std::optional<std::string> old_path, model::ChangeStatus status,
                                 std::optional<std::string_view> old_text,
                                 std::optional<std::string_view> new_text,
                                 const model::EngineDiff* engine) {
  // One snapshot serves both sides, so they share the same theme and `[languages]` table.
  return render_file_diff(highlighter, highlighter.snapshot(), std::move(path), std::move(old_path),
                          status, old_text, new_text, engine);
}

}  // namespace drevik::render
