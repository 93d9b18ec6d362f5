#pragma once
// Recognising that an AI tool stopped because the account's usage limit is reached, and when
// the tool says the limit resets. Each tool words it its own way; the readers are pure, over
// the text (and the flags) the tool produced, with the local clock handed in.

#include "providers/engine.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::providers {

using WallTime = std::chrono::system_clock::time_point;

// The account's limit stopped the run; `resets_at` when the tool said when.
struct UsageLimit {
  std::optional<WallTime> resets_at;
  bool operator==(const UsageLimit&) const = default;
};

// The clock the tools print their times in: they run on this computer, so a time without a
// zone is local.
struct LocalClock {
  WallTime now;
  std::chrono::seconds utc_offset{0};
  // The IANA name of the local zone when known ("Europe/Istanbul"); a time given in another
  // named zone cannot be placed without a zone database and counts as not given.
  std::string zone_name;
};
// The computer's clock now.
LocalClock local_clock_now();

// Claude Code's JSON result: its text and whether `is_error` was set. The old
// "Claude AI usage limit reached|<unix time>" and the newer "You've hit your limit · resets
// 3pm (Europe/Berlin)" forms.
std::optional<UsageLimit> claude_usage_limit(std::string_view result_text, bool is_error,
                                             const LocalClock& clock);
// Codex's failed run (its error events and standard error): "You've hit your usage limit.
// … Try again at 3:45 PM." (a date comes first when the reset is not today).
std::optional<UsageLimit> codex_usage_limit(std::string_view failure_text, const LocalClock& clock);
// Antigravity's failed run: a RESOURCE_EXHAUSTED / quota message, with "reset after 2h3m4s"
// or an RFC 3339 time when it gives one.
std::optional<UsageLimit> antigravity_usage_limit(std::string_view failure_text,
                                                  const LocalClock& clock);

// An engine's failed answer read by its tool's reader (Claude Code, Codex, Antigravity; other
// engines have no such limit): the answer text holds the tool's result, or its outputs when it
// gave none.
std::optional<UsageLimit> engine_usage_limit(Engine engine, bool success, std::string_view content,
                                             const LocalClock& clock);

// Whether any of the tools' limit messages is in a finished run's output.
struct BoundedCommandOutput;
bool names_usage_limit(const BoundedCommandOutput& run);
// The text a failed tool run left on its outputs, for the readers above.
std::string failure_text(const BoundedCommandOutput& run);

// "3pm", "3:45 PM", "15:00", each optionally after "Jan 3rd, 2027", "Jan 3" or "Jan 3 at", as
// local time; nothing when the text does not start with such a time.
std::optional<WallTime> read_local_time(std::string_view text, const LocalClock& clock);

}  // namespace vrr::providers
