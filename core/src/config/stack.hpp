#pragma once

#include <toml++/toml.h>

namespace drevik::config {

/// Merges `newer` into `base` in place: tables merge key by key, anything else replaces whole.
void merge_toml(toml::table& base, const toml::table& newer);

}  // namespace drevik::config
