/*
 * Chooses, file by file, between the structural engine and the line diff. choose_diff_engine
 * probes the program once and keeps its version and language list in an EngineChoice, whose
 * engine_diff then only reads them. For a path that the list covers, it runs the program, parses
 * and maps the report, and checks that the rows account for each line before using it. A failed
 * run, a report without rows or one that leaves lines out ends in the line diff; a missing program
 * or an unreadable report is returned as an error.
 */
#include "diff/engine.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "diff/difft/difft.hpp"
#include "diff/line_diff.hpp"
#include "diff/lines.hpp"
#include "diff/words/unicode.hpp"
#include "log/log.hpp"
#include "process/process.hpp"

namespace drevik::diff {

namespace {

// The first line that the report's rows leave out or that lies past its side's end, named for
// the log; none when the rows account for every line of both sides.
std::optional<std::string> line_left_out(const std::vector<model::LinePair>& pairs,
                                         std::string_view old_text, std::string_view new_text) {
  const std::size_t old_count = line_texts(old_text).size();
  const std::size_t new_count = line_texts(new_text).size();
  // One flag per line, so a line named by several rows is accepted and only a line named by none
  // counts against the report.
  std::vector<bool> old_seen(old_count, false);
  std::vector<bool> new_seen(new_count, false);
  const auto mark = [](std::optional<std::uint32_t> index, std::vector<bool>& seen,
                       std::string_view side) -> std::optional<std::string> {
    if (!index) {
      return std::nullopt;
    }
    if (*index >= seen.size()) {
      return fmt::format("its row names line {} of the {} side, which has {}", *index + 1, side,
                         seen.size());
    }
    seen[*index] = true;
    return std::nullopt;
  };
  for (const model::LinePair& pair : pairs) {
    if (auto past = mark(pair.old_index, old_seen, "old")) {
      return past;
    }
    if (auto past = mark(pair.new_index, new_seen, "new")) {
      return past;
    }
  }
  // The old side is searched first, so its gap is the one named when both sides have one.
  for (const auto& [seen, side] : {std::pair{&old_seen, "old"}, std::pair{&new_seen, "new"}}) {
    const auto missing = std::find(seen->begin(), seen->end(), false);
    if (missing != seen->end()) {
      return fmt::format("line {} of the {} side is in none of its rows",
                         missing - seen->begin() + 1, side);
    }
  }
  return std::nullopt;
}

}  // namespace

// The label is taken as given and not checked against the probe; choose_diff_engine keeps the two
// in step.
EngineChoice::EngineChoice(std::string label, std::optional<DifftProbe> probe, DifftCommand command)
    : label_(std::move(label)), probe_(std::move(probe)), command_(std::move(command)) {}

std::string EngineChoice::engine_label() const { return label_; }

EngineResult EngineChoice::engine_diff(std::string_view path, std::string_view old_text,
                                       std::string_view new_text) const {
  // Without a probe no child process is started for any file.
  if (!probe_ || !difft_takes(*probe_, path)) {
    return diff_lines(old_text, new_text);
  }
  // Only EngineFailed becomes a line diff with a note. The other two kinds go to the caller
  // unchanged.
  auto fall_back = [&](DiffEngineError error) -> EngineResult {
    if (const auto* failure = std::get_if<EngineFailed>(&error.value)) {
      log::log_line("{} failed on {}, so it is drawn line by line: {}", failure->engine,
                    escape_control(path), escape_control(failure->stderr_text));
      model::EngineDiff lines = diff_lines(old_text, new_text);
      lines.note = fmt::format("{} failed on this file — comparing lines instead", failure->engine);
      return lines;
    }
    return std::unexpected(std::move(error));
  };
  auto output = run_difft(command_, path, old_text, new_text);
  if (!output) {
    return fall_back(std::move(output.error()));
  }
  auto report = parse_difft_report(*output, path, command_);
  if (!report) {
    return fall_back(std::move(report.error()));
  }
  model::EngineDiff mapped = map_difft_report(*report, old_text, new_text);
  // With no rows there is nothing to check, and control drops to the line diff below.
  if (!mapped.pairs.empty()) {
    // Rows that leave a line out would hide it, an added line included: the report is not used.
    const auto left_out = line_left_out(mapped.pairs, old_text, new_text);
    if (!left_out) {
      return mapped;
    }
    log::log_line(
        "difft's report of {} does not account for every line, so it is drawn line by "
        "line: {}",
        escape_control(path), *left_out);
  }
  model::EngineDiff lines = diff_lines(old_text, new_text);
  // The language the report named is still right for the file, so it outlives the rejected rows.
  lines.language = std::move(mapped.language);
  // A note is added only when rows were thrown away; a report without rows leads here with none.
  if (!mapped.pairs.empty()) {
    lines.note = "difft's report left lines out — comparing lines instead";
  }
  return lines;
}

// The label names both engines, since either may draw a file. As it is part of a cache key, a
// different program version gives a different key.
EngineChoice choose_diff_engine(const DifftCommand& command) {
  auto probe = probe_difft_languages(command);
  std::string label = probe ? fmt::format("{} with {} beside it", probe->version, line_engine_label)
                            : std::string(line_engine_label);
  return EngineChoice(std::move(label), std::move(probe), command);
}

// Only the version is required. A failed or empty language listing leaves `languages` absent,
// which difft_takes reads as taking every path.
std::optional<DifftProbe> probe_difft_languages(const DifftCommand& command) {
  const auto version = difft_version(command);
  if (!version) {
    return std::nullopt;
  }
  DifftProbe probe{to_lower(*version), std::nullopt};
  process::Options options;
  options.argv = {command.program, "--list-languages"};
  options.env = command.env;
  auto outcome = process::run(options);
  if (outcome && outcome->success()) {
    probe.languages = read_difft_languages(lossy_utf8(outcome->stdout_bytes));
  }
  return probe;
}

std::optional<DifftLanguages> read_difft_languages(std::string_view output) {
  DifftLanguages languages;
  for (std::string_view line : line_texts(output)) {
    // Patterns are read from indented lines only; a line that starts at the margin is passed over.
    if (line.empty() || line.front() != ' ') {
      continue;
    }
    for (const std::string& piece : split_on_space(line)) {
      const std::string_view pattern = piece;
      // "Makefile" goes to the names, "*.cc" to the extensions as ".cc", and "a*.in" to the globs
      // as prefix "a" and suffix ".in". A pattern like "a*b*c" cannot be held as one prefix and
      // one suffix and is left out.
      const std::size_t star = pattern.find('*');
      if (star == std::string_view::npos) {
        languages.names.emplace(pattern);
      } else if (pattern == "*") {
        // Empty prefix and suffix match every name.
        languages.globs.push_back({"", ""});
      } else if (pattern.starts_with("*.")) {
        languages.extensions.emplace(pattern.substr(1));
      } else if (pattern.find('*', star + 1) == std::string_view::npos) {
        languages.globs.push_back(
            {std::string(pattern.substr(0, star)), std::string(pattern.substr(star + 1))});
      }
    }
  }
  // An empty list would make difft_takes refuse every path; an absent one makes it accept them.
  if (languages.names.empty() && languages.extensions.empty() && languages.globs.empty()) {
    return std::nullopt;
  }
  return languages;
}

bool difft_takes(const DifftProbe& probe, std::string_view path) {
  if (!probe.languages) {
    return true;
  }
  const DifftLanguages& languages = *probe.languages;
  std::string_view name = path;
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the name.
  const std::string_view last = trimmed.substr(trimmed.rfind('/') + 1);
  if (!last.empty() && last != "." && last != "..") {
    name = last;
  }
  if (languages.names.contains(std::string(name))) {
    return true;
  }
  // Tries the longest ending first: "a.tar.gz" is looked up as ".tar.gz", then as ".gz".
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos;
       dot = name.find('.', dot + 1)) {
    if (languages.extensions.contains(std::string(name.substr(dot)))) {
      return true;
    }
  }
  for (const auto& glob : languages.globs) {
    // The length test keeps prefix and suffix from sharing characters: "ab*ba" must not match
    // "aba".
    if (name.size() >= glob.prefix.size() + glob.suffix.size() && name.starts_with(glob.prefix) &&
        name.ends_with(glob.suffix)) {
      return true;
    }
  }
  return false;
}

}  // namespace drevik::diff
