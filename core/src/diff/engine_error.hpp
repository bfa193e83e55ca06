#pragma once

// How a diff engine fails on a file.

#include <string>
#include <variant>

#include "base/error.hpp"

namespace drevik::diff {

/// The structural engine's program could not be started.
struct EngineMissing {
  std::string engine;

  friend bool operator==(const EngineMissing&, const EngineMissing&) = default;
};

/// The structural engine ran and failed on a file (or could not be run on it).
struct EngineFailed {
  std::string engine;
  std::string path;
  /// What the engine wrote on standard error, trimmed, or why it could not be run.
  std::string stderr_text;

  friend bool operator==(const EngineFailed&, const EngineFailed&) = default;
};

/// The structural engine printed a report that could not be read.
struct Unparsable {
  std::string engine;
  std::string path;
  std::string version;
  /// The report reader's error; the cause of this one, not part of its text.
  Error source;

  friend bool operator==(const Unparsable&, const Unparsable&) = default;
};

/// The failure of a diff engine on one file.
struct DiffEngineError {
  std::variant<EngineMissing, EngineFailed, Unparsable> value;

  /// The text shown for the error.
  [[nodiscard]] std::string text() const;
  /// The debugging form: the variant's name and its fields in order.
  [[nodiscard]] std::string debug_text() const;
  /// The error as a value for the layers above: the text, with the reader's error as its cause.
  [[nodiscard]] Error to_error() const;

  friend bool operator==(const DiffEngineError&, const DiffEngineError&) = default;
};

}  // namespace drevik::diff
