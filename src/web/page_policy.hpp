#pragma once
// The page's Content-Security-Policy. The page's own script holds the dashboard token, so
// nothing but that script may run in it: script and style come from the page's own origin
// (app.js, app.css), or are inline elements allowed by their hashes (the page has none);
// connections go only to its own origin, and nothing is loaded from anywhere else. Style attributes
// and inline event handlers are never allowed.

#include <string>
#include <string_view>

namespace vrr::web {

// The policy for `html`: scripts and styles from the page's origin plus a 'sha256-…' source
// for the content of each <script> and <style> element (attributes of the opening tag
// ignored), images from the page's origin, and nothing else.
std::string page_security_policy(std::string_view html);

}  // namespace vrr::web
