/*
 * Derives stable text keys by hashing labelled parts with BLAKE3. KeyInput feeds a domain word and
 * the parts into one hash state, and finish_key turns that state into text; line_key takes a
 * shorter route to the same bytes. Keys build on each other: hunk_key collects line keys, and
 * commit_key hashes a message key together with file keys. Changing a domain word, a part or the
 * order of parts changes the resulting keys, so they no longer match keys made before.
 */
#include "keys/keys.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace drevik::keys {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

std::string_view side_word(Side side) { return side == Side::Old ? "old" : "new"; }

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "Token: value", where the token is ASCII letters, digits and hyphens.
bool is_trailer_line(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= line.size() ||
      line[colon + 1] != ' ') {
    return false;
  }
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                     is_token_char);
}

// One line that is not a trailer makes the whole paragraph ordinary text.
bool is_trailer_paragraph(std::string_view paragraph) {
  if (paragraph.empty()) {
    return false;
  }
  while (!paragraph.empty()) {
    const auto newline = paragraph.find('\n');
    std::string_view line = paragraph.substr(0, newline);
    if (newline != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (!is_trailer_line(line)) {
      return false;
    }
    paragraph =
        newline == std::string_view::npos ? std::string_view() : paragraph.substr(newline + 1);
  }
  return true;
}

// Joins the runs, so how a line is split into runs does not affect its key.
std::string side_text(const model::RowSide& side) {
  std::string text;
  for (const auto& run : side.runs) {
    text += run.text;
  }
  return text;
}

}  // namespace

KeyInput::KeyInput(std::string_view domain) {
  blake3_hasher_init(&hasher_);
  part(domain);
}

// The closing NUL separates neighbouring parts: "ab" then "c" hashes differently from "a" then
// "bc".
KeyInput& KeyInput::part(std::string_view bytes) {
  blake3_hasher_update(&hasher_, bytes.data(), bytes.size());
  blake3_hasher_update(&hasher_, "", 1);
  return *this;
}

std::string KeyInput::finish() const { return finish_key(hasher_); }

std::string digest_hex(const blake3_hasher& hasher) {
  std::uint8_t digest[16];
  blake3_hasher_finalize(&hasher, digest, sizeof digest);
  std::string hex;
  hex.reserve(2 * sizeof digest);
  for (const std::uint8_t byte : digest) {
    hex += hex_digits[byte >> 4];
    hex += hex_digits[byte & 0xF];
  }
  return hex;
}

std::string finish_key(const blake3_hasher& hasher) { return "v2:" + digest_hex(hasher); }

std::string file_key(std::string_view path, std::optional<std::string_view> old_side,
                     std::optional<std::string_view> new_side) {
  KeyInput input("file");
  input.part(path);
  // The marker words keep an empty side apart from a missing one, and the fixed order makes
  // swapped sides give another key.
  for (const auto& side : {old_side, new_side}) {
    if (side) {
      input.part("present").part(*side);
    } else {
      input.part("absent");
    }
  }
  return input.finish();
}

std::string line_key(Side side, std::string_view text) {
  // Lines are short and keyed by the thousand: one update over a stack buffer is much cheaper
  // than one update per part.
  char buffer[256];
  const std::string_view word = side_word(side);
  // Counts "line" and its NUL (5), the side word, the text and two more NULs. With a 3-letter side
  // word, 246 bytes of text fill the buffer exactly, and longer text takes the KeyInput route.
  // Both routes must hash identical bytes, or a line's key would depend on its length.
  const std::size_t size = 5 + word.size() + 1 + text.size() + 1;
  if (size > sizeof buffer) {
    return KeyInput("line").part(word).part(text).finish();
  }
  char* out = buffer;
  out = std::copy_n("line", 5, out);  // with its NUL
  out = std::copy(word.begin(), word.end(), out);
  *out++ = '\0';
  out = std::copy(text.begin(), text.end(), out);
  *out++ = '\0';
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, buffer, size);
  return finish_key(hasher);
}

model::DiffHunk hunk_key(std::span<const model::DiffRow> rows) {
  KeyInput input("hunk");
  model::DiffHunk hunk;
  bool hashed_any = false;
  auto hash_side = [&](Side side, const model::RowSide& row_side) {
    const std::string text = side_text(row_side);
    input.part(side_word(side)).part(text);
    hashed_any = true;
    // Short lines such as a lone brace still count towards the hunk's key but get no line key. The
    // test must agree with is_keyed_line.
    if (char_count(trim_white_space(text)) >= 4) {
      hunk.line_keys.push_back(line_key(side, text));
    }
  };
  for (const auto& row : rows) {
    // In a two-sided row only the sides marked changed are hashed, old before new. A one-sided row
    // is hashed whatever its flag says.
    if (row.old_side && row.new_side) {
      if (row.old_side->changed) {
        hash_side(Side::Old, *row.old_side);
      }
      if (row.new_side->changed) {
        hash_side(Side::New, *row.new_side);
      }
    } else if (row.old_side) {
      hash_side(Side::Old, *row.old_side);
    } else if (row.new_side) {
      hash_side(Side::New, *row.new_side);
    }
  }
  // A hunk without a changed side (white space only, say) is keyed over all its text, and
  // has no line keys.
  if (!hashed_any) {
    for (const auto& row : rows) {
      if (row.old_side) {
        input.part("old").part(side_text(*row.old_side));
      }
      if (row.new_side) {
        input.part("new").part(side_text(*row.new_side));
      }
    }
  }
  hunk.start = 0;
  hunk.end = rows.size();
  hunk.key = input.finish();
  return hunk;
}

std::string scope_key(std::span<const std::string> parts) {
  KeyInput input("scope");
  for (const auto& part : parts) {
    input.part(part);
  }
  return input.finish();
}

std::string commit_ids_key(std::span<const model::Commit> commits) {
  KeyInput input("commit ids");
  for (const model::Commit& commit : commits) {
    input.part(commit.id);
  }
  return input.finish();
}

std::string commit_key(std::string_view message_key, std::span<const std::string> file_keys) {
  // Sorting views makes the key independent of file order without copying the strings; the views
  // borrow from file_keys. Duplicates stay and count.
  std::vector<std::string_view> sorted(file_keys.begin(), file_keys.end());
  std::sort(sorted.begin(), sorted.end());
  KeyInput input("commit");
  input.part(message_key);
  for (const auto key : sorted) {
    input.part(key);
  }
  return input.finish();
}

// The path is hashed too, so the same content under another path gets a different key.
std::string config_key(std::string_view path, std::string_view content) {
  return KeyInput("config").part(path).part(content).finish();
}

std::string body_without_trailers(std::string_view body) {
  const std::string_view trimmed = trim_white_space_end(body);
  // Only the text after the last blank line can be dropped: "Fix it\n\nSigned-off-by: A" becomes
  // "Fix it". A body that is nothing but trailers becomes empty.
  const auto gap = trimmed.rfind("\n\n");
  const std::string_view last_paragraph =
      gap == std::string_view::npos ? trimmed : trimmed.substr(gap + 2);
  if (!is_trailer_paragraph(last_paragraph)) {
    return std::string(trimmed);
  }
  if (gap == std::string_view::npos) {
    return {};
  }
  // Trims again because extra blank lines may precede the trailers: "a\n\n\nT: v" is cut to "a\n"
  // first, then to "a".
  return std::string(trim_white_space_end(trimmed.substr(0, gap)));
}

std::string message_key(std::string_view subject, std::string_view body) {
  return KeyInput("message").part(subject).part(body_without_trailers(body)).finish();
}

bool is_keyed_line(std::string_view text) { return char_count(trim_white_space(text)) >= 4; }

std::uint64_t line_id(std::string_view line_key) {
  // 19 is the 3-character prefix plus the 16 digits read below, so a key cut short after those
  // still yields its id.
  if (line_key.size() < 19 || !line_key.starts_with("v2:")) {
    return 0;
  }
  const std::string_view digits = line_key.substr(3, 16);
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
  // from_chars stops at the first character that is not a hex digit without reporting an error, so
  // the end check is what rejects a partly valid run. Sixteen digits fit 64 bits exactly and
  // cannot overflow.
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return 0;
  }
  return id;
}

}  // namespace drevik::keys
