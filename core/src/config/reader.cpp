/*
 * Turns the merged TOML table into a `Config` and refuses unknown record keys. `read_config` hands
 * a list of fields to `read_record`, which matches keys to fields and calls each field's function;
 * that function picks a reader for the value and lets `store` put the result in the record.
 * Profiles and command descriptions are read the same way, so the calls nest as the tables do. The
 * first fault ends the reading and travels back outwards, and each record or map read from a table
 * puts its key in front of the error's path.
 */
#include "config/reader.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "config/hooks.hpp"
#include "config/reading.hpp"

namespace drevik::config {

namespace {

// One key of a record: its name, whether it must be present, and how its value is read into
// the record. An absent key keeps the record's default.
template <class R>
struct Field {
  std::string_view key;
  bool required;
  // Returns nothing on success, or an error whose path starts below this key, since `read_record`
  // adds the key itself. A plain function pointer is enough because the lambdas in the field lists
  // capture nothing, and it lets those lists be constexpr.
  std::optional<ReaderError> (*read)(const toml::node& value, R& record);
};

// Reads a record from a table (by key, in sorted key order) or from an array (by position).
template <class R, std::size_t N>
Read<R> read_record(const toml::node& value, std::string_view name,
                    const std::array<Field<R>, N>& fields) {
  R record{};
  if (const auto* table = value.as_table()) {
    // Marks the fields the table held, so that absent required ones can be found after the loop.
    // Of two bad entries the one whose key sorts first is reported, and a missing field is
    // reported only when the entries present were all read.
    std::array<bool, N> seen{};
    for (const auto& [key, entry] : *table) {
      std::size_t index = 0;
      while (index < N && fields[index].key != key.str()) {
        ++index;
      }
      if (index == N) {
        std::array<std::string_view, N> names;
        for (std::size_t i = 0; i < N; ++i) {
          names[i] = fields[i].key;
        }
        return refuse(fmt::format("unknown field `{}`, expected {}", preview_text(key.str()),
                                  name_list(names)));
      }
      if (auto error = fields[index].read(entry, record)) {
        // With `rank` set to a text in a profile `git`, `read_signed` fails with an empty path,
        // this line makes it `rank`, `read_map` puts `git` in front, and this line in the outer
        // call adds `vcs`: the path is then vcs, git, rank.
        return std::unexpected(under(std::move(*error), key.str()));
      }
      seen[index] = true;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !seen[i]) {
        return refuse(fmt::format("missing field `{}`", fields[i].key));
      }
    }
    return record;
  }
  // Position i belongs to `fields[i]`, so the order of a field list is part of the accepted
  // format: moving or inserting an entry changes what existing arrays mean.
  if (const auto* array = value.as_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= array->size()) {
        if (fields[i].required) {
          return refuse(
              fmt::format("invalid length {}, expected struct {} with {} elements", i, name, N));
        }
        // An optional field past the end keeps its default, but the loop goes on because a later
        // field may still be required.
        continue;
      }
      if (auto error = fields[i].read(*array->get(i), record)) {
        // An element has no key, so the path is not extended here: a fault inside an array is
        // placed by the table keys around it.
        return std::unexpected(std::move(*error));
      }
    }
    // Checked after the elements, so a fault in one of the first N is reported before the surplus.
    if (array->size() > N) {
      return refuse(
          fmt::format("invalid length {}, expected fewer elements in array", array->size()));
    }
    return record;
  }
  return invalid_type(value, fmt::format("struct {}", name));
}

// Reads one of a fixed set of words, as a text or as a table of one entry with an empty value.
template <class T, std::size_t N>
Read<T> read_word(const toml::node& value, const std::array<std::string_view, N>& words) {
  auto word_value = [&](std::string_view word) -> Read<T> {
    for (std::size_t i = 0; i < N; ++i) {
      if (words[i] == word) {
        // The word's position becomes the enumerator's value, so `words` must follow the order of
        // the enum.
        return static_cast<T>(i);
      }
    }
    return refuse(
        fmt::format("unknown variant `{}`, expected {}", preview_text(word), name_list(words)));
  };
  if (const auto* text = value.as_string()) {
    return word_value(text->get());
  }
  const auto* table = value.as_table();
  if (table == nullptr) {
    return refuse("invalid type: unit variant, expected string only");
  }
  if (table->empty()) {
    return refuse("wanted exactly 1 element, found 0 elements");
  }
  if (table->size() > 1) {
    return refuse("wanted exactly 1 element, more than 1 element");
  }
  const auto first = table->begin();
  const auto& [key, entry] = *first;
  // The word is judged before the value beside it, so an unknown word with a wrong value is
  // reported as unknown. A known one is held back until its value proves to be an empty table or
  // array.
  auto word = word_value(key.str());
  if (!word) {
    return word;
  }
  if (const auto* inner = entry.as_table()) {
    if (!inner->empty()) {
      return refuse("expected empty table");
    }
  } else if (const auto* inner_array = entry.as_array()) {
    if (!inner_array->empty()) {
      return refuse("expected empty array");
    }
  } else {
    // Tables and arrays were handled above, so a single value is left, and the last case covers
    // dates, times and date-times alike.
    std::string_view kind = entry.is_string()           ? "string"
                            : entry.is_integer()        ? "integer"
                            : entry.is_floating_point() ? "float"
                            : entry.is_boolean()        ? "boolean"
                                                        : "datetime";
    return refuse(fmt::format("expected table, found {}", kind));
  }
  return word;
}

Read<View> read_view(const toml::node& value) { return read_word<View>(value, view_words); }

Read<Appearance> read_appearance(const toml::node& value) {
  return read_word<Appearance>(value, appearance_words);
}

Read<KeyStyle> read_key_style(const toml::node& value) {
  return read_word<KeyStyle>(value, key_style_words);
}

Read<EditStyle> read_edit_style(const toml::node& value) {
  return read_word<EditStyle>(value, edit_style_words);
}

// Takes whole numbers too, so `ui_scale = 2` reads the same as `ui_scale = 2.0`.
Read<float> read_float(const toml::node& value) {
  if (const auto* v = value.as_integer()) {
    return static_cast<float>(v->get());
  }
  if (const auto* v = value.as_floating_point()) {
    return static_cast<float>(v->get());
  }
  return invalid_type(value, "f32");
}

Read<std::uint64_t> read_unsigned(const toml::node& value) {
  if (const auto* v = value.as_integer()) {
    // Must come before the cast, which would turn -1 into 18446744073709551615 and pass it on as a
    // huge count.
    if (v->get() < 0) {
      return refuse(fmt::format("invalid value: integer `{}`, expected usize", v->get()));
    }
    return static_cast<std::uint64_t>(v->get());
  }
  return invalid_type(value, "usize");
}

// Takes TOML integers alone: `rank = 1.0` is refused, not rounded.
Read<std::int64_t> read_signed(const toml::node& value) {
  if (const auto* v = value.as_integer()) {
    return v->get();
  }
  return invalid_type(value, "i64");
}

// A map whose every entry is read with `read_value`; a fault names the entry's key.
template <class Map, class Reader>
Read<Map> read_map(const toml::node& value, Reader read_value) {
  const auto* table = value.as_table();
  if (table == nullptr) {
    return invalid_type(value, "a map");
  }
  // An empty table gives an empty map. One bad entry gives up the whole map, including the entries
  // already read.
  Map map;
  for (const auto& [key, entry] : *table) {
    auto read = read_value(entry);
    if (!read) {
      return std::unexpected(under(std::move(read.error()), key.str()));
    }
    map.emplace(std::string(key.str()), std::move(*read));
  }
  return map;
}

Read<StringMap> read_string_map(const toml::node& value) {
  return read_map<StringMap>(value, read_text);
}

// `record_separator` comes first, so it can be left out only in the table form: an array of one
// element fills it and then fails for want of `patterns`, the required second position.
Read<SubReader> read_sub_reader(const toml::node& value) {
  static constexpr std::array<Field<SubReader>, 2> fields{{
      {"record_separator", false,
       [](const toml::node& v, SubReader& r) { return store(r.record_separator, read_text(v)); }},
      {"patterns", true,
       [](const toml::node& v, SubReader& r) { return store(r.patterns, read_string_list(v)); }},
  }};
  return read_record(value, "SubReader", fields);
}

// Here the required field comes first, so an array holding just the command is enough and the
// other three fields keep their defaults.
Read<CommandSpec> read_command_spec(const toml::node& value) {
  static constexpr std::array<Field<CommandSpec>, 4> fields{{
      {"command", true,
       [](const toml::node& v, CommandSpec& r) { return store(r.command, read_string_list(v)); }},
      {"record_separator", false,
       [](const toml::node& v, CommandSpec& r) { return store(r.record_separator, read_text(v)); }},
      {"patterns", false,
       [](const toml::node& v, CommandSpec& r) { return store(r.patterns, read_string_list(v)); }},
      {"files", false,
       [](const toml::node& v, CommandSpec& r) { return store(r.files, read_sub_reader(v)); }},
  }};
  return read_record(value, "CommandSpec", fields);
}

// The last field is required, so the array form needs all 10 elements; the two optional fields,
// fourth and sixth, can be left out only in a table.
Read<VcsProfile> read_vcs_profile(const toml::node& value) {
  using P = VcsProfile;
  static constexpr std::array<Field<P>, 10> fields{{
      {"marker", true, [](const toml::node& v, P& r) { return store(r.marker, read_text(v)); }},
      {"rank", true, [](const toml::node& v, P& r) { return store(r.rank, read_signed(v)); }},
      {"default_revset", true,
       [](const toml::node& v, P& r) { return store(r.default_revset, read_text(v)); }},
      {"default_revset_fallbacks", false,
       [](const toml::node& v, P& r) {
         return store(r.default_revset_fallbacks, read_string_list(v));
       }},
      {"parent", true, [](const toml::node& v, P& r) { return store(r.parent, read_text(v)); }},
      {"branch_revset", false,
       [](const toml::node& v, P& r) { return store(r.branch_revset, read_text(v)); }},
      {"log", true, [](const toml::node& v, P& r) { return store(r.log, read_command_spec(v)); }},
      {"files", true,
       [](const toml::node& v, P& r) { return store(r.files, read_command_spec(v)); }},
      {"files_between", true,
       [](const toml::node& v, P& r) { return store(r.files_between, read_command_spec(v)); }},
      {"show", true, [](const toml::node& v, P& r) { return store(r.show, read_command_spec(v)); }},
  }};
  return read_record(value, "VcsProfile", fields);
}

// Any key is accepted as a profile name, unlike the keys inside a profile, where an unknown one is
// refused.
Read<VcsProfiles> read_vcs_profiles(const toml::node& value) {
  return read_map<VcsProfiles>(value, read_vcs_profile);
}

}  // namespace

// Each of the 15 fields is required: a key absent from the merged table is a fault, not a default,
// so a new setting also needs a value in some layer. Only a table can arrive here, so the array
// form of `read_record` is not reached at this level. Texts such as `theme_dark` are stored as
// written, with no check of what they say.
std::expected<Config, ReaderError> read_config(const toml::table& table) {
  using C = Config;
  static constexpr std::array<Field<C>, 15> fields{{
      {"view", true, [](const toml::node& v, C& c) { return store(c.view, read_view(v)); }},
      {"appearance", true,
       [](const toml::node& v, C& c) { return store(c.appearance, read_appearance(v)); }},
      {"ui_scale", true,
       [](const toml::node& v, C& c) { return store(c.ui_scale, read_float(v)); }},
      {"font_size", true,
       [](const toml::node& v, C& c) { return store(c.font_size, read_float(v)); }},
      {"theme_dark", true,
       [](const toml::node& v, C& c) { return store(c.theme_dark, read_text(v)); }},
      {"theme_light", true,
       [](const toml::node& v, C& c) { return store(c.theme_light, read_text(v)); }},
      {"message_color", true,
       [](const toml::node& v, C& c) { return store(c.message_color, read_text(v)); }},
      {"highlight_max_lines", true,
       [](const toml::node& v, C& c) { return store(c.highlight_max_lines, read_unsigned(v)); }},
      {"key_style", true,
       [](const toml::node& v, C& c) { return store(c.key_style, read_key_style(v)); }},
      {"edit_style", true,
       [](const toml::node& v, C& c) { return store(c.edit_style, read_edit_style(v)); }},
      {"spell_check", true,
       [](const toml::node& v, C& c) { return store(c.spell_check, read_string_list(v)); }},
      {"languages", true,
       [](const toml::node& v, C& c) { return store(c.languages, read_string_map(v)); }},
      {"keys", true, [](const toml::node& v, C& c) { return store(c.keys, read_string_map(v)); }},
      {"vcs", true, [](const toml::node& v, C& c) { return store(c.vcs, read_vcs_profiles(v)); }},
      {"hooks", true, [](const toml::node& v, C& c) { return store(c.hooks, read_hooks(v)); }},
  }};
  return read_record(table, "Config", fields);
}

}  // namespace drevik::config
