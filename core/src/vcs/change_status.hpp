#pragma once

namespace drevik::vcs {

/// How a file changed between two revisions; the order is the stored order.
enum class ChangeStatus { Added, Deleted, Modified, Renamed };

}  // namespace drevik::vcs
