#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace drevik {

/// The bytes as UTF-8 text, each maximal invalid sequence replaced by one U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

/// Appends the code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

/// Whether the bytes are valid UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

/// A path's bytes made text the lossy way, for messages, listings and stored texts.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace drevik
