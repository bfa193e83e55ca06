#include "window/appearance.hpp"

namespace drevik::window {

// Nothing asks the desktop yet: the answer is "cannot tell", at once.
std::future<AppearanceAnswer> spawn_appearance_reader() {
  std::promise<AppearanceAnswer> answer;
  answer.set_value(std::nullopt);
  return answer.get_future();
}

}  // namespace drevik::window
