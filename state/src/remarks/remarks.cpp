/*
 * Turns remarks into stored rows and back, numbers and labels them, and merges them with a diff's
 * layout rows into the one list the panel shows. The merge finds the layout row of each wanted
 * line, sorts cards and editors into those for the top, those under a row and those for the end,
 * then walks the layout rows once to put everything out in order. No state is kept between calls.
 * Cards refer to remarks by position, so a panel list fits only the remark list it was made from.
 */
#include "remarks/remarks.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include <fmt/format.h>

namespace drevik::remarks {

namespace {

using layout::LayoutRow;

bool is_line_scope(records::DraftScope scope) {
  return scope == records::DraftScope::OldLines || scope == records::DraftScope::NewLines;
}

// The ids must agree in number and order: a remark on commits a, b is not on the run a, b, c.
bool on_run(const Remark& remark, std::span<const std::string> run_ids) {
  return std::equal(remark.commits.begin(), remark.commits.end(), run_ids.begin(), run_ids.end(),
                    [](const CommitRef& commit, const std::string& id) { return commit.id == id; });
}

// The reference points into `row` and must not outlive it; it is empty when the row has no line on
// that side.
const std::optional<model::RowSide>& side_of(const model::DiffRow& row, Side side) {
  return side == Side::Old ? row.old_side : row.new_side;
}

// Where each of the wanted lines (sorted, no repeats) is laid out: the position of the first
// layout row that shows it. One pass over the rows, and none when nothing is wanted.
std::map<SideLine, std::size_t> find_lines(const model::FileDiff& diff,
                                           std::span<const LayoutRow> rows,
                                           std::span<const SideLine> wanted) {
  std::map<SideLine, std::size_t> found;
  if (wanted.empty()) {
    return found;
  }
  const auto put = [&](const model::DiffRow& row, Side side, std::size_t at) {
    if (const std::optional<model::RowSide>& line = side_of(row, side)) {
      const SideLine key{side, line->line_number};
      if (std::ranges::binary_search(wanted, key)) {
        found.emplace(key, at);
      }
    }
  };
  // Stops once every wanted line is found. A repeat in `wanted` would keep `found` smaller for
  // good and force a walk over all the rows.
  for (std::size_t at = 0; at < rows.size() && found.size() < wanted.size(); ++at) {
    const LayoutRow& row = rows[at];
    // A fold shows no line, and an index past the diff's rows is passed over so that the access
    // below stays in range.
    if (row.kind == LayoutRow::Kind::Fold || row.index >= diff.rows.size()) {
      continue;
    }
    const model::DiffRow& diff_row = diff.rows[row.index];
    // A whole or paired row shows both sides of its diff row, so either side's line may be found
    // there; any other row shows only its own side.
    if (row.kind == LayoutRow::Kind::Whole || row.paired) {
      put(diff_row, Side::Old, at);
      put(diff_row, Side::New, at);
    } else {
      put(diff_row, row.side, at);
    }
  }
  return found;
}

}  // namespace

std::string side_text(const model::RowSide& side) {
  std::string text;
  for (const model::StyledRun& run : side.runs) {
    text += run.text;
  }
  return text;
}

// What is left unset carries meaning: no path is a remark on the commits, a path without a side
// one on the whole file. `remark_from_note` reads it back by the same rule. The commits themselves
// are not put in the row.
model::NoteRow note_from_remark(const Remark& remark, std::string_view scope) {
  model::NoteRow row;
  row.scope = std::string(scope);
  row.ident = remark.ident;
  if (remark.location) {
    row.path = remark.location->path;
    if (const std::optional<records::QuotedLines>& lines = remark.location->lines) {
      row.side = std::string(review::side_word(lines->side));
      row.start = lines->start;
      row.finish = lines->end;
      row.quoted = lines->quoted;
    }
  }
  row.body = remark.body;
  row.sent = remark.sent;
  return row;
}

Remark remark_from_note(const model::NoteRow& row, std::vector<CommitRef> commits) {
  Remark remark;
  remark.ident = row.ident;
  remark.commits = std::move(commits);
  if (row.path) {
    records::Location location{*row.path, std::nullopt};
    if (row.side) {
      // Any side word but "old" is read as the new side.
      location.lines = records::QuotedLines{*row.side == "old" ? Side::Old : Side::New, row.start,
                                            row.finish, row.quoted};
    }
    remark.location = std::move(location);
  }
  remark.body = row.body;
  remark.sent = row.sent;
  return remark;
}

std::optional<std::string> sent_label(const Remark& remark) {
  if (!remark.sent) {
    return std::nullopt;
  }
  // "2026-03-01T09:05:00Z": the day before the T; a stamp of another form is shown whole.
  const std::string_view stamp = *remark.sent;
  const std::size_t t = stamp.find('T');
  return "sent " + std::string(t == 10 ? stamp.substr(0, t) : stamp);
}

std::optional<std::uint64_t> remark_number(std::string_view ident) {
  if (!ident.starts_with('c')) {
    return std::nullopt;
  }
  ident.remove_prefix(1);
  // from_chars takes no plus sign; one is allowed here.
  if (ident.starts_with('+')) {
    ident.remove_prefix(1);
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(ident.data(), ident.data() + ident.size(), number);
  // `from_chars` stops quietly at the first character that is no digit, so the end is compared
  // too: "c12" and "c+12" give 12, while "c", "c12x" and a number too large for 64 bits give none.
  if (ident.empty() || error != std::errc() || end != ident.data() + ident.size()) {
    return std::nullopt;
  }
  return number;
}

// Compares numbers, not text: c2, c10 and x7 give 10. The result is itself in use unless it is 0;
// idents of another form count as 0.
std::uint64_t next_remark_number(std::span<const model::NoteRow> rows) {
  std::uint64_t largest = 0;
  for (const model::NoteRow& row : rows) {
    largest = std::max(largest, remark_number(row.ident).value_or(0));
  }
  return largest;
}

std::vector<PanelRow> place_remarks(const model::FileDiff& diff, std::span<const LayoutRow> rows,
                                    std::span<const Remark> remarks,
                                    std::span<const std::string> run_ids,
                                    const Selection& selection, std::optional<SideLine> cursor,
                                    const std::optional<Draft>& draft) {
  const std::optional<std::string> editing = draft ? draft->edited_ident : std::nullopt;
  // The remark being edited gets no card while its draft is open.
  const auto shown = [&](const Remark& remark) {
    return remark.location && remark.location->path == diff.path && on_run(remark, run_ids) &&
           !(editing && remark.ident == *editing);
  };
  std::optional<Selection> bar;
  // A selection wins over the cursor's line. With neither there is no bar, and then no line editor
  // either.
  if (selection.side) {
    bar = selection;
  } else if (cursor) {
    bar = Selection{cursor->line, cursor->line, cursor->side, true};
  }
  // Only the lines that remarks and the bar stand under are looked for.
  std::vector<SideLine> wanted;
  for (const Remark& remark : remarks) {
    if (shown(remark) && remark.location->lines) {
      wanted.push_back({remark.location->lines->side, remark.location->lines->end});
    }
  }
  if (bar) {
    wanted.push_back({*bar->side, std::max(bar->start, bar->end)});
  }
  // `find_lines` searches this list by halves and counts its entries, so it must be sorted and
  // free of repeats.
  std::ranges::sort(wanted);
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  const std::map<SideLine, std::size_t> lines = find_lines(diff, rows, wanted);
  const auto laid_out = [&](SideLine line) -> std::optional<std::size_t> {
    const auto found = lines.find(line);
    return found == lines.end() ? std::nullopt : std::optional(found->second);
  };

  std::vector<PanelRow> top;
  std::vector<PanelRow> end;
  // The rows that go under a layout row, by its position; in the order they were met.
  std::vector<std::pair<std::size_t, PanelRow>> under;
  for (std::size_t i = 0; i < remarks.size(); ++i) {
    const Remark& remark = remarks[i];
    if (!shown(remark)) {
      continue;
    }
    const std::optional<records::QuotedLines>& quoted = remark.location->lines;
    if (!quoted) {
      // The card keeps the position in the full remark list, counting the remarks passed over
      // above.
      top.emplace_back(RemarkCard{i});
    } else if (const std::optional<std::size_t> at = laid_out({quoted->side, quoted->end})) {
      under.emplace_back(*at, RemarkCard{i});
    } else {
      // A line no layout row shows, such as one inside a fold, still gets its card, after all the
      // rows.
      end.emplace_back(RemarkCard{i});
    }
  }
  if (draft && draft->scope == records::DraftScope::WholeFile) {
    top.emplace_back(FileEditor{});
  }
  if (bar) {
    const SideLine line{*bar->side, std::max(bar->start, bar->end)};
    // Unlike a card, a bar or line editor whose line is not laid out is left out, not moved to the
    // end.
    if (const std::optional<std::size_t> at = laid_out(line)) {
      // The editor takes the bar's place and its lines; the draft's own anchors are not read here.
      if (draft && is_line_scope(draft->scope)) {
        under.emplace_back(*at, LineEditor{*bar});
      } else {
        under.emplace_back(*at, SelectionBar{*bar});
      }
    }
  }
  // Stability matters: under one row the cards stay in remark order, and the bar or editor, added
  // last, stays below them.
  std::ranges::stable_sort(under, {}, &std::pair<std::size_t, PanelRow>::first);

  // The hunks' headers, by the layout row each begins.
  std::vector<std::pair<std::size_t, layout::HunkHeader>> begins;
  for (const layout::HunkHeader& header : layout::hunk_headers(diff, rows)) {
    const std::size_t at = header.layout_row;
    if (at < rows.size() && rows[at].kind != LayoutRow::Kind::Fold) {
      const model::DiffHunk& hunk = diff.hunks[header.hunk];
      // A header is kept only if the layout row it begins on shows a row of its own hunk, within
      // [start, end).
      if (rows[at].index >= hunk.start && rows[at].index < hunk.end) {
        begins.emplace_back(at, header);
      }
    }
  }
  std::ranges::stable_sort(begins, {}, &std::pair<std::size_t, layout::HunkHeader>::first);

  std::vector<PanelRow> out = std::move(top);
  out.reserve(out.size() + rows.size() + begins.size() + under.size() + end.size());
  std::size_t next_header = 0;
  std::size_t next_under = 0;
  // Both lists are sorted by layout row and hold only positions below `rows.size()`, so one
  // forward walk uses up each of them. Around a row the order is header, row, then what stands
  // under it.
  for (std::size_t at = 0; at < rows.size(); ++at) {
    // Of two headers on one row, the later one stands.
    std::optional<layout::HunkHeader> header;
    for (; next_header < begins.size() && begins[next_header].first == at; ++next_header) {
      header = begins[next_header].second;
    }
    if (header) {
      out.emplace_back(*header);
    }
    out.emplace_back(rows[at]);
    for (; next_under < under.size() && under[next_under].first == at; ++next_under) {
      out.push_back(std::move(under[next_under].second));
    }
  }
  for (PanelRow& row : end) {
    out.push_back(std::move(row));
  }
  return out;
}

// The line range is written out even for a single line, as "5–5"; the card's caption shortens that
// case through `lines_text`.
std::string remark_location_label(const Remark& remark) {
  std::string commits;
  if (remark.commits.size() == 1) {
    commits = remark.commits.front().short_id;
  } else if (remark.commits.size() > 1) {
    commits =
        fmt::format("{}..{}", remark.commits.front().short_id, remark.commits.back().short_id);
  }
  if (!remark.location) {
    return fmt::format("{}  (the commit itself)", commits);
  }
  const records::Location& location = *remark.location;
  if (!location.lines) {
    return fmt::format("{}  {}  (the file itself)", commits, location.path);
  }
  return fmt::format("{}  {}:{}–{}", commits, location.path, location.lines->start,
                     location.lines->end);
}

std::string remark_scope_caption(const Remark& remark) {
  if (!remark.location) {
    return fmt::format("{} · on the commit", remark.ident);
  }
  const std::optional<records::QuotedLines>& lines = remark.location->lines;
  if (!lines) {
    return fmt::format("{} · on the file", remark.ident);
  }
  return fmt::format("{} · {}", remark.ident,
                     records::lines_text(lines->side, lines->start, lines->end));
}

std::string quoted_lines(const model::FileDiff& diff, Side side, std::uint32_t first,
                         std::uint32_t last) {
  std::string text;
  // Tells whether a line was taken, which the text cannot: an empty first line followed by "x"
  // must give a line feed and then "x".
  bool any = false;
  for (const model::DiffRow& row : diff.rows) {
    const std::optional<model::RowSide>& line = side_of(row, side);
    if (line && line->line_number >= first && line->line_number <= last) {
      if (any) {
        text += '\n';
      }
      text += side_text(*line);
      any = true;
    }
  }
  return text;
}

std::vector<std::string> span_ids(std::span<const model::Commit> commits, std::size_t first,
                                  std::size_t last) {
  std::vector<std::string> ids;
  // `last` is tested first, so `last + 1` cannot wrap. Of 5 commits, 1 to 3 gives three ids and 3
  // to 5 gives none.
  if (last >= commits.size() || first > last + 1) {
    return ids;
  }
  for (std::size_t i = first; i <= last; ++i) {
    ids.push_back(commits[i].id);
  }
  return ids;
}

// Takes the same bounds as `span_ids`, so for one run the references and the ids match one to one,
// as `on_run` needs.
std::vector<CommitRef> span_commit_refs(std::span<const model::Commit> commits, std::size_t first,
                                        std::size_t last) {
  std::vector<CommitRef> refs;
  if (last >= commits.size() || first > last + 1) {
    return refs;
  }
  for (std::size_t i = first; i <= last; ++i) {
    refs.push_back(CommitRef{commits[i].id, commits[i].short_id, commits[i].subject});
  }
  return refs;
}

}  // namespace drevik::remarks
