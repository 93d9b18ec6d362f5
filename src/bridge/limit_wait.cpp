#include "bridge/limit_wait.hpp"

#include "lib_src/fmt.hpp"

#include <algorithm>

namespace vrr::bridge {

using namespace std::chrono;

std::optional<journal::LimitWait> plan_limit_wait(const providers::UsageLimit& limit,
                                                  const std::optional<journal::LimitWait>& previous,
                                                  journal::TimePoint now) {
  journal::LimitWait wait;
  wait.limited_at = previous ? previous->limited_at : now;
  wait.waits = previous ? previous->waits + 1 : 1;
  const journal::TimePoint give_up_at = wait.limited_at + kLimitWaitsFor;
  if (now >= give_up_at) return std::nullopt;
  if (limit.resets_at) {
    wait.retry_at = *limit.resets_at > now ? *limit.resets_at : now + kPassedResetPause;
  } else {
    // The pause doubles with each wait without a reset time (15 min, 30, 60, 120, 120, ...).
    minutes pause = kFirstLimitPause;
    for (int i = 1; i < wait.waits && pause < kLongestLimitPause; ++i) pause *= 2;
    wait.retry_at = now + std::min<minutes>(pause, kLongestLimitPause);
  }
  // A reset beyond the day is not waited for.
  if (wait.retry_at > give_up_at) return std::nullopt;
  return wait;
}

std::string limit_notice_text(Lang lang, std::string_view engine_name, journal::TimePoint retry_at,
                              const providers::LocalClock& clock) {
  const auto local_at = floor<minutes>(retry_at + clock.utc_offset);
  const sys_days day = floor<days>(local_at);
  const sys_days today = floor<days>(clock.now + clock.utc_offset);
  const hh_mm_ss<minutes> time{local_at - day};
  const std::string hhmm = fmt::format("{:02}:{:02}", time.hours().count(), time.minutes().count());
  const year_month_day ymd{day};
  const int y = static_cast<int>(ymd.year());
  const unsigned m = static_cast<unsigned>(ymd.month());
  const unsigned d = static_cast<unsigned>(ymd.day());
  if (lang == Lang::Tr) {
    const std::string when = day == today ? hhmm : fmt::format("{:02}.{:02}.{} {}", d, m, y, hhmm);
    return fmt::format(
        "⏳ **{} kullanım sınırına ulaşıldı.** Bu mesaj {} itibarıyla yanıtlanacak; odadaki "
        "sonraki mesajlar onun ardından sırayla yanıtlanır.",
        engine_name, when);
  }
  const std::string when = day == today ? hhmm : fmt::format("{} on {}-{:02}-{:02}", hhmm, y, m, d);
  return fmt::format(
      "⏳ **{}'s usage limit is reached.** This message will be answered at {}; the room's later "
      "messages follow it in order.",
      engine_name, when);
}

}  // namespace vrr::bridge
