#include "platform/open_browser.hpp"

#include "platform/platform.hpp"

#include <thread>

namespace vrr::platform {

void open_in_browser(const std::string& target) {
#if defined(__APPLE__)
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  // The shell puts the opener in the background and ends at once, so the wait below is short
  // and the opener (which may keep running as the browser) is never a zombie of ours.
  ProgramRequest request;
  request.program = "sh";
  request.args = {"-c", std::string(opener) + " \"$1\" </dev/null >/dev/null 2>&1 &", "sh", target};
  request.timeout = std::chrono::milliseconds(5000);
  std::thread([request = std::move(request)] { (void)run_program(request); }).detach();
}

}  // namespace vrr::platform
