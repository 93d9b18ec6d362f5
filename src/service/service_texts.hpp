#pragma once
// What the background-service commands say at the terminal: the install and removal reports,
// the status report and the start and stop lines. Styled, each line with its line end; the
// manager passes in what it did and found.

#include "i18n/lang.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrr::service::texts {

std::string install_heading(Lang lang);
// Why no unit was set up for an executable whose path a unit cannot carry.
std::string unit_path_unusable(Lang lang, std::string_view executable);

struct InstallView {
  std::string entry_path;
  std::string command;  // what the desktop entry runs
  // Set when the systemd user unit was enabled.
  std::optional<std::string> unit_path;
  // Why the unit could not be set up; nothing when systemd did not answer at all.
  std::optional<std::string> unit_problem;
};
std::string install_report(Lang lang, const InstallView& view);

std::string removal_heading(Lang lang);
std::string unit_removed(Lang lang, std::string_view unit_path);
std::string entry_removed(Lang lang, std::string_view entry_path);
std::string service_removed(Lang lang);

struct StatusView {
  bool installed = false;
  // Only looked at when installed.
  std::optional<std::string> command;
  std::optional<std::string> entry_path;
  std::optional<std::string> unit_path;
  std::string unit_state;  // "enabled, active"; empty when systemctl said nothing
  bool running = false;
};
std::string service_status(Lang lang, const StatusView& view);

std::string service_starting(Lang lang);
std::string service_stopping(Lang lang);
std::string instance_started(Lang lang);
std::string instances_stopped(Lang lang);

}  // namespace vrr::service::texts
