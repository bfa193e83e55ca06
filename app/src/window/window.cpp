#include "window/window.hpp"

namespace drevik::window {

Result<std::optional<review::Review>> run_window(std::shared_ptr<session::DiffSession> /*session*/,
                                                 const WindowStart& /*start*/) {
  return fail(window_open_error("the window is not part of this build"));
}

}  // namespace drevik::window
