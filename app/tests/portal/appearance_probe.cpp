// Prints what the start-up reader hears from the desktop: "dark", "light" or "none".
#include <cstdio>

#include "window/platform/appearance.hpp"

int main() {
  const auto answer = drevik::window::spawn_appearance_reader().get();
  const char* word = !answer                                         ? "none"
                     : *answer == drevik::window::ToolkitTheme::Dark ? "dark"
                                                                     : "light";
  std::printf("%s\n", word);
  return 0;
}
