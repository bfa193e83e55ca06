// A generated C++ text for the highlighting benchmarks.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace drevik::bench {

// A C++ text of line_count lines with comments, strings, numbers, templates and preprocessor lines.
inline std::string sample_cpp(int line_count) {
  static const char* const shapes[] = {
      "#include <vector>\n",
      "// Sum the weights of every item, skipping the empty ones.\n",
      "template <typename T> static T total_{}(const std::vector<T>& items) {{\n",
      "  T sum{{}};  /* running total */\n",
      "  for (std::size_t i = 0; i < items.size(); ++i) {{\n",
      "    if (items[i] == T{{}}) continue;\n",
      "    sum += items[i] * 0x{:x} + 3.25e-2;\n",
      "  }}\n",
      "  std::printf(\"item %d of %s\\n\", {}, \"caf\xC3\xA9\");\n",
      "  return sum;\n",
      "}}\n",
      "\n",
  };
  std::string text;
  for (int i = 0; i < line_count; ++i) {
    std::string line = shapes[static_cast<std::size_t>(i) % std::size(shapes)];
    // Vary the numbers so the text is not one block repeated.
    std::string filled;
    for (std::size_t p = 0; p < line.size(); ++p) {
      if (line.compare(p, 2, "{{") == 0 || line.compare(p, 2, "}}") == 0) {
        filled += line[p];
        ++p;
      } else if (line.compare(p, 2, "{}") == 0) {
        filled += std::to_string(i);
        ++p;
      } else if (line.compare(p, 4, "{:x}") == 0) {
        filled += std::to_string(i % 97);
        p += 3;
      } else {
        filled += line[p];
      }
    }
    text += filled;
  }
  return text;
}

}  // namespace drevik::bench
