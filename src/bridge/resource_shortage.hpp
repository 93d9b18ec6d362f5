#pragma once
// Steps of an accepted message that failed only because the process or the system ran out of
// descriptors, buffers or memory (a flood of local connections, say) are tried again: the
// message is not the cause, and the shortage passes.

#include "providers/provider.hpp"
#include "util/error.hpp"

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

namespace vrr::bridge {

// Whether the text names such a shortage ("Too many open files", ENFILE's "... in system",
// "No buffer space available", "Cannot allocate memory"), without regard to case.
bool names_resource_shortage(std::string_view text);
bool is_resource_shortage(const Error& error);

// Whether an engine's failed output is its tool that could not be started for lack of
// resources (rather than a tool that ran and failed, which is the answer).
bool engine_start_short_of_resources(const providers::ProviderOutput& output);

// The pause before trying again after `attempt` failures: the waits in turn, then the last
// one for as long as the shortage lasts.
std::chrono::milliseconds shortage_wait(const std::vector<std::chrono::milliseconds>& waits,
                                        std::size_t attempt);

}  // namespace vrr::bridge
