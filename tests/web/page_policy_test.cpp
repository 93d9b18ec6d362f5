// The page's Content-Security-Policy: its own origin for script and style, and each inline
// element by the hash of its content.

#include "web/page_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrr::web {
namespace {

TEST(PagePolicy, AllowsTheOriginAndEachInlineElementByItsHash) {
  struct Case {
    std::string html;
    std::string script_src;
    std::string style_src;
  };
  const std::vector<Case> cases = {
      {"<p>no inline elements</p>", "'self'", "'self'"},
      // SHA-256 of "x" and of "y", in base64.
      {"<script type=\"module\">x</script><style>y</style>",
       "'self' 'sha256-LXEWQrcmsEQBYnyp+6wy9chTD7GQPMTbAiWHF5IaSIE='",
       "'self' 'sha256-ofzkNjhU/4iM/0uOeHXWAMJoI5BBKoz3mzfQsRFIsPo='"},
      // Elements that name their file hold nothing to allow.
      {"<script src=\"/app.js\"></script><style></style>", "'self'", "'self'"},
      // Only whole element names count.
      {"<scripts>x</scripts><style-x>y</style-x>", "'self'", "'self'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(page_security_policy(c.html),
              "default-src 'none'; script-src " + c.script_src + "; style-src " + c.style_src +
                  "; img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                  "frame-ancestors 'none'");
  }
}

}  // namespace
}  // namespace vrr::web
