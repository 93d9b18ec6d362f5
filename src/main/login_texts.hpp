#pragma once
// What the `login` command says at the terminal. Styled lines, each with its line end.

#include <string>
#include <string_view>

namespace vrr::app::texts {

std::string login_heading();
// Without an API key and secret: how to get them (the runner signs in with nothing else).
std::string login_needs_api_key();
std::string login_authenticating();
std::string login_failed(std::string_view error);
std::string login_succeeded();
std::string login_saved();

}  // namespace vrr::app::texts
