#include "render/highlight.hpp"

#include <unistd.h>
#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <fmt/format.h>
#include <QByteArray>
#include <QColor>
#include <QString>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>
#include <thread>

#include "base/escape.hpp"
#include "base/io.hpp"
#include "base/utf8.hpp"
#include "render/qt_text.hpp"

namespace drevik::render {

namespace {

namespace ksh = KSyntaxHighlighting;

// A side long enough is highlighted in parts at once, each part on a thread of its own and from
// the engine's first state, as if the file began there. Each part then goes on past its end from
// the state it ended in, beside a second pass from the first state started where the next part
// started, until the two states agree: from there on the next part's lines are what one pass
// from the top gives, so the parts joined are exactly the whole side highlighted in one pass.
// A part weighs about a thousand lines of code, or as many bytes of long lines; that takes a warm
// thread a few milliseconds, far more than handing a part over.
constexpr std::size_t line_weight = 40;
constexpr std::size_t weight_per_part = 1000 * (line_weight + 40);
// How far past a part's start the second pass looks for agreement before it gives up there.
constexpr std::size_t agreement_lines = 200;
// How many syntaxes one warming loads, those of the first files listed: loading one costs each
// thread a few milliseconds, and a range can hold files of many languages.
constexpr std::size_t most_warmed = 4;

// Gathers what the engine gives one line: each run with its colour and bold flag, read from
// the theme once per format.
class LineCollector final : public ksh::AbstractHighlighter {
 public:
  struct Run {
    int offset;
    int length;
    model::Rgb colour;
    bool bold;
  };

  LineCollector(const ksh::Definition& definition, const ksh::Theme& theme, model::Rgb ink)
      : ink_(ink) {
    setDefinition(definition);
    setTheme(theme);
  }

  ksh::State highlight(QStringView line, const ksh::State& state) {
    runs.clear();
    return highlightLine(line, state);
  }

  std::vector<Run> runs;

 protected:
  void applyFormat(int offset, int length, const ksh::Format& format) override {
    if (length <= 0) return;
    const auto id = static_cast<std::size_t>(format.id());
    if (id >= looks_.size()) looks_.resize(id + 1);
    std::optional<Look>& look = looks_[id];
    if (!look) {
      look = Look{ink_, format.isBold(theme())};
      const QColor colour = format.textColor(theme());
      if (colour.isValid() && colour.alpha() > 0) {
        look->colour = {static_cast<std::uint8_t>(colour.red()),
                        static_cast<std::uint8_t>(colour.green()),
                        static_cast<std::uint8_t>(colour.blue())};
      }
    }
    runs.push_back({offset, length, look->colour, look->bold});
  }

 private:
  struct Look {
    model::Rgb colour;
    bool bold;
  };
  model::Rgb ink_;
  std::vector<std::optional<Look>> looks_;
};

// Highlights a few lines with the syntax and drops what it gives: the engine compiles each of a
// syntax's patterns the first time it tries one, which costs a first rendering more than its
// lines, and the lines of code most languages share have it try most of the patterns it tries on
// any line.
void rehearse(const ksh::Definition& definition) {
  // Plain literals, not QStrings: nothing to destroy at exit while a thread may be here.
  static constexpr std::array<std::u16string_view, 13> sample{
      u"#include <a/b.h>",
      u"// c d e: TODO f",
      u"/* g h",
      u" * i */ int j = 0;",
      u"/** k @param l m */",
      u"template <typename T> static T n(const std::vector<T>& o) {",
      u"  for (auto p = 0x1F; p < 2.5e-3; ++p) { q[p] += r->s(\"t %d\\n\", 'u'); }",
      u"  if (v == w && !x) return y; else z = R\"(a)\";",
      u"}",
      u"# a b",
      u"-- c",
      u"def d(e): return \"f\" % g  # h",
      u"<i j=\"k\">l</i>",
  };
  LineCollector collector(definition, ksh::Theme(), default_plain_ink);
  ksh::State state;
  for (const std::u16string_view line : sample) {
    state =
        collector.highlight(QStringView(line.data(), static_cast<qsizetype>(line.size())), state);
  }
}

// The text of each line of a side without its line ending: cut after each "\n", a last piece
// without "\n" is a line too, and line feeds then carriage returns at the end are removed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    while (line.ends_with('\n')) line.remove_suffix(1);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end;
  }
  return lines;
}

// The first `bytes` of a line or fewer, never cutting a UTF-8 character: the cut is before a byte
// that continues none, so no invalid sequence spans it either.
std::size_t line_head(std::string_view line, std::size_t bytes) {
  if (line.size() <= bytes) return line.size();
  std::size_t cut = bytes;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  return cut;
}

// How many of the lines are highlighted by the side bound, and whether one of those is cut.
struct Bounded {
  std::size_t lines = 0;
  bool long_line = false;
};

Bounded bounded(std::span<const std::string_view> lines) {
  Bounded b;
  std::size_t bytes = 0;
  for (; b.lines < lines.size(); ++b.lines) {
    const std::size_t size = lines[b.lines].size();
    bytes += std::min(size, highlight_line_bytes) + 1;
    if (bytes > highlight_side_bytes) break;
    b.long_line = b.long_line || size > highlight_line_bytes;
  }
  return b;
}

// The line as UTF-8 text; copied as it is when it is valid already, which is the common case.
std::string as_text(std::string_view line) {
  return is_valid_utf8(line) ? std::string(line) : lossy_utf8(line);
}

void add_piece(StyledLine& line, std::string_view text, model::Rgb colour, bool bold) {
  if (text.empty()) return;
  if (!line.empty() && line.back().colour == colour && line.back().bold == bold) {
    line.back().text += text;
  } else {
    line.push_back({std::string(text), colour, bold});
  }
}

// A valid UTF-8 text as UTF-16, and the UTF-8 byte offset of each UTF-16 position and of one
// past the end; into the buffers of the line before, so that a line costs no allocation.
void to_utf16(std::string_view text, std::vector<char16_t>& units,
              std::vector<std::size_t>& offsets) {
  units.clear();
  offsets.clear();
  const auto byte = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at]));
  };
  for (std::size_t i = 0; i < text.size();) {
    const char32_t lead = byte(i);
    offsets.push_back(i);
    if (lead < 0x80) {
      units.push_back(static_cast<char16_t>(lead));
      i += 1;
    } else if (lead < 0xE0) {
      units.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F)));
      i += 2;
    } else if (lead < 0xF0) {
      units.push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                            (byte(i + 2) & 0x3F)));
      i += 3;
    } else {
      const char32_t code = (((lead & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
                             ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F)) -
                            0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
      offsets.push_back(i);  // the pair's second half
      i += 4;
    }
  }
  offsets.push_back(text.size());
}

// One syntax and theme on the calling highlighting thread's repository: highlights lines one
// after another, each from the state the one before it left.
class LinePass {
 public:
  LinePass(ksh::Repository& repo, const std::string& syntax, const QString& theme_name,
           model::Rgb ink)
      : theme_(theme_name.isEmpty() ? ksh::Theme() : repo.theme(theme_name)),
        collector_(repo.definitionForName(to_qstring(syntax)), theme_, ink),
        ink_(ink) {
    engine_threads::first_use(syntax);
  }

  StyledLine line(std::string_view raw, ksh::State& state) {
    // Most lines are valid UTF-8 and are read where they are.
    std::string repaired;
    if (!is_valid_utf8(raw)) repaired = lossy_utf8(raw);
    const std::string_view view = repaired.empty() ? raw : std::string_view(repaired);
    StyledLine line;
    try {
      state = collector_.highlight(utf16(view), state);
      const int units = static_cast<int>(offsets_.size()) - 1;
      // The byte offset of a UTF-16 position; positions are clamped to [0, units] below.
      const auto at = [this](int unit) { return offsets_[static_cast<std::size_t>(unit)]; };
      int pos = 0;
      for (const LineCollector::Run& run : collector_.runs) {
        const int begin = std::clamp(run.offset, pos, units);
        const int end = std::clamp(run.offset + run.length, begin, units);
        if (begin > pos) add_piece(line, view.substr(at(pos), at(begin) - at(pos)), ink_, false);
        if (end == begin) continue;
        add_piece(line, view.substr(at(begin), at(end) - at(begin)), run.colour, run.bold);
        pos = end;
      }
      if (pos < units) add_piece(line, view.substr(at(pos)), ink_, false);
    } catch (...) {
      line.clear();
      add_piece(line, view, ink_, false);
    }
    return line;
  }

  // The state after the line, its pieces not kept.
  void skip(std::string_view raw, ksh::State& state) {
    try {
      state = collector_.highlight(is_valid_utf8(raw) ? utf16(raw) : utf16(lossy_utf8(raw)), state);
    } catch (...) {
    }
  }

 private:
  // The line in the buffers, as the engine reads it.
  QStringView utf16(std::string_view text) {
    to_utf16(text, units_, offsets_);
    return {units_.data(), static_cast<qsizetype>(units_.size())};
  }

  ksh::Theme theme_;
  LineCollector collector_;
  model::Rgb ink_;
  std::vector<char16_t> units_;
  std::vector<std::size_t> offsets_;
};

struct Part {
  std::size_t begin = 0;
  std::size_t end = 0;
  /// The lines [begin, end), from the first state.
  std::vector<StyledLine> own;
  /// The lines [end, until), from the state the part ended in.
  std::vector<StyledLine> beyond;
  std::size_t until = 0;
  /// The part stopped because nobody waits for the rendering any more.
  bool stopped = false;
};

void highlight_part(LinePass& pass, std::span<const std::string_view> lines,
                    std::span<const std::size_t> starts, const StopAsked& stop, Part& part) {
  ksh::State state;
  part.own.reserve(part.end - part.begin);
  for (std::size_t k = part.begin; k < part.end; ++k) {
    if (stop && stop()) {
      part.stopped = true;
      return;
    }
    part.own.push_back(pass.line(lines[k], state));
  }
  ksh::State fresh;
  std::size_t fresh_lines = 0;
  bool comparing = false;
  std::size_t k = part.end;
  for (; k < lines.size(); ++k) {
    if (std::ranges::binary_search(starts, k)) {
      fresh = ksh::State();
      fresh_lines = 0;
      comparing = true;
    }
    if (comparing && fresh_lines > 0 && state == fresh) break;
    if (stop && stop()) {
      part.stopped = true;
      return;
    }
    part.beyond.push_back(pass.line(lines[k], state));
    if (comparing) {
      pass.skip(lines[k], fresh);
      comparing = ++fresh_lines < agreement_lines;
    }
  }
  part.until = k;
}

std::vector<StyledLine> highlight_lines(const std::string& syntax, const QString& theme_name,
                                        model::Rgb ink, std::span<const std::string_view> lines,
                                        const StopAsked& stop) {
  const std::size_t hardware = std::max(1U, std::thread::hardware_concurrency());
  // A line weighs its bytes and a little more: long lines cost their length, short ones their
  // count.
  std::vector<std::size_t> weight_before(lines.size() + 1, 0);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    weight_before[k + 1] = weight_before[k] + lines[k].size() + line_weight;
  }
  const std::size_t total = weight_before.back();
  // No more parts than two or the threads with a repository that wait for work: a thread that
  // must first make its repository takes longer than the others take to highlight its lines.
  const std::size_t count = std::clamp<std::size_t>(
      std::min({total / weight_per_part, lines.size(), hardware / 2,
                std::max<std::size_t>(2, engine_threads::idle_with_repository())}),
      1, most_parts);
  // Parts of about equal weight, each of at least one line.
  std::vector<Part> parts(count);
  std::vector<std::size_t> starts;
  std::size_t begin = 0;
  for (std::size_t p = 0; p < count; ++p) {
    std::size_t end = lines.size();
    if (p + 1 < count) {
      const std::size_t goal = total * (p + 1) / count;
      end = static_cast<std::size_t>(
          std::lower_bound(weight_before.begin(), weight_before.end(), goal) -
          weight_before.begin());
      end = std::clamp(end, begin + 1, lines.size() - (count - p - 1));
    }
    parts[p].begin = begin;
    parts[p].end = end;
    starts.push_back(begin);
    begin = end;
  }
  std::vector<EngineWork> work;
  for (Part& part : parts) {
    work.emplace_back([&, at = &part](ksh::Repository& repo) {
      LinePass pass(repo, syntax, theme_name, ink);
      highlight_part(pass, lines, starts, stop, *at);
    });
  }
  engine_threads::run_all(work);
  if (std::ranges::any_of(parts, &Part::stopped)) {
    // Nobody reads these lines: plain, and whole, so the caller still has one per line.
    std::vector<StyledLine> out;
    out.reserve(lines.size());
    for (std::string_view line : lines) out.push_back({StyledPiece{as_text(line), ink, false}});
    return out;
  }
  // Joined: a part's own lines from where they hold, then the lines it went on with, up to where
  // the part they ran into holds again.
  std::vector<StyledLine> out;
  out.reserve(lines.size());
  std::size_t p = 0;
  while (out.size() < lines.size()) {
    while (parts[p].end <= out.size()) ++p;
    Part& part = parts[p];
    for (std::size_t k = out.size(); k < part.end; ++k) {
      out.push_back(std::move(part.own[k - part.begin]));
    }
    for (std::size_t k = part.end; k < part.until; ++k) {
      out.push_back(std::move(part.beyond[k - part.end]));
    }
  }
  return out;
}

}  // namespace

Highlighter::Highlighter(std::string_view theme_name, std::uint64_t highlight_max_lines,
                         const LanguageTable& languages)
    : highlight_max_lines_(highlight_max_lines),
      theme_name_(theme_name),
      theme_(load_theme(theme_name)),
      languages_(std::make_shared<const LanguageTable>(resolve_languages(languages))) {}

HighlightSnapshot Highlighter::snapshot() const {
  std::lock_guard lock(mutex_);
  return {theme_name_, theme_, languages_};
}

std::string Highlighter::theme_name() const {
  std::lock_guard lock(mutex_);
  return theme_name_;
}

void Highlighter::set_theme(std::string_view name) {
  auto theme = load_theme(name);
  std::lock_guard lock(mutex_);
  theme_name_ = name;
  theme_ = std::move(theme);
}

void Highlighter::set_languages(const LanguageTable& languages) {
  auto table = std::make_shared<const LanguageTable>(resolve_languages(languages));
  std::lock_guard lock(mutex_);
  languages_ = std::move(table);
}

ThemeColours Highlighter::diff_colours() const { return snapshot().theme->colours; }

std::optional<std::string> Highlighter::language_override(const std::filesystem::path& path) const {
  std::shared_ptr<const LanguageTable> table;
  {
    std::lock_guard lock(mutex_);
    table = languages_;
  }
  return render::language_override(*table, path);
}

namespace {

// The syntax the `[languages]` table, the file name or its extension names for a path.
std::optional<std::string> syntax_for_path(const SyntaxSet& set, const HighlightSnapshot& snapshot,
                                           const std::filesystem::path& path) {
  if (snapshot.languages) {
    if (auto name = render::language_override(*snapshot.languages, path);
        name && set.names.contains(*name)) {
      return *name;
    }
  }
  if (auto name = file_name_of(path)) {
    if (auto hit = extension_lookup(set, *name)) return *hit;
    if (auto extension = extension_of(*name)) {
      if (auto hit = extension_lookup(set, *extension)) return *hit;
    }
  }
  return std::nullopt;
}

// The syntax a side is highlighted as; the steps of Highlighter::syntax_for.
std::string guess_syntax(ksh::Repository& repo, const HighlightSnapshot& snapshot,
                         const std::filesystem::path& path, std::string_view text) {
  const SyntaxSet& set = engine_threads::syntaxes();
  if (auto hit = syntax_for_path(set, snapshot, path)) return *hit;
  if (auto name = file_name_of(path)) {
    // Patterns such as "Makefile.*" or "*.desktop.in", which no single extension covers.
    const ksh::Definition def = repo.definitionForFileName(to_qstring(*name));
    if (def.isValid() && def.name() != QLatin1String("None")) return to_utf8(def.name());
  }
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (first.starts_with("\xEF\xBB\xBF")) first.remove_prefix(3);
  if (auto name = syntax_for_first_line(first); name && set.names.contains(*name)) return *name;
  if (!first.empty()) {
    if (auto name = syntax_for_mime(set, first)) return *name;
  }
  return std::string(plain_text);
}

}  // namespace

std::string Highlighter::syntax_for(const HighlightSnapshot& snapshot,
                                    const std::filesystem::path& path,
                                    std::string_view text) const {
  std::string syntax;
  engine_threads::run(
      [&](ksh::Repository& repo) { syntax = guess_syntax(repo, snapshot, path, text); });
  return syntax;
}

std::vector<StyledLine> Highlighter::highlight_side(const HighlightSnapshot& snapshot,
                                                    const std::filesystem::path& path,
                                                    std::string_view text,
                                                    const StopAsked& stop) const {
  const model::Rgb ink = snapshot.theme ? snapshot.theme->plain_ink : default_plain_ink;
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<StyledLine> out;
  out.reserve(lines.size());
  if (lines.size() > highlight_max_lines_) {
    for (std::string_view line : lines) out.push_back({StyledPiece{as_text(line), ink, false}});
    return out;
  }
  // The syntaxes' names and extensions answer most paths here; the other guesses ask the engine.
  const SyntaxSet& set = engine_threads::syntaxes();
  std::string syntax;
  if (auto hit = syntax_for_path(set, snapshot, path)) {
    syntax = std::move(*hit);
  } else {
    engine_threads::run(
        [&](ksh::Repository& repo) { syntax = guess_syntax(repo, snapshot, path, text); });
  }
  const bool known = syntax != plain_text && set.names.contains(syntax);
  if (!known) {
    for (std::string_view line : lines) {
      StyledLine styled;
      add_piece(styled, as_text(line), ink, false);
      out.push_back(std::move(styled));
    }
    return out;
  }
  // Past the bounds the lines are drawn as they are over the line limit.
  const Bounded bound = bounded(lines);
  std::vector<std::string_view> heads(lines.begin(),
                                      lines.begin() + static_cast<std::ptrdiff_t>(bound.lines));
  for (std::string_view& head : heads) head = head.substr(0, line_head(head, highlight_line_bytes));
  out = highlight_lines(syntax, snapshot.theme ? engine_theme_name(*snapshot.theme) : QString(),
                        ink, heads, stop);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k >= heads.size()) {
      out.push_back({StyledPiece{as_text(lines[k]), ink, false}});
    } else if (heads[k].size() < lines[k].size()) {
      add_piece(out[k], as_text(lines[k].substr(heads[k].size())), ink, false);
    }
  }
  return out;
}

HighlightCut highlight_cut(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  const Bounded bound = bounded(lines);
  return bound.long_line              ? HighlightCut::LongLine
         : bound.lines < lines.size() ? HighlightCut::LongSide
                                      : HighlightCut::None;
}

std::vector<std::string> Highlighter::syntax_names() const {
  return engine_threads::syntaxes().visible_names;
}

void Highlighter::warm_up(std::span<const std::filesystem::path> paths) const {
  const HighlightSnapshot now = snapshot();
  const SyntaxSet& set = engine_threads::syntaxes();
  std::vector<std::string> syntaxes;
  for (const std::filesystem::path& path : paths) {
    auto name = syntax_for_path(set, now, path);
    if (name && *name != plain_text &&
        std::find(syntaxes.begin(), syntaxes.end(), *name) == syntaxes.end()) {
      syntaxes.push_back(std::move(*name));
      if (syntaxes.size() == most_warmed) break;
    }
  }
  engine_threads::warm(syntaxes, [](ksh::Repository& repo, const std::string& name) {
    const ksh::Definition def = repo.definitionForName(to_qstring(name));
    if (def.isValid()) {
      (void)def.includedDefinitions();  // loads it and all it includes
      rehearse(def);
    }
  });
}

HighlightingWarmth highlighting_warmth() { return engine_threads::warmth(); }

void wait_until_warm() { engine_threads::wait_until_warm(); }

std::unique_ptr<Highlighter> load_syntaxes(std::string_view theme_name,
                                           std::uint64_t highlight_max_lines,
                                           const LanguageTable& languages) {
  return std::make_unique<Highlighter>(theme_name, highlight_max_lines, languages);
}

LanguageTable resolve_languages(const LanguageTable& languages) {
  const SyntaxSet& set = engine_threads::syntaxes();
  LanguageTable resolved;
  // A table of a hundred thousand bad entries gets a few lines, not one each.
  constexpr std::size_t told = 5;
  // The entries that name no syntax, told in the order of their keys (the order the file's table
  // is read in), the first ones first.
  std::vector<std::pair<std::string_view, std::string_view>> unknown;
  for (const auto& [key, value] : languages) {
    const std::string lower = ascii_lower(value);
    std::optional<std::string> name = lookup(set.by_extension, lower);
    if (!name) name = lookup(set.by_lower_name, lower);
    if (!name) {
      for (const auto& [alias, target] : language_aliases) {
        if (alias == lower && set.names.contains(std::string(target))) name = std::string(target);
      }
    }
    if (name) {
      resolved[ascii_lower(key)] = *name;
    } else {
      unknown.emplace_back(key, value);
    }
  }
  const std::size_t shown = std::min(told, unknown.size());
  std::partial_sort(unknown.begin(), unknown.begin() + static_cast<std::ptrdiff_t>(shown),
                    unknown.end());
  for (std::size_t at = 0; at < shown; ++at) {
    // A repository's file wrote both: each on the warning's one line, its escape sequences shown.
    warn(fmt::format("no syntax called {}, so {} is left to the guess",
                     escape_control(unknown[at].second), escape_control(unknown[at].first)));
  }
  if (unknown.size() > told) {
    warn(fmt::format("\u2026 and {} more [languages] entries that name no syntax",
                     unknown.size() - told));
  }
  return resolved;
}

std::optional<std::string> language_override(const LanguageTable& resolved,
                                             const std::filesystem::path& path) {
  const auto name = file_name_of(path);
  if (!name) return std::nullopt;
  const std::string lower = ascii_lower(*name);
  if (auto hit = lookup(resolved, lower)) return hit;
  if (auto extension = extension_of(lower)) {
    if (auto hit = lookup(resolved, *extension)) return hit;
    if (auto hit = lookup(resolved, "." + *extension)) return hit;
  }
  return std::nullopt;
}

std::string language_key(const std::filesystem::path& path) {
  if (auto name = file_name_of(path)) {
    if (auto extension = extension_of(*name); extension && !extension->empty()) return *extension;
    return *name;
  }
  return path_text(path);
}

}  // namespace drevik::render
