#pragma once
// The open-tasks summary that /summary answers and the daily summary sends, in English or
// Turkish.

#include "i18n/lang.hpp"
#include "vontari/models.hpp"

#include <string>
#include <vector>

namespace vrr::bridge::texts {

// How many open tasks there are and the first ten of them, each with the date part of its
// deadline; a line saying there are none for an empty list.
std::string open_tasks_summary(Lang lang, const std::vector<vontari::OpenTask>& tasks);

}  // namespace vrr::bridge::texts
