#pragma once
// How an accepted message's run ended: every step of the round trip that ends it says so in one
// RunOutcome, and one place writes that to the journal, the metrics, the room's memory and the
// live feed. What goes where is decided here, without I/O.

#include "journal/journal.hpp"
#include "metrics/bridge_metrics.hpp"
#include "providers/usage.hpp"
#include "util/error.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vrr::bridge {

enum class RunEnd {
  answered,    // the engine's answer was posted
  failed,      // the engine failed and its error was posted
  not_posted,  // the answer (or the error) could not be posted
  stopped,     // the room's /stop ended the run before the engine answered
  refused,     // a shell command from someone not allowed to run one
  held_over,   // the bridge shut down while the engine's limit held the message back
};

struct RunOutcome {
  RunEnd state = RunEnd::failed;
  // What the room was told (or was to be told).
  std::string answer;
  std::string detail;
  // The names of the files posted with the answer.
  std::vector<std::string> uploads;
  // What the engine reported it used.
  std::optional<providers::Usage> usage;
  // What the round trip returns: a post's failure.
  Status status;
};

RunOutcome stopped_run(std::string detail);
// The journal's row stays waiting, so the next start takes the message up at its time.
RunOutcome held_over_run();

// The row's end as the journal keeps it; none when the row stays as it is.
std::optional<journal::Outcome> journal_outcome(const RunOutcome& outcome);
// How the metrics count the message: a held-over one is queued for the next start.
metrics::MessageState counted_state(RunEnd end);
// Whether the answer reached the room: the bridge remembers it (its echo, the live feed).
bool reached_room(RunEnd end);

}  // namespace vrr::bridge
