#pragma once
// The process groups of the AI tools and commands running right now, kept process-wide so
// that a stopping runner can end them all: each child leads its own group, so a signal that
// ends the runner does not reach them by itself.

#include <cstddef>

namespace vrr::providers {

// Called by the runner when a child's group starts and when it is over (killed or reaped).
void register_process_group(int pgid);
void unregister_process_group(int pgid);

// Kills every registered group (SIGKILL to the whole group) and forgets them; the runs that
// own them then finish with the child's death. Safe from any thread; returns how many groups
// were signalled. Call it on the way out (SIGINT/SIGTERM) before the runtime is torn down.
std::size_t kill_all_running_process_groups();

// How many groups are registered (for tests).
std::size_t running_process_group_count();

}  // namespace vrr::providers
