#pragma once
// A message its engine's usage limit stopped waits and is run again: at the reset the tool
// named, else after a pause that doubles from 15 minutes up to 2 hours, for at most a day from
// the first limit; then the tool's error is the answer. Pure: the clock is handed in.

#include "i18n/lang.hpp"
#include "journal/journal.hpp"
#include "providers/usage_limit.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::bridge {

inline constexpr std::chrono::minutes kFirstLimitPause{15};
inline constexpr std::chrono::hours kLongestLimitPause{2};
inline constexpr std::chrono::hours kLimitWaitsFor{24};
// A reset the tool named but that has passed already: tried again shortly.
inline constexpr std::chrono::minutes kPassedResetPause{1};

// The next wait after a limit, or nothing when the message waited long enough. `previous` is
// the wait that ended in this limit (none for the first).
std::optional<journal::LimitWait> plan_limit_wait(const providers::UsageLimit& limit,
                                                  const std::optional<journal::LimitWait>& previous,
                                                  journal::TimePoint now);

// The room's notice: the engine's limit is reached and the answer comes at HH:MM local time,
// with the date when that is not today.
std::string limit_notice_text(Lang lang, std::string_view engine_name, journal::TimePoint retry_at,
                              const providers::LocalClock& clock);

}  // namespace vrr::bridge
