#pragma once

namespace drevik::entry {

/// Runs drevik with the process arguments; returns the exit status.
int run(int argc, char** argv);

}  // namespace drevik::entry
