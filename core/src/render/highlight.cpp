#include "render/highlight.hpp"

namespace drevik::render {

Highlighter::Highlighter(std::string_view theme_name, std::uint64_t highlight_max_lines,
                         const LanguageTable& languages)
    : highlight_max_lines_(highlight_max_lines),
      theme_name_(theme_name),
      theme_(load_theme(theme_name)),
      languages_(std::make_shared<const LanguageTable>(resolve_languages(languages))) {}

HighlightSnapshot Highlighter::snapshot() const {
  std::lock_guard lock(mutex_);
  return {theme_name_, theme_, languages_};
}

std::string Highlighter::theme_name() const {
  std::lock_guard lock(mutex_);
  return theme_name_;
}

void Highlighter::set_theme(std::string_view name) {
  auto theme = load_theme(name);
  std::lock_guard lock(mutex_);
  theme_name_ = name;
  theme_ = std::move(theme);
}

void Highlighter::set_languages(const LanguageTable& languages) {
  auto table = std::make_shared<const LanguageTable>(resolve_languages(languages));
  std::lock_guard lock(mutex_);
  languages_ = std::move(table);
}

ThemeColours Highlighter::diff_colours() const { return snapshot().theme->colours; }

std::optional<std::string> Highlighter::language_override(const std::filesystem::path& path) const {
  return render::language_override(*snapshot().languages, path);
}

std::string Highlighter::syntax_for(const HighlightSnapshot&, const std::filesystem::path&,
                                    std::string_view) const {
  return "Plain Text";
}

std::vector<StyledLine> Highlighter::highlight_side(const HighlightSnapshot&,
                                                    const std::filesystem::path&,
                                                    std::string_view) const {
  return {};
}

std::vector<std::string> Highlighter::syntax_names() const { return {"Plain Text"}; }

std::unique_ptr<Highlighter> load_syntaxes(std::string_view theme_name,
                                           std::uint64_t highlight_max_lines,
                                           const LanguageTable& languages) {
  return std::make_unique<Highlighter>(theme_name, highlight_max_lines, languages);
}

std::shared_ptr<const Theme> load_theme(std::string_view) { return std::make_shared<const Theme>(); }

const std::vector<std::string>& theme_names() {
  static const std::vector<std::string> names;
  return names;
}

LanguageTable resolve_languages(const LanguageTable&) { return {}; }

std::optional<std::string> language_override(const LanguageTable&, const std::filesystem::path&) {
  return std::nullopt;
}

std::string language_key(const std::filesystem::path& path) { return path.string(); }

}  // namespace drevik::render
