#include "config/stack.hpp"

namespace drevik::config {

void merge_toml(toml::table& base, const toml::table& newer) {
  for (const auto& [key, value] : newer) {
    toml::node* existing = base.get(key.str());
    if (existing != nullptr && existing->is_table() && value.is_table()) {
      merge_toml(*existing->as_table(), *value.as_table());
    } else {
      // Arrays are never joined: a newer array, scalar or table replaces the older value.
      base.insert_or_assign(key, value);
    }
  }
}

}  // namespace drevik::config
