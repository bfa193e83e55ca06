#include "window/diff/spans.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "base/escape.hpp"
#include "base/utf8.hpp"

namespace drevik::lines {

namespace {

QColor colour_of(const std::optional<model::Rgb>& rgb, const QColor& fallback) {
  return rgb ? QColor(rgb->red, rgb->green, rgb->blue) : fallback;
}

const model::RowSide* side_of(const model::DiffRow& row, Side side) {
  const auto& found = side == Side::Old ? row.old_side : row.new_side;
  return found ? &*found : nullptr;
}

// Whether the side of a whole row is drawn as changed. Its flag says that some of its bytes
// changed, which an empty line never has: a line whose partner is missing is added or deleted
// whole, and an empty line beside a changed one was replaced.
bool side_changed(const model::DiffRow& row, Side side) {
  const model::RowSide* shown = side_of(row, side);
  const model::RowSide* other = side_of(row, side == Side::Old ? Side::New : Side::Old);
  return shown != nullptr &&
         (shown->changed || other == nullptr || (shown->runs.empty() && other->changed));
}

std::string number_cell(const model::RowSide* side, std::size_t columns) {
  return side != nullptr ? fmt::format("{:>{}}", side->line_number, columns)
                         : std::string(columns, ' ');
}

// The gutter's columns: one number and a blank side by side, two numbers and their blanks
// unified.
std::size_t gutter_columns(const layout::LayoutRow& laid, std::size_t number_columns) {
  return laid.kind == layout::LayoutRow::Kind::OneSide ? 2 * (number_columns + 1)
                                                       : number_columns + 1;
}

}  // namespace

DiffStyle diff_style(const palette::Palette& palette, const render::ThemeColours& theme,
                     double font_size, bool wrap) {
  const QColor b = colour_of(theme.background, palette.background.base.color);
  const QColor t = colour_of(theme.foreground, palette.background.base.text);
  const QColor i = colour_of(theme.inserted, QColor(56, 142, 60));
  const QColor d = colour_of(theme.deleted, QColor(211, 47, 47));
  using palette::mix;
  // The family's colour of the light or the dark palette, whichever reads better on `fill`.
  const auto reads_on = [&](auto family, const QColor& fill) {
    if (!theme.background) {
      return family(palette);
    }
    const QColor light = family(palette::light_palette());
    const QColor dark = family(palette::dark_palette());
    return palette::contrast_ratio(light, fill) >= palette::contrast_ratio(dark, fill) ? light
                                                                                       : dark;
  };
  const auto danger = [](const palette::Palette& p) { return p.danger.base.color; };
  const auto primary = [](const palette::Palette& p) { return p.primary.base.color; };
  return DiffStyle{
      .theme_background = theme.background.has_value(),
      .background = b,
      .text = t,
      .dim = mix(t, b, 0.45),
      .inserted_line = mix(b, i, 0.08),
      .inserted_change = mix(b, i, 0.16),
      .deleted_line = mix(b, d, 0.08),
      .deleted_change = mix(b, d, 0.16),
      .selection = mix(b, palette.primary.base.color, 0.22),
      .cursor = mix(b, palette.primary.base.color, 0.32),
      .search_match = mix(b, palette.warning.base.color, 0.45),
      .missing_side = mix(b, t, 0.1),
      .fold = mix(b, t, 0.06),
      .marker = reads_on(danger, b),
      .link = reads_on(primary, mix(b, t, 0.06)),
      .font_size = font_size,
      .wrap = wrap,
  };
}

std::optional<Side> row_side(const model::DiffRow& row, const layout::LayoutRow& laid) {
  if (laid.kind == layout::LayoutRow::Kind::OneSide) {
    return laid.side;
  }
  if (laid.kind != layout::LayoutRow::Kind::Whole) {
    return std::nullopt;
  }
  if (row.new_side) {
    return Side::New;
  }
  if (row.old_side) {
    return Side::Old;
  }
  return std::nullopt;
}

std::size_t number_columns(const model::FileDiff& diff) {
  std::uint32_t widest = 0;
  for (const model::DiffRow& row : diff.rows) {
    for (const auto* side : {&row.old_side, &row.new_side}) {
      if (*side) {
        widest = std::max(widest, (*side)->line_number);
      }
    }
  }
  std::size_t digits = 1;
  for (std::uint32_t rest = widest; rest >= 10; rest /= 10) {
    ++digits;
  }
  return std::max(min_number_columns, digits + 1);
}

SideText side_text(const model::DiffRow& row, const layout::LayoutRow& laid, Side side,
                   std::span<const records::ByteSpan> matches, std::size_t number_columns) {
  SideText out;
  const model::RowSide* shown = side_of(row, side);
  if (laid.kind == layout::LayoutRow::Kind::OneSide) {
    const bool paired = laid.paired;
    out.tint = paired ? Tint::None : (side == Side::New ? Tint::Inserted : Tint::Deleted);
    const model::RowSide* old_number =
        (paired || side == Side::Old) ? row.old_side ? &*row.old_side : nullptr : nullptr;
    const model::RowSide* new_number =
        (paired || side == Side::New) ? row.new_side ? &*row.new_side : nullptr : nullptr;
    out.gutter = number_cell(old_number, number_columns) + " " +
                 number_cell(new_number, number_columns) + " ";
  } else if (shown == nullptr) {
    out.gutter = std::string(gutter_columns(laid, number_columns), ' ');
  } else {
    out.tint = !side_changed(row, side) ? Tint::None
                                        : (side == Side::New ? Tint::Inserted : Tint::Deleted);
    out.gutter = number_cell(shown, number_columns) + " ";
  }
  out.present = shown != nullptr;
  out.marker = out.tint == Tint::Inserted ? '+' : out.tint == Tint::Deleted ? '-' : ' ';
  if (shown == nullptr) {
    return out;
  }
  // Words are read whole for their look-alikes, though styles and matches cut them: a line
  // beyond ASCII in more than one run is joined, any other is read run by run.
  const auto beyond_ascii = [](const model::StyledRun& run) {
    return std::ranges::any_of(run.text,
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  const bool joined = shown->runs.size() > 1 && std::ranges::any_of(shown->runs, beyond_ascii);
  const std::string line = joined ? render::line_text(*shown) : std::string();
  std::size_t offset = 0;
  for (const model::StyledRun& run : shown->runs) {
    const std::size_t end = offset + run.text.size();
    const Backing own = out.tint != Tint::None && run.changed ? Backing::Change : Backing::None;
    // Cut the run where a match starts or ends inside it.
    std::vector<std::size_t> cuts{offset, end};
    for (const records::ByteSpan& match : matches) {
      for (const std::size_t at : {match.start, match.end}) {
        if (at > offset && at < end) {
          cuts.push_back(at);
        }
      }
    }
    std::ranges::sort(cuts);
    const auto [last, stop] = std::ranges::unique(cuts);
    cuts.erase(last, stop);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const std::size_t from = cuts[k];
      const std::size_t to = cuts[k + 1];
      const bool matched = std::ranges::any_of(matches, [&](const records::ByteSpan& match) {
        return match.start <= from && to <= match.end && match.start < match.end;
      });
      // Every invisible or control character shows as a marker of its own: what the bytes hold
      // is what is read, in their order.
      const std::string_view context = joined ? std::string_view(line) : run.text;
      const std::size_t base = joined ? 0 : offset;
      for (ShownPart& part : shown_parts(context, from - base, to - base)) {
        out.pieces.push_back(Piece{.text = std::move(part.text),
                                   .colour = run.colour,
                                   .bold = run.bold,
                                   .backing = matched ? Backing::Match : own,
                                   .marker = part.marker,
                                   .source = part.marker ? part.source : 0});
      }
    }
    offset = end;
  }
  return out;
}

ColumnCut column_cut(std::string_view utf8, std::size_t start, std::size_t target) {
  std::size_t column = start;
  std::size_t pos = 0;
  while (pos < utf8.size() && column < target) {
    column += render::char_columns(next_code_point(utf8, pos), column);
  }
  // Marks that combine with the last character kept stay out with it.
  while (pos < utf8.size()) {
    std::size_t next = pos;
    if (!render::is_zero_width(next_code_point(utf8, next))) {
      break;
    }
    pos = next;
  }
  return {pos, column};
}

Hidden hidden_past(const SideText& text, std::size_t column) {
  // Counted in text columns, as tab stops are.
  const std::size_t prefix = text.gutter.size() + 1;
  const std::size_t from = column > prefix ? column - prefix : 0;
  Hidden hidden;
  std::size_t at = 0;
  for (const Piece& piece : text.pieces) {
    if (hidden.readable && hidden.changed) {
      break;
    }
    if (at >= from && !piece.text.empty()) {
      // Wholly past the cut: its columns no longer matter.
      hidden.any = true;
      hidden.readable = hidden.readable || piece.marker ||
                        piece.text.find_first_not_of(" \t") != std::string::npos;
      hidden.changed = hidden.changed || piece.backing == Backing::Change;
      continue;
    }
    std::size_t pos = 0;
    bool past = false;
    while (!past && pos < piece.text.size()) {
      const std::size_t start = pos;
      const char32_t c = next_code_point(piece.text, pos);
      const std::size_t wide = render::char_columns(c, at);
      // A character that only starts before the column is cut too, and all after it.
      if (at + std::max<std::size_t>(wide, 1) > from) {
        hidden.any = true;
        hidden.readable = hidden.readable || piece.marker ||
                          piece.text.find_first_not_of(" \t", start) != std::string::npos;
        hidden.changed = hidden.changed || piece.backing == Backing::Change;
        past = true;
      } else {
        at += wide;
      }
    }
    if (past) {
      // The rest of the line lies past the cut: its columns are no longer counted.
      at = from;
    }
  }
  return hidden;
}

bool fits_columns(const SideText& text, std::size_t columns) {
  const std::size_t prefix = text.gutter.size() + 1;
  if (columns < prefix) {
    return false;
  }
  std::size_t at = 0;
  for (const Piece& piece : text.pieces) {
    std::size_t pos = 0;
    // Walked only up to the limit: a long line costs what its side shows.
    while (pos < piece.text.size()) {
      if (at > columns - prefix) {
        return false;
      }
      at += render::char_columns(next_code_point(piece.text, pos), at);
    }
  }
  return at <= columns - prefix;
}

std::size_t side_columns(const SideText& text) {
  std::size_t columns = 0;
  for (const Piece& piece : text.pieces) {
    columns += display_columns(piece.text, columns);
  }
  return text.gutter.size() + 1 + columns;
}

bool is_plain_monospace(const SideText& text) {
  return std::ranges::all_of(text.pieces, [](const Piece& piece) {
    return std::ranges::all_of(piece.text, [](char c) { return c >= 0x20 && c < 0x7F; });
  });
}

std::size_t column_of_byte(const SideText& text, std::size_t byte) {
  std::size_t column = 0;
  std::size_t at = 0;
  for (const Piece& piece : text.pieces) {
    const std::size_t bytes = piece.source_bytes();
    if (byte < at + bytes) {
      return piece.marker ? column
                          : column + display_columns(
                                         std::string_view(piece.text).substr(0, byte - at), column);
    }
    column += display_columns(piece.text, column);
    at += bytes;
  }
  return column;
}

std::optional<Widest> widest_side(const model::FileDiff& diff,
                                  std::span<const layout::LayoutRow> rows,
                                  std::size_t number_columns) {
  std::optional<Widest> best;
  // The columns the rendering worked out, else counted from the line's runs.
  const bool known = diff.facts.holds(diff.rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const layout::LayoutRow& laid = rows[k];
    if (laid.kind == layout::LayoutRow::Kind::Fold || laid.index >= diff.rows.size()) {
      continue;
    }
    const model::DiffRow& row = diff.rows[laid.index];
    for (const Side side : {Side::Old, Side::New}) {
      if (laid.kind == layout::LayoutRow::Kind::OneSide ? laid.side != side
                                                        : side_of(row, side) == nullptr) {
        continue;
      }
      // No side's text is made for a row that is not the widest.
      const model::RowSide* shown = side_of(row, side);
      const std::size_t text = shown == nullptr ? 0
                               : known ? diff.facts.columns[laid.index][side == Side::Old ? 0 : 1]
                                       : line_columns(*shown);
      const std::size_t columns = gutter_columns(laid, number_columns) + 1 + text;
      if (!best || columns > best->columns) {
        best = Widest{.row = k, .side = side, .columns = columns};
      }
    }
  }
  return best;
}

}  // namespace drevik::lines
