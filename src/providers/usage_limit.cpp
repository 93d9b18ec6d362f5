#include "providers/usage_limit.hpp"

#include "providers/command_runner.hpp"
#include "util/strings.hpp"

#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace vrr::providers {

namespace {

using namespace std::chrono;

bool contains(std::string_view lower, std::string_view what) {
  return lower.find(what) != std::string_view::npos;
}

// Lower-case ASCII with the typographic apostrophe as a plain one ("You’ve" → "you've").
std::string folded(std::string_view text) {
  std::string lower = to_lower_ascii(text);
  std::string out;
  out.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (lower.compare(i, 3, "\xE2\x80\x99") == 0) {
      out.push_back('\'');
      i += 2;
    } else {
      out.push_back(lower[i]);
    }
  }
  return out;
}

// The text after the first of `markers` found in `lower` (the same offsets in `text`).
std::optional<std::string_view> after_marker(std::string_view text, std::string_view lower,
                                             std::initializer_list<std::string_view> markers) {
  for (std::string_view m : markers) {
    const auto at = lower.find(m);
    if (at != std::string_view::npos) return text.substr(at + m.size());
  }
  return std::nullopt;
}

struct Cursor {
  std::string_view s;
  void skip_spaces() {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  }
  std::optional<int> number(std::size_t max_digits) {
    std::size_t n = 0;
    int value = 0;
    while (n < s.size() && n < max_digits && std::isdigit(static_cast<unsigned char>(s[n]))) {
      value = value * 10 + (s[n] - '0');
      ++n;
    }
    if (n == 0) return std::nullopt;
    s.remove_prefix(n);
    return value;
  }
  bool word(std::string_view w) {
    if (s.size() < w.size() || !iequals_ascii(s.substr(0, w.size()), w)) return false;
    s.remove_prefix(w.size());
    return true;
  }
};

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// "Jan 3rd, 2027 ", "Jan 3, ", "Jan 3 at ": the month, day and year when given.
std::optional<year_month_day> read_date(Cursor& c, year today_year) {
  Cursor probe = c;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (!probe.word(kMonths[m])) continue;
    while (!probe.s.empty() && std::isalpha(static_cast<unsigned char>(probe.s.front())))
      probe.s.remove_prefix(1);
    if (!probe.s.empty() && probe.s.front() == '.') probe.s.remove_prefix(1);
    probe.skip_spaces();
    auto day_number = probe.number(2);
    if (!day_number) return std::nullopt;
    for (std::string_view suffix : {"st", "nd", "rd", "th"}) {
      if (probe.word(suffix)) break;
    }
    year y = today_year;
    Cursor with_year = probe;
    if (!with_year.s.empty() && with_year.s.front() == ',') with_year.s.remove_prefix(1);
    with_year.skip_spaces();
    if (auto y4 = with_year.number(4); y4 && *y4 >= 1970) {
      y = year(*y4);
      probe = with_year;
    }
    if (!probe.s.empty() && probe.s.front() == ',') probe.s.remove_prefix(1);
    probe.skip_spaces();
    if (probe.word("at ")) probe.skip_spaces();
    year_month_day ymd{y, month(static_cast<unsigned>(m + 1)),
                       day(static_cast<unsigned>(*day_number))};
    if (!ymd.ok()) return std::nullopt;
    c = probe;
    return ymd;
  }
  return std::nullopt;
}

// "3pm", "3:45 PM", "15:00" as minutes after midnight.
std::optional<minutes> read_clock_time(Cursor& c) {
  auto hour = c.number(2);
  if (!hour) return std::nullopt;
  int minute = 0;
  const bool text_had_colon = !c.s.empty() && c.s.front() == ':';
  if (text_had_colon) {
    c.s.remove_prefix(1);
    auto m = c.number(2);
    if (!m || *m > 59) return std::nullopt;
    minute = *m;
  }
  Cursor meridiem = c;
  meridiem.skip_spaces();
  const bool pm = meridiem.word("pm") || meridiem.word("p.m.");
  const bool am = !pm && (meridiem.word("am") || meridiem.word("a.m."));
  if (am || pm) {
    if (*hour < 1 || *hour > 12) return std::nullopt;
    *hour %= 12;
    if (pm) *hour += 12;
    c = meridiem;
  } else if (*hour > 23 || !text_had_colon) {
    return std::nullopt;
  }
  return hours(*hour) + minutes(minute);
}

// A zone in parentheses after the time: its offset, or nothing when it cannot be placed.
// No zone at all is the local one.
std::optional<seconds> zone_offset(Cursor& c, const LocalClock& clock) {
  Cursor probe = c;
  probe.skip_spaces();
  if (probe.s.empty() || probe.s.front() != '(') return clock.utc_offset;
  const auto close = probe.s.find(')');
  if (close == std::string_view::npos) return clock.utc_offset;
  const std::string_view zone = trim(probe.s.substr(1, close - 1));
  for (std::string_view utc : {"utc", "etc/utc", "gmt"}) {
    if (iequals_ascii(zone, utc)) return seconds(0);
  }
  if (!clock.zone_name.empty() && iequals_ascii(zone, clock.zone_name)) return clock.utc_offset;
  return std::nullopt;
}

std::optional<WallTime> time_in_zone(std::string_view text, const LocalClock& clock,
                                     bool zone_allowed) {
  Cursor c{trim(text)};
  const sys_days today = floor<days>(clock.now + clock.utc_offset);
  const year_month_day today_ymd{today};
  auto date = read_date(c, today_ymd.year());
  auto time = read_clock_time(c);
  if (!time) return std::nullopt;
  std::optional<seconds> offset = clock.utc_offset;
  if (zone_allowed) offset = zone_offset(c, clock);
  if (!offset) return std::nullopt;
  const sys_days on = date ? sys_days(*date) : today;
  return WallTime(on) + *time - *offset;
}

// Unix seconds (or milliseconds, when that large) at the start of `text`.
std::optional<WallTime> unix_time(std::string_view text) {
  Cursor c{trim(text)};
  long long value = 0;
  std::size_t n = 0;
  while (n < c.s.size() && n < 16 && std::isdigit(static_cast<unsigned char>(c.s[n]))) {
    value = value * 10 + (c.s[n] - '0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  if (value > 100'000'000'000LL) return WallTime(milliseconds(value));
  return WallTime(seconds(value));
}

// "2h19m7s", "45m", "30s", "1h 5m": a duration.
std::optional<seconds> read_duration(std::string_view text) {
  Cursor c{trim(text)};
  seconds total{0};
  bool any = false;
  for (;;) {
    c.skip_spaces();
    Cursor probe = c;
    auto n = probe.number(6);
    if (!n) break;
    probe.skip_spaces();
    if (probe.s.empty()) break;
    const char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(probe.s.front())));
    if (unit == 'h')
      total += hours(*n);
    else if (unit == 'm')
      total += minutes(*n);
    else if (unit == 's')
      total += seconds(*n);
    else
      break;
    probe.s.remove_prefix(1);
    while (!probe.s.empty() && std::isalpha(static_cast<unsigned char>(probe.s.front())))
      probe.s.remove_prefix(1);
    c = probe;
    any = true;
  }
  if (!any) return std::nullopt;
  return total;
}

// "2027-01-02T15:00:00+09:00", "2027-01-02T06:00:00Z", "2027-01-02 06:00:00.5Z".
std::optional<WallTime> rfc3339(std::string_view text) {
  Cursor c{trim(text)};
  auto y = c.number(4);
  if (!y || !c.word("-")) return std::nullopt;
  auto mo = c.number(2);
  if (!mo || !c.word("-")) return std::nullopt;
  auto d = c.number(2);
  if (!d || c.s.empty() || (c.s.front() != 'T' && c.s.front() != 't' && c.s.front() != ' '))
    return std::nullopt;
  c.s.remove_prefix(1);
  auto h = c.number(2);
  if (!h || !c.word(":")) return std::nullopt;
  auto mi = c.number(2);
  if (!mi) return std::nullopt;
  int sec = 0;
  if (c.word(":")) {
    auto s = c.number(2);
    if (!s) return std::nullopt;
    sec = *s;
  }
  if (c.word(".")) (void)c.number(9);
  seconds offset{0};
  if (c.word("z")) {
  } else if (!c.s.empty() && (c.s.front() == '+' || c.s.front() == '-')) {
    const int sign = c.s.front() == '-' ? -1 : 1;
    c.s.remove_prefix(1);
    auto oh = c.number(2);
    if (!oh) return std::nullopt;
    (void)c.word(":");
    auto om = c.number(2);
    offset = sign * (hours(*oh) + minutes(om.value_or(0)));
  } else {
    return std::nullopt;
  }
  year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  if (!ymd.ok() || *h > 23 || *mi > 59 || sec > 60) return std::nullopt;
  return WallTime(sys_days(ymd)) + hours(*h) + minutes(*mi) + seconds(sec) - offset;
}

}  // namespace

std::optional<UsageLimit> engine_usage_limit(Engine engine, bool success, std::string_view content,
                                             const LocalClock& clock) {
  if (success) return std::nullopt;
  switch (engine) {
    case Engine::ClaudeCode:
      return claude_usage_limit(content, true, clock);
    case Engine::Codex:
      return codex_usage_limit(content, clock);
    case Engine::Antigravity:
      return antigravity_usage_limit(content, clock);
    case Engine::LocalApi:
    case Engine::Shell:
      break;
  }
  return std::nullopt;
}

std::string failure_text(const BoundedCommandOutput& run) {
  return utf8_lossy(run.stdout_bytes) + "\n" + utf8_lossy(run.stderr_bytes);
}

bool names_usage_limit(const BoundedCommandOutput& run) {
  const std::string text = failure_text(run);
  const LocalClock clock;
  return claude_usage_limit(text, true, clock) || codex_usage_limit(text, clock) ||
         antigravity_usage_limit(text, clock);
}

std::optional<WallTime> read_local_time(std::string_view text, const LocalClock& clock) {
  return time_in_zone(text, clock, false);
}

LocalClock local_clock_now() {
  LocalClock clock;
  clock.now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(clock.now);
  std::tm local{};
  if (localtime_r(&t, &local) != nullptr) clock.utc_offset = seconds(local.tm_gmtoff);
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    clock.zone_name = tz[0] == ':' ? tz + 1 : tz;
  } else if (std::ifstream in("/etc/timezone"); in) {
    std::getline(in, clock.zone_name);
    clock.zone_name = trim_copy(clock.zone_name);
  }
  return clock;
}

std::optional<UsageLimit> claude_usage_limit(std::string_view result_text, bool is_error,
                                             const LocalClock& clock) {
  if (!is_error) return std::nullopt;
  const std::string lower = folded(result_text);
  // Times are read from the folded copy too: its readers ignore case.
  if (auto rest = after_marker(lower, lower, {"claude ai usage limit reached|"})) {
    return UsageLimit{unix_time(*rest)};
  }
  const bool limited =
      contains(lower, "usage limit reached") || contains(lower, "hit your limit") ||
      contains(lower, "hit your usage limit") || contains(lower, "hit your session limit") ||
      contains(lower, "hit your weekly limit") || contains(lower, "hour limit reached") ||
      contains(lower, "weekly limit reached");
  if (!limited) return std::nullopt;
  UsageLimit limit;
  if (auto rest = after_marker(lower, lower, {"resets at ", "resets "})) {
    limit.resets_at = time_in_zone(*rest, clock, true);
  }
  return limit;
}

std::optional<UsageLimit> codex_usage_limit(std::string_view failure_text,
                                            const LocalClock& clock) {
  const std::string lower = folded(failure_text);
  const bool limited = contains(lower, "hit your usage limit") ||
                       contains(lower, "usage_limit_reached") ||
                       contains(lower, "usage_limit_exceeded");
  if (!limited) return std::nullopt;
  UsageLimit limit;
  if (auto rest = after_marker(lower, lower, {"try again at "})) {
    limit.resets_at = time_in_zone(*rest, clock, false);
  }
  return limit;
}

std::optional<UsageLimit> antigravity_usage_limit(std::string_view failure_text,
                                                  const LocalClock& clock) {
  const std::string lower = folded(failure_text);
  const bool limited =
      contains(lower, "resource_exhausted") || contains(lower, "exhausted your capacity") ||
      contains(lower, "quota exceeded") || contains(lower, "exceeded your quota") ||
      contains(lower, "quota will reset") || contains(lower, "usage limit");
  if (!limited) return std::nullopt;
  UsageLimit limit;
  if (auto rest = after_marker(lower, lower, {"reset after ", "resets in ", "retry in "})) {
    if (auto wait = read_duration(*rest)) limit.resets_at = clock.now + *wait;
  } else if (auto at = after_marker(lower, lower, {"reset at ", "resets at ", "retry after "})) {
    limit.resets_at = rfc3339(*at);
  }
  return limit;
}

}  // namespace vrr::providers
