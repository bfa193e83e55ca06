#pragma once

// The syntaxes of the highlighting engine as plain data, and the guesses of a file's syntax that
// need no engine: by its name, its extension, its first line.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace KSyntaxHighlighting {
class Repository;
}

namespace drevik::render {

/// The name the engine's own plain syntax is shown by.
inline constexpr std::string_view plain_text = "Plain Text";

/// The syntaxes as plain data, read once from a repository; the same on every thread.
struct SyntaxSet {
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, std::string> by_lower_name;
  std::unordered_map<std::string, std::string> by_exact_extension;  // case kept
  std::unordered_map<std::string, std::string> by_extension;        // ASCII lower-case
  std::unordered_map<std::string, std::string> by_mime;
  std::vector<std::string> visible_names;
};

/// Names and extensions that other syntax sets use and this one lacks, for `[languages]` values.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> language_aliases{{
    {"make", "Makefile"},
    {"mak", "Makefile"},
    {"bourne again shell (bash)", "Bash"},
    {"shell", "Bash"},
    {"txt", "Plain Text"},
    {"text", "Plain Text"},
}};

/// The syntaxes the repository holds.
[[nodiscard]] SyntaxSet build_syntax_set(KSyntaxHighlighting::Repository& repo);

/// The value of the key in the map, if it is there.
[[nodiscard]] std::optional<std::string> lookup(
    const std::unordered_map<std::string, std::string>& map, const std::string& key);

/// The syntax that answers to an extension (or whole file name), the same case first.
[[nodiscard]] std::optional<std::string> extension_lookup(const SyntaxSet& set,
                                                          const std::string& extension);

/// The path's last normal component as text, if any.
[[nodiscard]] std::optional<std::string> file_name_of(const std::filesystem::path& path);

/// The text after the last "." of a file name, unless that "." is its first character.
[[nodiscard]] std::optional<std::string> extension_of(std::string_view name);

/// The syntax an interpreter line or a document opening names, from a table of our own.
[[nodiscard]] std::optional<std::string> syntax_for_first_line(std::string_view line);

/// The syntax of the media type that the first line shows, if the set has one for it.
[[nodiscard]] std::optional<std::string> syntax_for_mime(const SyntaxSet& set,
                                                         std::string_view line);

}  // namespace drevik::render
