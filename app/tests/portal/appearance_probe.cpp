// Prints what the desktop answers about its appearance: "dark", "light" or "none".
#include <cstdio>

#include "window/appearance.hpp"

int main() {
  const auto answer = drevik::window::desktop_appearance();
  const char* word = !answer                                          ? "none"
                     : *answer == drevik::window::ToolkitTheme::Dark ? "dark"
                                                                     : "light";
  std::printf("%s\n", word);
  return 0;
}
