#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "diff/engine_error.hpp"
#include "model/engine.hpp"

namespace drevik::diff {

/// How the structural engine is started: the program (looked up on PATH when it has no slash)
/// and variables added to its environment. The program's own runs use the defaults.
struct DifftCommand {
  std::string program = "difft";
  std::vector<std::pair<std::string, std::string>> env;
};

/// One changed piece of a line in the structural engine's report.
struct ReportChange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string highlight;

  friend bool operator==(const ReportChange&, const ReportChange&) = default;
};

/// One side of a report row: a line index and its changed pieces.
struct SideLine {
  std::uint32_t line_number = 0;
  std::vector<ReportChange> changes;

  friend bool operator==(const SideLine&, const SideLine&) = default;
};

/// One row of a report chunk.
struct ReportRow {
  std::optional<SideLine> lhs;
  std::optional<SideLine> rhs;

  friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

/// The structural engine's report on one file.
struct FileReport {
  std::string language;
  std::string status;
  std::vector<model::LinePair> aligned_lines;
  std::vector<std::vector<ReportRow>> chunks;

  friend bool operator==(const FileReport&, const FileReport&) = default;
};

/// The write end of one pipe to the structural engine and the bytes of one side.
struct PipeWriter {
  int fd = -1;
  std::string bytes;
};

/// The structural engine's version line, trimmed; none when it cannot be run, fails or prints none.
[[nodiscard]] std::optional<std::string> difft_version(const DifftCommand& command = {});

/// Runs the structural engine on one file, the two sides fed on descriptors 3 and 4; returns
/// what it printed on standard output.
[[nodiscard]] std::expected<std::string, DiffEngineError> run_difft(const DifftCommand& command,
                                                                    std::string_view path,
                                                                    std::string_view old_text,
                                                                    std::string_view new_text);

/// Writes all the bytes to the pipe and closes it; stops quietly when the reader has gone.
void feed_difft_pipe(PipeWriter writer) noexcept;

/// Reads a report strictly: a duplicate key, a missing required key, a value of the wrong
/// kind, a negative, fractional or too large number, or anything after the value is an error.
[[nodiscard]] Result<FileReport> read_difft_report(std::string_view output);

/// Reads the report printed for a file; on failure an `Unparsable` error naming the version.
[[nodiscard]] std::expected<FileReport, DiffEngineError> parse_difft_report(
    std::string_view output, std::string_view path, const DifftCommand& command = {});

/// Turns a report into the engine result: its aligned lines and changed ranges, string and
/// comment changes narrowed by the word pass.
[[nodiscard]] model::EngineDiff map_difft_report(const FileReport& report,
                                                 std::string_view old_text,
                                                 std::string_view new_text);

}  // namespace drevik::diff
