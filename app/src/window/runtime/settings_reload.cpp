/*
 * Brings a newly loaded configuration into the running window. `reload_config` only asks for the
 * load; `load_window_config` does it, and `config_loaded` folds the result into the settings and
 * the review. What has to happen outside the window state is returned as tasks and effects, which
 * the caller must carry out.
 */
#include "window/runtime/settings_reload.hpp"

#include "base/utf8.hpp"
#include "config/settings_rows.hpp"
#include "config/stack.hpp"
#include "keymap/keymap.hpp"
#include "review/access.hpp"
#include "review/cursors.hpp"

namespace drevik::window {
namespace {

// Depends on both `window.theme` and the two theme names, so the answer can differ before and
// after either changes; `config_loaded` calls it at three such points.
const std::string& theme_name_in_force(const ReviewWindow& window) {
  return window.theme == ToolkitTheme::Light ? window.settings.theme_light
                                             : window.settings.theme_dark;
}

}  // namespace

ConfigSummary config_summary_of(const config::LoadedConfig& loaded) {
  ConfigSummary summary;
  for (const auto& source : loaded.sources) {
    summary.layers.push_back(config::describe_config_source(source));
  }
  summary.notices = loaded.warnings;
  for (const auto& [key, label] : loaded.origins) {
    summary.origins.emplace(key, path_text(label));
  }
  for (auto& row : config::settings_rows(loaded.config)) {
    summary.rows.emplace(std::move(row.key), std::move(row.value));
  }
  return summary;
}

Tasks reload_config() { return Tasks{task::LoadConfig{}}; }

Result<config::LoadedConfig> load_window_config(const WindowSettings& settings) {
  if (settings.notebook) {
    // `held` lives until the return, so the lock covers the whole load.
    auto held = settings.notebook->lock();
    return config::load_config(settings.repo_dir, &held, settings.vcs);
  }
  return config::load_config(settings.repo_dir, nullptr, settings.vcs);
}

ConfigApplied config_loaded(ReviewWindow& window, const Result<config::LoadedConfig>& loaded) {
  WindowSettings& settings = window.settings;
  // 1, 2: loaded under the notebook's lock; a failure changes nothing but the status.
  if (!loaded) {
    window.settings_window.status = SettingsStatus::failed(loaded.error().one_line());
    return {};
  }
  const config::Config& config = loaded->config;
  const FixedSettings& fixed = settings.fixed;

  // 3 to 7: the settings, the command line's own kept.
  const std::string remembered_theme = theme_name_in_force(window);
  if (!fixed.font_size) {
    settings.font_size = clamp_font_size(config.font_size);
  }
  if (!fixed.ui_scale) {
    settings.ui_scale = clamp_ui_scale(config.ui_scale);
  }
  settings.message_color = config.message_color;
  // Compared before the assignment below, which would make the two equal.
  const bool languages_changed = settings.languages != config.languages;
  settings.languages = config.languages;
  if (!fixed.view) {
    settings.view = config.view;
  }
  if (!fixed.theme_dark) {
    settings.theme_dark = config.theme_dark;
  }
  if (!fixed.theme_light) {
    settings.theme_light = config.theme_light;
  }
  // Stays empty when the command line fixed the appearance; then none of the branches under 14
  // runs and the toolkit theme is left alone.
  std::optional<config::Appearance> appearance;
  if (!fixed.appearance) {
    settings.appearance = config.appearance;
    appearance = config.appearance;
  }

  // 8, 9: the key map and the summary.
  auto built = keymap::build_keymap(config.key_style, config.edit_style, config.keys);
  // Replaces the whole summary, notices included, so it has to come before the key map's warnings
  // are appended to them.
  settings.config_summary = config_summary_of(*loaded);
  const bool theme_name_changed = theme_name_in_force(window) != remembered_theme;

  // 11, 12: the review takes the view and the key map.
  review::ReviewState& review = window.review;
  if (review.view != settings.view) {
    review.view = settings.view;
    if (review::ready_diff(review) != nullptr) {
      review::relayout_keeping_cursor(review);
    }
  }
  review.keymap = std::move(built.keymap);
  ConfigApplied applied;
  Tasks& tasks = applied.tasks;
  auto& notices = settings.config_summary.notices;
  for (auto& warning : built.warnings) {
    // The log task takes a copy first, because the next line moves the text away.
    tasks.emplace_back(task::Log{warning});
    notices.push_back(std::move(warning));
  }

  // 13: the highlighter's table goes with its theme, below.

  // 14: the toolkit theme; the desktop's is asked for, and answers as a message.
  const ToolkitTheme theme_before = window.theme;
  // `window.theme` is not touched here, so a switch to the desktop's look does not by itself count
  // as a theme change below.
  if (appearance == config::Appearance::System) {
    tasks.emplace_back(task::Post{Message::SystemMode{}});
  } else if (appearance == config::Appearance::Dark) {
    window.theme = ToolkitTheme::Dark;
  } else if (appearance == config::Appearance::Light) {
    window.theme = ToolkitTheme::Light;
  }

  // 15, 16: the diff is rendered again only when its look changed.
  if (window.theme == theme_before && !theme_name_changed && !languages_changed) {
    return applied;
  }
  // The highlighter's table and theme, set before the file is rendered again.
  tasks.emplace_back(task::SetHighlighting{
      .theme = theme_name_in_force(window),
      .languages = languages_changed ? std::optional(settings.languages) : std::nullopt});
  if (const auto file = review.selected_file) {
    // Saved before `select_file` works on the review and handed back through `kept_cursor`
    // afterwards, so the reader's place outlasts the new rendering.
    const std::size_t cursor = review.diff_cursor;
    applied.effects = review::select_file(review, *file);
    review.kept_cursor = cursor;
  }
  return applied;
}

}  // namespace drevik::window
