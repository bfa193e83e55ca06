// The diff engines: the line diff with its word pass, and the structural engine run as a child.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diff/difft/difft.hpp"
#include "diff/engine_error.hpp"
#include "model/engine.hpp"

namespace drevik::diff {

/// The result of an engine on one file.
using EngineResult = std::expected<model::EngineDiff, DiffEngineError>;

/// A diff engine: its label and the diff of one file.
class DiffEngine {
 public:
  virtual ~DiffEngine() = default;
  /// The label shown by the vcs report and part of the rendered-diff cache key.
  [[nodiscard]] virtual std::string engine_label() const = 0;
  /// The diff of one text file whose two sides both exist; safe to call from several threads.
  [[nodiscard]] virtual EngineResult engine_diff(std::string_view path, std::string_view old_text,
                                                 std::string_view new_text) const = 0;
};

/// One glob of the structural engine's language list: a file name with this prefix and suffix.
struct DifftGlob {
  std::string prefix;
  std::string suffix;

  friend bool operator==(const DifftGlob&, const DifftGlob&) = default;
};

/// The file names the structural engine says it knows.
struct DifftLanguages {
  std::set<std::string> names;
  /// Each with its leading ".".
  std::set<std::string> extensions;
  std::vector<DifftGlob> globs;

  friend bool operator==(const DifftLanguages&, const DifftLanguages&) = default;
};

/// What the start-up probe found of the structural engine.
struct DifftProbe {
  /// Its version line in lower case.
  std::string version;
  /// Absent when the language list could not be read or named nothing.
  std::optional<DifftLanguages> languages;

  friend bool operator==(const DifftProbe&, const DifftProbe&) = default;
};

/// The label of the line diff.
inline constexpr std::string_view line_engine_label = "line diff";

/// The engine the diff session holds: the structural engine where the probe found it and it
/// takes the file, the line diff everywhere else and as its fallback.
class EngineChoice final : public DiffEngine {
 public:
  EngineChoice(std::string label, std::optional<DifftProbe> probe, DifftCommand command = {});

  [[nodiscard]] std::string engine_label() const override;
  [[nodiscard]] EngineResult engine_diff(std::string_view path, std::string_view old_text,
                                         std::string_view new_text) const override;

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] const std::optional<DifftProbe>& probe() const { return probe_; }

 private:
  std::string label_;
  std::optional<DifftProbe> probe_;
  DifftCommand command_;
};

/// Probes the structural engine once and builds the engine choice for the whole run.
[[nodiscard]] EngineChoice choose_diff_engine(const DifftCommand& command = {});

/// The structural engine's version and language list; absent when it cannot be run. Never fails.
[[nodiscard]] std::optional<DifftProbe> probe_difft_languages(const DifftCommand& command = {});

/// Reads the output of "--list-languages" into the patterns it names; absent when it names none.
[[nodiscard]] std::optional<DifftLanguages> read_difft_languages(std::string_view output);

/// Whether the structural engine is used for the path.
[[nodiscard]] bool difft_takes(const DifftProbe& probe, std::string_view path);

}  // namespace drevik::diff
