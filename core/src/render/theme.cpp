/*
 * Turns a theme name into an immutable Theme, read as JSON from the program's Qt resources.
 * load_theme checks the name against theme_names() and calls read_theme, which registers the
 * resources, opens the theme's file and takes only its "diff-colours" object; of the engine's
 * theme just the name is kept, for engine_theme_name to hand out. When a theme cannot be read, the
 * fallback theme and then an empty Theme take its place, so callers of load_theme never get null.
 */
#include "render/theme.hpp"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "render/qt_text.hpp"

// Outside any namespace, as Qt's resource macro requires.
static void init_theme_resources() { Q_INIT_RESOURCE(themes); }

namespace drevik::render {

struct EngineTheme {
  QString name;
};

namespace {

constexpr std::string_view fallback_theme = "base16-ocean.dark";
constexpr std::string_view theme_folder = ":/org.kde.syntax-highlighting/themes-addons/";

// Takes only "#" and six hex digits of either case; a shorter form, an alpha pair or a value that
// is not a string counts as no colour.
std::optional<model::Rgb> parse_colour(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    rgb = rgb * 16 + digit;
  }
  // Each cast keeps the low byte: for "#C0C5CE", rgb >> 8 is 0xC0C5 and becomes 0xC5.
  return model::Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb)};
}

// The resource file a theme is stored in: its name with every other character than letters,
// digits, "-" and "." made "_".
std::string theme_file(std::string_view name) {
  std::string file(theme_folder);
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
    // "Solarized (dark)" gives "Solarized__dark_", since each replaced character gets its own "_".
    file += keep ? c : '_';
  }
  return file + ".theme";
}

std::shared_ptr<const Theme> read_theme(std::string_view name) {
  register_theme_resources();
  QFile file(to_qstring(theme_file(name)));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  // The final false turns exceptions off: malformed JSON gives a discarded value, which the
  // is_object() check turns into null.
  const auto json =
      nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (!json.is_object()) return nullptr;
  auto theme = std::make_shared<Theme>();
  theme->name = std::string(name);
  if (auto it = json.find("diff-colours"); it != json.end() && it->is_object()) {
    auto colour = [&](const char* key) {
      auto found = it->find(key);
      return found == it->end() ? std::nullopt : parse_colour(*found);
    };
    theme->colours = {colour("background"), colour("foreground"), colour("inserted"),
                      colour("deleted")};
  }
  theme->plain_ink = theme->colours.foreground.value_or(default_plain_ink);
  theme->engine = std::make_shared<const EngineTheme>(EngineTheme{to_qstring(name)});
  return theme;
}

}  // namespace

void register_theme_resources() {
  // Themes may be loaded on several threads at once; the flag lets one register while the others
  // wait for it to finish.
  static std::once_flag resources;
  std::call_once(resources, [] { init_theme_resources(); });
}

const QString& engine_theme_name(const Theme& theme) {
  // Static, because a reference is returned; the other branch's reference lives only as long as
  // the theme's engine object.
  static const QString none;
  return theme.engine ? theme.engine->name : none;
}

std::shared_ptr<const Theme> load_theme(std::string_view name) {
  const auto& names = theme_names();
  const bool known = std::find(names.begin(), names.end(), name) != names.end();
  if (auto theme = read_theme(known ? name : fallback_theme)) return theme;
  // For an unknown name the fallback was already tried above.
  if (known) {
    if (auto theme = read_theme(fallback_theme)) return theme;
  }
  // The empty theme: no name, a null engine and the default plain ink.
  return std::make_shared<const Theme>();
}

const std::vector<std::string>& theme_names() {
  static const std::vector<std::string> names{
      "1337",
      "Catppuccin Frappe",
      "Catppuccin Latte",
      "Catppuccin Macchiato",
      "Catppuccin Mocha",
      "Coldark-Cold",
      "Coldark-Dark",
      "DarkNeon",
      "Dracula",
      "GitHub",
      "InspiredGitHub",
      "Monokai Extended",
      "Monokai Extended Bright",
      "Monokai Extended Light",
      "Monokai Extended Origin",
      "Nord",
      "OneHalfDark",
      "OneHalfLight",
      "Solarized (dark)",
      "Solarized (light)",
      "Sublime Snazzy",
      "TwoDark",
      "base16-eighties.dark",
      "base16-mocha.dark",
      "base16-ocean.dark",
      "base16-ocean.light",
      "gruvbox-dark",
      "gruvbox-light",
      "zenburn",
  };
  return names;
}

}  // namespace drevik::render
