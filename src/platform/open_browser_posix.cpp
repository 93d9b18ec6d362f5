#include "platform/open_browser.hpp"

#include "platform/processes.hpp"

namespace vrr::platform {

void open_in_browser(const std::string& target) {
#if defined(__APPLE__)
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  // Started before this returns, so a caller that exits right after (the `ui` hand-over to a
  // running dashboard) still opens the page; handed to the system, so never a zombie of ours.
  DetachedLaunch launch;
  launch.program = opener;
  launch.args = {target};
  (void)launch_detached(launch);
}

}  // namespace vrr::platform
