#pragma once

#include <string_view>

#include "model/engine.hpp"

namespace drevik::diff {

/// The line diff of two texts: histogram diff of the line tokens, changed runs placed by the
/// indentation heuristic, every changed line marked whole. Language "Text"; deterministic.
[[nodiscard]] model::EngineDiff diff_lines(std::string_view old_text, std::string_view new_text);

}  // namespace drevik::diff
