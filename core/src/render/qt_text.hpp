#pragma once

// Text across the highlighting engine's edge: UTF-8 inside, Qt's strings in the engine.

#include <string>
#include <string_view>

class QString;

namespace drevik::render {

/// The string as UTF-8.
[[nodiscard]] std::string to_utf8(const QString& text);

/// The UTF-8 text as a Qt string.
[[nodiscard]] QString to_qstring(std::string_view text);

/// The text with its ASCII capitals made small; every other byte as it is.
[[nodiscard]] std::string ascii_lower(std::string_view text);

}  // namespace drevik::render
