#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "model/file_diff.hpp"

namespace drevik::cache {

/// Why a stored record could not be decoded.
enum class DecodeError {
  EndOfInput,
  VarintTooLong,
  BadFlag,
  BadOptionTag,
  InvalidUtf8,
  BadStatus,
  /// More rows than a rendered file has (`max_diff_rows`).
  TooManyRows,
  /// A row with neither an old nor a new side.
  EmptyRow,
  /// A hunk that is empty, reaches past the rows, or does not start after the one before it
  /// with at least one row between them.
  BadHunk,
};

/// The compact byte form of a rendered diff, as the cache stores it.
[[nodiscard]] std::string encode_file_diff(const model::FileDiff& diff);

/// The rendered diff held by a stored record, with the row facts kept after it when they are
/// there (else they read as not known); other bytes after the record are ignored. A record
/// that breaks a rule of rendered diffs is refused like a damaged one, so that whoever indexes
/// rows by hunks can trust them.
[[nodiscard]] std::expected<model::FileDiff, DecodeError> decode_file_diff(std::string_view bytes);

}  // namespace drevik::cache
