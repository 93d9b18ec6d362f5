/*
 * Tracks process group ids in one set behind one mutex, and takes them all out in a single step
 * before signalling.
 */
#include "providers/process_groups.hpp"

#include <mutex>
#include <set>

#ifndef _WIN32
#include <signal.h>
#endif

namespace vrr::providers {

namespace {

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::set<int>& registry() {
  static std::set<int> groups;
  return groups;
}

}  // namespace

void register_process_group(int pgid) {
  // An id of 0 would make the later kill(-pgid) hit the runner's own group.
  if (pgid <= 0) return;
  std::lock_guard lock(registry_mutex());
  registry().insert(pgid);
}

void unregister_process_group(int pgid) {
  if (pgid <= 0) return;
  std::lock_guard lock(registry_mutex());
  registry().erase(pgid);
}

std::size_t kill_all_running_process_groups() {
  std::set<int> groups;
  {
    // Swapping under the lock leaves the signals outside it, and a second call finds nothing.
    std::lock_guard lock(registry_mutex());
    groups.swap(registry());
  }
#ifndef _WIN32
  for (int pgid : groups) ::kill(-pgid, SIGKILL);
#endif
  return groups.size();
}

std::size_t running_process_group_count() {
  std::lock_guard lock(registry_mutex());
  return registry().size();
}

}  // namespace vrr::providers
