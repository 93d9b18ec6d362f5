#pragma once
// The periods the dashboard totals usage over: today and this month, by the computer's local
// clock (a user reads "today" on the clock on their wall, not in UTC).

#include "journal/journal.hpp"

namespace vrr::journal {

// A half-open span [from, to).
struct Period {
  TimePoint from;
  TimePoint to;
  bool operator==(const Period&) const = default;
};

// The local calendar day holding `now`, from midnight to the next midnight (23 or 25 hours
// long on the days the clocks change).
Period local_day(TimePoint now);
// The local calendar month holding `now`, from the 1st at midnight to the next month's.
Period local_month(TimePoint now);

}  // namespace vrr::journal
