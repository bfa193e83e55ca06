#include "window/model/start.hpp"

#include <fmt/format.h>

namespace drevik::window {

Error window_open_error(std::string_view toolkit_error) {
  return Error(fmt::format("could not open the review window: {}", toolkit_error));
}

}  // namespace drevik::window
