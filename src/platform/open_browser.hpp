#pragma once
// Handing a web address or local file to the user's default browser.

#include <string>

namespace vrr::platform {

// Starts the system's opener (xdg-open on Linux, `open` on macOS) for `target`, detached and
// without waiting for it; its output is discarded and any failure ignored. `target` appears on
// the opener's command line, which other local users can read: never pass a secret.
void open_in_browser(const std::string& target);

}  // namespace vrr::platform
