// Spell checking a remark with the real en_US dictionary: the whole text cold and warm, one line
// warm (a keystroke's re-tint), the word at the caret on the last line, and a character typed into
// a middle block of a document with the highlighter; each per byte beside a plain UTF-8 decode of
// the same bytes.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include "base/utf8.hpp"
#include "offscreen_main.hpp"
#include "spelling/checker.hpp"
#include "spelling/scanner.hpp"
#include "window/input/spelling/highlighter.hpp"

namespace {

using drevik::spelling::SpellChecker;

// About 100 KB of remark: prose with a few misspellings, code spans, fenced code and identifiers.
std::string remark_text() {
  // The loop below picks from this array with i % 6 and from `code` with i % 3, so a line added to
  // or taken from either needs its modulus changed too: a missing entry would be read past the
  // end, an extra one never used.
  static const char* const prose[] = {
      "The change moves the parser into its own module, which reads much better than before.",
      "I would keep the old name for one more release, so that callers have time to follow.",
      "This loop allocates on every pass; hoisting the buffer out of it would help a great deal.",
      "Please add a test for the empty input, where the function returns without a result.",
      "The comment above says the opposite of what the code does, so one of them is wrong.",
      "Otherwise this looks good to me, and the commit message explains the reasons clearly.",
  };
  static const char* const code[] = {
      "Call `parse_header()` before `std::vector<Row>::reserve` and see src/parser/header.cpp.",
      "The flag --no-verify and the file config.toml are read by loadConfig in app_main.",
      "See https://example.org/review/123 and #42, as @maintainer asked, for the reasons.",
  };
  std::string text;
  int i = 0;
  // The size is checked before each append, so the text ends at or just past 102,400 bytes, always
  // on a whole line or a closed fence. No randomness is involved, so each run measures the same
  // bytes.
  while (text.size() < 100 * 1024) {
    // The fence is tested first and wins where both rules match: i = 84 gives 16 modulo 17 and 4
    // modulo 5, and becomes a fence. i = 4 takes code[1], i = 9 takes code[0].
    if (i % 17 == 16) {
      text += "```cpp\nfor (auto& row : rows) { row.width = measureWidth(row); }\n```\n";
    } else if (i % 5 == 4) {
      text += code[i % 3];
      text += '\n';
    } else {
      text += prose[i % 6];
      // Only prose lines reach this, so not every multiple of 23 adds the misspellings: i = 0, 23
      // and 46 do, but i = 69 is 4 modulo 5 and became a code line.
      if (i % 23 == 0) text += " Teh wording is akward here.";
      text += '\n';
    }
    ++i;
  }
  return text;
}

// Built on first use and kept until exit, so the references the benchmarks hold stay valid and
// they all read the same text.
const std::string& remark() {
  static const std::string text = remark_text();
  return text;
}

// Each caller gets a checker of its own, so a cache warmed by one benchmark doesn't carry over
// through this object. Without a working dictionary the whole process exits with 1, rather than
// reporting times for a checker that checks nothing.
SpellChecker english() {
  SpellChecker checker = drevik::spelling::open_spell_checker({"en_US"});
  if (!checker.status.checking) {
    std::fprintf(stderr, "the real enchant with en_US is needed: run scripts/install-deps.sh\n");
    std::exit(1);
  }
  return checker;
}

void BM_plain_decode(benchmark::State& state) {
  const std::string& text = remark();
  for (auto _ : state) {
    char32_t sum = 0;
    // The loop header has no step: next_code_point moves `at` forward itself. The sum may wrap,
    // which is harmless for an unsigned type, and exists to keep the decoding from being optimized
    // away.
    for (std::size_t at = 0; at < text.size();) sum += drevik::next_code_point(text, at);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}

void BM_text_misspellings_cold(benchmark::State& state) {
  const std::string& text = remark();
  SpellChecker checker = english();
  std::size_t found = 0;
  for (auto _ : state) {
    // Cold means an empty word cache, not a reopened dictionary: the checker is opened once, and
    // emptying the cache stays outside the timing.
    state.PauseTiming();
    checker.cache.clear();
    state.ResumeTiming();
    found = drevik::spelling::text_misspellings(checker, text).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["misspelled"] = static_cast<double>(found);
  // The cache was emptied before each pass, so its size here counts the entries of the last pass
  // alone.
  state.counters["words_asked"] = static_cast<double>(checker.cache.size());
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}

// One untimed pass fills the cache first, and nothing clears it afterwards.
void BM_text_misspellings_warm(benchmark::State& state) {
  const std::string& text = remark();
  SpellChecker checker = english();
  (void)drevik::spelling::text_misspellings(checker, text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(drevik::spelling::text_misspellings(checker, text));
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}

void BM_scan_words_line_warm(benchmark::State& state) {
  std::string line =
      "The change moves the parser into `its own` module, and loadConfig reads config.toml; "
      "teh wording is akward here, but otherwise this looks good to me and explains the reasons "
      "well.";
  // The sentence has 179 characters, so this pads it with 21 spaces to a round 200 bytes; a longer
  // one would be cut.
  line.resize(200, ' ');
  SpellChecker checker = english();
  (void)drevik::spelling::scan_words(checker, line, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(drevik::spelling::scan_words(checker, line, false));
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * line.size()));
}

void BM_misspelling_at_last_line(benchmark::State& state) {
  const std::string& text = remark();
  SpellChecker checker = english();
  (void)drevik::spelling::text_misspellings(checker, text);
  // Worked out before the loop, so that this split into lines isn't timed. The subtraction relies
  // on there being at least one line, as zero would wrap around.
  const std::size_t last = drevik::spelling::text_lines(text).size() - 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(drevik::spelling::misspelling_at(checker, text, last, 3));
  }
  // The rate is taken over the whole text although one word is asked about, which keeps it
  // comparable with the plain decode.
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}

void BM_keystroke_in_document(benchmark::State& state) {
  auto checker = std::make_shared<SpellChecker>(english());
  // Declared before the highlighter that points to it, so it is destroyed after it.
  QTextDocument document;
  document.setPlainText(QString::fromStdString(remark()));
  drevik::window::SpellHighlighter highlighter(&document, checker, QColor(0xEF, 0x6A, 0x64));
  // The handle stays good through the loop because the edits add and remove no line break.
  const QTextBlock middle = document.findBlockByNumber(document.blockCount() / 2);
  QTextCursor cursor(&document);
  for (auto _ : state) {
    // Type a letter after the first word of the middle block, then take it back: two keystrokes
    // per iteration, each re-tinting its block.
    cursor.setPosition(middle.position() + 3);
    cursor.insertText("x");
    cursor.deletePreviousChar();
  }
  // The length includes the block's separator and counts UTF-16 units, which equal bytes here as
  // the text is ASCII. It is doubled for the two edits: a block of length 90 counts as 180 per
  // iteration.
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) *
                                               static_cast<std::size_t>(middle.length()) * 2));
}

}  // namespace

BENCHMARK(BM_plain_decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_text_misspellings_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_text_misspellings_warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_words_line_warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_misspelling_at_last_line)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_keystroke_in_document)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // QTextDocument needs a QGuiApplication for its fonts, so the benchmarks run under one; no
  // widgets are used, so QApplication isn't needed.
  return drevik::bench::run_offscreen<QGuiApplication>(argc, argv);
}
