// Identity keys of files, hunks and lines, so that read marks and remarks survive rewrites.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <blake3.h>

#include "model/commit.hpp"
#include "model/file_diff.hpp"

namespace drevik::keys {

/// The side of a line: before or after the change.
enum class Side { Old, New };

/// The length of an identity key: "v2:" and 32 lowercase hexadecimal digits.
inline constexpr std::size_t key_length = 35;

/// Builds a key input: a domain word and parts, each followed by one NUL byte.
class KeyInput {
 public:
  /// Starts an input with its domain word ("file", "line", ...).
  explicit KeyInput(std::string_view domain);
  /// Appends one part and its NUL.
  KeyInput& part(std::string_view bytes);
  /// The identity key of everything appended.
  [[nodiscard]] std::string finish() const;

 private:
  blake3_hasher hasher_;
};

/// The first 16 bytes of a finished hash state as 32 lowercase hexadecimal digits.
[[nodiscard]] std::string digest_hex(const blake3_hasher& hasher);

/// The identity key text of a finished hash state: "v2:" and its first 16 bytes in hex.
[[nodiscard]] std::string finish_key(const blake3_hasher& hasher);

/// The key of one changed file: its path and the bytes of each side, absent when missing.
[[nodiscard]] std::string file_key(std::string_view path, std::optional<std::string_view> old_side,
                                   std::optional<std::string_view> new_side);

/// The key of one line of text on one side.
[[nodiscard]] std::string line_key(Side side, std::string_view text);

/// The key and line keys of the hunk made of `rows`; start 0 and end the row count.
[[nodiscard]] model::DiffHunk hunk_key(std::span<const model::DiffRow> rows);

/// The key of a remark scope from its parts, in the given order.
[[nodiscard]] std::string scope_key(std::span<const std::string> parts);

/// The key of a run of commits by their ids, in list order: known as soon as the commits are
/// listed, long before their contents are keyed.
[[nodiscard]] std::string commit_ids_key(std::span<const model::Commit> commits);

/// The key of a commit from its message key and the keys of all its files, in any order.
[[nodiscard]] std::string commit_key(std::string_view message_key,
                                     std::span<const std::string> file_keys);

/// The trust key of a configuration file: its path text and its content.
[[nodiscard]] std::string config_key(std::string_view path, std::string_view content);

/// The key of a commit message; a closing paragraph of trailers does not count.
[[nodiscard]] std::string message_key(std::string_view subject, std::string_view body);

/// The body as `message_key` hashes it: trimmed at its end, without a closing trailer paragraph.
[[nodiscard]] std::string body_without_trailers(std::string_view body);

/// Whether a line text gets a line key: 4 or more characters once Unicode white space is trimmed.
[[nodiscard]] bool is_keyed_line(std::string_view text);

/// The 64-bit line id of a line key: its first 16 hex digits as one number (0 for a non-key).
[[nodiscard]] std::uint64_t line_id(std::string_view line_key);

}  // namespace drevik::keys
