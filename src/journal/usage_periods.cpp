#include "journal/usage_periods.hpp"

#include <ctime>

namespace vrr::journal {

namespace {

std::tm local_fields(TimePoint now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm fields{};
  ::localtime_r(&t, &fields);
  return fields;
}

// Midnight of the given local date; mktime carries a day or month past its end over.
TimePoint local_midnight(std::tm date) {
  date.tm_hour = 0;
  date.tm_min = 0;
  date.tm_sec = 0;
  date.tm_isdst = -1;  // whatever the zone's rule says on that date
  return std::chrono::system_clock::from_time_t(std::mktime(&date));
}

}  // namespace

Period local_day(TimePoint now) {
  std::tm date = local_fields(now);
  const TimePoint from = local_midnight(date);
  date.tm_mday += 1;
  return {from, local_midnight(date)};
}

Period local_month(TimePoint now) {
  std::tm date = local_fields(now);
  date.tm_mday = 1;
  const TimePoint from = local_midnight(date);
  date.tm_mon += 1;
  return {from, local_midnight(date)};
}

}  // namespace vrr::journal
