/*
 * Turns the TOML value of the hooks setting into named hook records, stopping at the first fault,
 * so that a caller gets either the full set or one error. A hook may be written as a table with
 * named fields or as an array with fields by position, and both fill the same command record. The
 * kind is checked before the other fields in either form. Errors are passed upwards, and some
 * levels add the name they were reading, which builds the path to the fault.
 */
#include "config/hooks.hpp"

#include <array>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "config/reading.hpp"

namespace drevik::config {

namespace {

// Used only for the text of the unknown field error. `read_hook` compares the names itself, so a
// new field must be added in both places.
constexpr std::array<std::string_view, 4> command_fields{"kind", "on", "command", "timeout"};
// Listed in error messages only; `hook_event_from_word` decides which words are accepted.
constexpr std::array<std::string_view, 4> event_words{"opened", "submitted", "cancelled", "check"};
constexpr std::array<std::string_view, 1> kind_words{"command"};

// The value of `kind`: the word "command" is the one kind there is.
std::optional<ReaderError> read_kind(const toml::node& value) {
  // Dates and times go the same way as strings; other types are refused as the wrong type before
  // any word is compared.
  Read<std::string> word =
      value.is_string() || value.is_date() || value.is_time() || value.is_date_time()
          ? read_text(value)
          : invalid_type(value, "variant identifier");
  if (!word) {
    return std::move(word.error());
  }
  if (*word != "command") {
    // `refuse` yields an unexpected result, while this function returns the bare error or nothing
    // on success, so the error is taken out of it.
    return refuse(fmt::format("unknown variant `{}`, expected {}", preview_text(*word),
                              name_list(kind_words)))
        .error();
  }
  return std::nullopt;
}

Read<HookEvent> read_event_word(std::string_view word) {
  if (auto event = hook_event_from_word(word)) {
    return *event;
  }
  return refuse(
      fmt::format("unknown variant `{}`, expected {}", preview_text(word), name_list(event_words)));
}

// An event is a word such as `"opened"`, or a table with that word as its single key and an empty
// table as its value: `{ opened = {} }`. `{ opened = 1 }` is refused.
Read<HookEvent> read_event(const toml::node& value) {
  if (const auto* table = value.as_table()) {
    // Also rules out the empty table, so `begin()` below has an entry to point at.
    if (table->size() != 1) {
      return refuse("invalid value: map, expected map with a single key");
    }
    const auto first = table->begin();
    const auto& [key, entry] = *first;
    auto event = read_event_word(key.str());
    if (!event) {
      return event;
    }
    const auto* unit = entry.as_table();
    if (unit == nullptr || !unit->empty()) {
      return invalid_type(entry, "unit");
    }
    return event;
  }
  // Tables were handled above, so strings, dates and times are what goes on to the text reader.
  if (value.is_array() || value.is_integer() || value.is_floating_point() || value.is_boolean()) {
    return invalid_type(value, "string or map");
  }
  auto word = read_text(value);
  if (!word) {
    return std::unexpected(std::move(word.error()));
  }
  return read_event_word(*word);
}

Read<std::uint64_t> read_timeout(const toml::node& value) {
  if (const auto* v = value.as_integer()) {
    // TOML integers are signed 64-bit, so once negative ones are refused the cast keeps the value.
    // Zero passes.
    if (v->get() < 0) {
      return refuse(fmt::format("invalid value: integer `{}`, expected u64", v->get()));
    }
    return static_cast<std::uint64_t>(v->get());
  }
  return invalid_type(value, "u64");
}

// One hook. Only a refused `kind` of the table form names `kind` in the path; every other
// fault stops at the hook's name, which the caller adds.
Read<Hook> read_hook(const toml::node& value) {
  Hook::Command command;
  if (const auto* table = value.as_table()) {
    // Looked up ahead of the loop, so that a missing or wrong kind is reported before a fault in
    // another field.
    const toml::node* kind = table->get("kind");
    if (kind == nullptr) {
      return refuse("missing field `kind`");
    }
    if (auto error = read_kind(*kind)) {
      return std::unexpected(under(std::move(*error), "kind"));
    }
    // Tells an absent `command` from one that was given; `on` and `timeout` may be left out and
    // then keep the record's initial values.
    bool has_command = false;
    // toml++ keeps a table's keys sorted, so with several faults the one reported goes by key
    // name, `command` before `on`, and not by place in the file.
    for (const auto& [key, entry] : *table) {
      std::optional<ReaderError> error;
      if (key.str() == "kind") {
        continue;
      }
      if (key.str() == "on") {
        error = store(command.on, read_hook_events(entry));
      } else if (key.str() == "command") {
        error = store(command.command, read_string_list(entry));
        has_command = true;
      } else if (key.str() == "timeout") {
        error = store(command.timeout, read_timeout(entry));
      } else {
        error = refuse(fmt::format("unknown field `{}`, expected {}", preview_text(key.str()),
                                   name_list(command_fields)))
                    .error();
      }
      if (error) {
        return std::unexpected(std::move(*error));
      }
    }
    if (!has_command) {
      return refuse("missing field `command`");
    }
    return Hook{command};
  }
  // The order is kind, events, command, timeout, as in `["command", ["check"], ["make"], 5]`.
  if (const auto* array = value.as_array()) {
    if (array->empty()) {
      return refuse("missing field `kind`");
    }
    if (auto error = read_kind(*array->get(0))) {
      return std::unexpected(std::move(*error));
    }
    // Counts the elements after the kind: the four-element example gives 3.
    const std::size_t fields = array->size() - 1;
    // Read before the length is checked, so a bad event is reported ahead of a missing command.
    if (fields >= 1) {
      if (auto error = store(command.on, read_hook_events(*array->get(1)))) {
        return std::unexpected(std::move(*error));
      }
    }
    if (fields < 2) {
      return refuse("invalid length 1, expected struct variant Hook::Command with 3 elements");
    }
    if (auto error = store(command.command, read_string_list(*array->get(2)))) {
      return std::unexpected(std::move(*error));
    }
    if (fields >= 3) {
      if (auto error = store(command.timeout, read_timeout(*array->get(3)))) {
        return std::unexpected(std::move(*error));
      }
    }
    // Checked last, so a fault in an earlier element takes precedence. Five elements give `invalid
    // length 4`.
    if (fields > 3) {
      return refuse(fmt::format("invalid length {}, expected 3 elements in sequence", fields));
    }
    return Hook{command};
  }
  return invalid_type(value, "internally tagged enum Hook");
}

}  // namespace

std::expected<Hooks, ReaderError> read_hooks(const toml::node& value) {
  const auto* table = value.as_table();
  if (table == nullptr) {
    return invalid_type(value, "a map");
  }
  Hooks hooks;
  for (const auto& [name, entry] : *table) {
    auto hook = read_hook(entry);
    if (!hook) {
      // Puts the hook's name in front of what is already in the path: a wrong kind in the table
      // form of hook `lint` is found under `lint`, then `kind`.
      return std::unexpected(under(std::move(hook.error()), name.str()));
    }
    hooks.emplace(std::string(name.str()), std::move(*hook));
  }
  return hooks;
}

// Order and repeats are kept, so `["check", "check"]` gives two events and an empty array gives
// none. A fault does not say which element it came from.
std::expected<std::vector<HookEvent>, ReaderError> read_hook_events(const toml::node& value) {
  const auto* array = value.as_array();
  if (array == nullptr) {
    return invalid_type(value, "a sequence");
  }
  std::vector<HookEvent> events;
  for (const auto& element : *array) {
    auto event = read_event(element);
    if (!event) {
      return std::unexpected(std::move(event.error()));
    }
    events.push_back(*event);
  }
  return events;
}

}  // namespace drevik::config
