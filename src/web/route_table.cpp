/*
 * Keeps routes in a vector and finds them by exact method and path, in order of registration.
 */
#include "web/route_table.hpp"

#include <algorithm>
#include <cassert>

namespace vrr::web {

void RouteTable::add(Route route) {
  // Checked only in builds with assertions; otherwise the earlier duplicate wins.
  assert(find(route.method, route.path) == nullptr && "a route is registered twice");
  rows_.push_back(route);
}

const Route* RouteTable::find(std::string_view method, std::string_view path) const {
  auto it = std::find_if(rows_.begin(), rows_.end(),
                         [&](const Route& r) { return r.method == method && r.path == path; });
  // The pointer refers into the vector, so a later add may invalidate it.
  return it == rows_.end() ? nullptr : &*it;
}

}  // namespace vrr::web
