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
};

/// The compact byte form of a rendered diff, as the cache stores it.
[[nodiscard]] std::string encode_file_diff(const model::FileDiff& diff);

/// The rendered diff held by a stored record; bytes after the record are ignored.
[[nodiscard]] std::expected<model::FileDiff, DecodeError> decode_file_diff(std::string_view bytes);

}  // namespace drevik::cache
