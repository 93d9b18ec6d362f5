#pragma once
// Keeping secrets and terminal control out of texts that reach people: a URL's user name and
// password (a proxy setting, a model server address) never appear in a message or a log line,
// and text from chat cannot drive the terminal that shows the log.

#include <string>
#include <string_view>

namespace vrr {

// Every "scheme://user:password@host" in `text` becomes "scheme://***@host"; the rest is
// unchanged.
std::string strip_url_credentials(std::string_view text);

// Control characters shown instead of acted on: "\n", "\r", "\t", "\x1b" (other C0 bytes and
// DEL alike) and "\u009b" (C1 characters). Everything else, other UTF-8 included, is kept.
std::string escape_control_chars(std::string_view text);

}  // namespace vrr
