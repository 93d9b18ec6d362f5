#pragma once
// The built-in install recipes of the three AI command-line tools: what users are shown to
// install one by hand, and what the runner executes to install it.

#include "i18n/lang.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

struct CliInstallSpec {
  std::string provider;  // the engine's id
  std::string binary;    // the engine's tool
  std::string label;
  std::string login_hint_tr;
  std::string login_hint_en;
  std::string docs_url;
  // Shown to users / executed by the runner. They differ only where the executed form forces a
  // non-interactive install.
  std::string unix_guide_command;
  std::string unix_install_command;
  std::string windows_guide_command;
  std::string windows_install_command;

  const std::string& login_hint(Lang lang) const {
    return lang == Lang::En ? login_hint_en : login_hint_tr;
  }
};

// The three recipes in the order Antigravity, Claude Code, Codex.
const std::vector<CliInstallSpec>& all_install_specs();

// The recipe for an engine name or alias ("claude", "agy" ...); only the three AI tools have one.
std::optional<CliInstallSpec> get_install_spec(std::string_view engine);

// The command users of this system are shown: the Windows guide command on Windows, the Unix
// one elsewhere.
const std::string& guide_command_for_this_os(const CliInstallSpec& spec);

}  // namespace vrr::providers
