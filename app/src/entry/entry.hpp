#pragma once

// One run of the program from its arguments to its exit code.

#include "base/error.hpp"
#include "window/window.hpp"

namespace drevik::entry {

/// One run of drevik from the process arguments: parse them, open the log, settle the
/// repository and the progress store, then run a subcommand or the review, with the window and
/// the desktop's appearance reached through the two seams.
[[nodiscard]] Result<void> review_main(
    int argc, char** argv, const window::RunWindow& run_window,
    const window::SpawnAppearanceReader& spawn_appearance_reader);

/// "could not read the current directory", caused by the system error `error_number`.
[[nodiscard]] Error current_dir_error(int error_number);

}  // namespace drevik::entry
