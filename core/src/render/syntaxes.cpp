/*
 * Flattens the engine's definitions into lookup tables and guesses a file's syntax from its name,
 * its extension or its first line. build_syntax_set needs the repository; the lookups after it
 * work on the finished set, on fixed tables or on Qt's media type database. A guess that finds
 * nothing returns no value, which leaves the caller free to try another.
 */
#include "render/syntaxes.hpp"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <algorithm>

#include "base/utf8.hpp"
#include "render/qt_text.hpp"

namespace drevik::render {

namespace ksh = KSyntaxHighlighting;

namespace {

bool has_wildcard(const QString& pattern) {
  return pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?')) ||
         pattern.contains(QLatin1Char('['));
}

}  // namespace

// Plain text goes in by hand because the engine's own entry for it is skipped below.
SyntaxSet build_syntax_set(ksh::Repository& repo) {
  SyntaxSet set;
  set.names.emplace(plain_text);
  set.by_lower_name.emplace(ascii_lower(plain_text), plain_text);
  set.visible_names.emplace_back(plain_text);
  // Highest priority wins an extension; among equals the first by name. Ignoring case, an
  // extension written in small letters comes first, so "c" is C's ("*.c") before C++'s ("*.C").
  std::unordered_map<std::string, int> exact_rank;
  // Pairs compare the flag first and the priority second, so {true, 1} beats {false, 9}: an
  // extension written in small letters wins whatever its priority.
  std::unordered_map<std::string, std::pair<bool, int>> lower_rank;
  std::unordered_map<std::string, int> mime_rank;
  for (const ksh::Definition& def : repo.definitions()) {
    const std::string name = to_utf8(def.name());
    if (name == "None") continue;  // the engine's plain syntax; "Plain Text" stands for it
    set.names.insert(name);
    set.by_lower_name[ascii_lower(name)] = name;
    if (!def.isHidden()) set.visible_names.push_back(name);
    for (const QString& pattern : def.extensions()) {
      std::string key;
      // A pattern without wildcards is kept whole, as for a full file name; "*.cpp" becomes "cpp";
      // a pattern such as "*.[ch]" has no single key and is passed over.
      if (!has_wildcard(pattern)) {
        key = to_utf8(pattern);
      } else if (pattern.startsWith(QLatin1String("*.")) && !has_wildcard(pattern.mid(2))) {
        key = to_utf8(pattern.mid(2));
      } else {
        continue;
      }
      // Only a strictly higher priority replaces an entry, so among equals the one met first
      // stays.
      if (auto [it, fresh] = exact_rank.try_emplace(key, def.priority());
          fresh || def.priority() > it->second) {
        it->second = def.priority();
        set.by_exact_extension[key] = name;
      }
      const std::string lower = ascii_lower(key);
      const std::pair<bool, int> rank{lower == key, def.priority()};
      if (auto [it, fresh] = lower_rank.try_emplace(lower, rank); fresh || rank > it->second) {
        it->second = rank;
        set.by_extension[lower] = name;
      }
    }
    // Ranked like the exact extensions, highest priority first, but without regard to case forms.
    for (const QString& mime : def.mimeTypes()) {
      if (auto [it, fresh] = mime_rank.try_emplace(to_utf8(mime), def.priority());
          fresh || def.priority() > it->second) {
        it->second = def.priority();
        set.by_mime[it->first] = name;
      }
    }
  }
  // Sorting comes first because std::unique removes only neighbouring duplicates.
  std::sort(set.visible_names.begin(), set.visible_names.end());
  set.visible_names.erase(std::unique(set.visible_names.begin(), set.visible_names.end()),
                          set.visible_names.end());
  return set;
}

std::optional<std::string> lookup(const std::unordered_map<std::string, std::string>& map,
                                  const std::string& key) {
  if (auto it = map.find(key); it != map.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> extension_lookup(const SyntaxSet& set, const std::string& extension) {
  // With "*.C" and "*.c" both known, "C" is found here as written; "CPP" with only "*.cpp" known
  // falls through to the lower-case table.
  if (auto hit = lookup(set.by_exact_extension, extension)) return hit;
  return lookup(set.by_extension, ascii_lower(extension));
}

std::optional<std::string> file_name_of(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  // A path that ends in a slash has an empty last component, so it has no name either.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return path_text(name);
}

std::optional<std::string> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  // ".bashrc" has no extension, while "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

// The names come straight from the tables here and are not checked against a SyntaxSet.
std::optional<std::string> syntax_for_first_line(std::string_view line) {
  if (line.starts_with("#!")) {
    std::vector<std::string_view> words;
    std::size_t pos = 2;
    while (pos < line.size()) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      const std::size_t start = pos;
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
      if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    auto base = [](std::string_view word) {
      const auto slash = word.rfind('/');
      return slash == std::string_view::npos ? word : word.substr(slash + 1);
    };
    std::string_view program;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string_view word = base(words[i]);
      // For "#!/usr/bin/env -S FOO=1 python3.11 -u" this skips env, the test below skips "-S" and
      // "FOO=1", and "python3.11" is taken and cut to "python". Without env, the first word is the
      // program.
      if (i == 0 && word == "env") continue;
      if (i > 0 && base(words[0]) == "env" &&
          (word.starts_with('-') || word.find('=') != std::string_view::npos)) {
        continue;
      }
      program = word;
      break;
    }
    // python3.11 is python; bash5 is bash.
    while (!program.empty() &&
           ((program.back() >= '0' && program.back() <= '9') || program.back() == '.')) {
      program.remove_suffix(1);
    }
    // Trailing digits and dots are gone by now, so a key that ended in one would never match. Keys
    // are matched with their case, as in "Rscript".
    static const std::unordered_map<std::string_view, std::string_view> interpreters{
        {"sh", "Bash"},         {"bash", "Bash"},
        {"dash", "Bash"},       {"ash", "Bash"},
        {"ksh", "Bash"},        {"mksh", "Bash"},
        {"zsh", "Zsh"},         {"fish", "Fish"},
        {"tcsh", "Tcsh"},       {"csh", "Tcsh"},
        {"python", "Python"},   {"pypy", "Python"},
        {"perl", "Perl"},       {"ruby", "Ruby"},
        {"node", "JavaScript"}, {"nodejs", "JavaScript"},
        {"php", "PHP (HTML)"},  {"lua", "Lua"},
        {"luajit", "Lua"},      {"tclsh", "Tcl/Tk"},
        {"wish", "Tcl/Tk"},     {"awk", "AWK"},
        {"gawk", "AWK"},        {"mawk", "AWK"},
        {"make", "Makefile"},   {"Rscript", "R Script"},
        {"julia", "Julia"},     {"pwsh", "PowerShell"},
        {"sed", "sed"},         {"raku", "Raku"},
        {"groovy", "Groovy"},   {"elixir", "Elixir"},
        {"escript", "Erlang"},  {"runhaskell", "Haskell"},
        {"scala", "Scala"},     {"octave", "Octave"},
        {"gnuplot", "Gnuplot"}, {"guile", "Scheme"},
        {"crystal", "Crystal"},
    };
    if (auto it = interpreters.find(program); it != interpreters.end()) {
      return std::string(it->second);
    }
    // An unknown interpreter ends the search; the document openings below are not tried for a "#!"
    // line.
    return std::nullopt;
  }
  // The openings are all far shorter than 64 bytes, so a very long line need not be copied whole.
  // They must stand at the very start of the line.
  const std::string lower = ascii_lower(line.substr(0, 64));
  if (lower.starts_with("<?xml")) return "XML";
  if (lower.starts_with("<?php")) return "PHP (HTML)";
  if (lower.starts_with("<!doctype html") || lower.starts_with("<html")) return "HTML";
  if (lower.starts_with("diff --git ")) return "Diff";
  return std::nullopt;
}

std::optional<std::string> syntax_for_mime(const SyntaxSet& set, std::string_view line) {
  static const QMimeDatabase mimes;
  const QMimeType type =
      mimes.mimeTypeForData(QByteArray(line.data(), static_cast<int>(line.size())));
  // The default type and plain text say nothing of the syntax, so they are turned away before the
  // table is asked.
  if (!type.isValid() || type.isDefault() || type.name() == QLatin1String("text/plain")) {
    return std::nullopt;
  }
  if (auto name = lookup(set.by_mime, to_utf8(type.name()))) return name;
  // A definition may list a media type under another of its names, so the aliases are tried after
  // the main one.
  for (const QString& alias : type.aliases()) {
    if (auto name = lookup(set.by_mime, to_utf8(alias))) return name;
  }
  return std::nullopt;
}

}  // namespace drevik::render
