#pragma once

// The window's title: the folder, profile and revset it names, and the text as Qt must be given it.

#include <string>
#include <string_view>

namespace drevik::window {

/// The text shown in place of a folder: its last component, or the whole path when it ends in no
/// normal component (as "/" does).
[[nodiscard]] std::string folder_name(const std::string& path);

/// "drevik {version} · {folder} · {profile} · {revset}".
[[nodiscard]] std::string window_title(std::string_view folder, std::string_view profile,
                                       std::string_view revset);

/// The title as Qt must be given it for the text to show unchanged: each "[*]" doubled, since
/// Qt reads a lone one as the modified mark.
[[nodiscard]] std::string escape_title(std::string_view title);

}  // namespace drevik::window
