#include "service/autostart_text.hpp"

#include "platform/processes.hpp"
#include "util/strings.hpp"

#include <algorithm>

namespace vrr::service {

namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Returns the first match inside the main group, so keys of other groups are passed over. After
// the key's name an "=" must follow: looking for "Exec", the line "ExecStart=/bin/x" leaves
// "Start=/bin/x" and is skipped.
std::optional<std::string> key_value(std::string_view text, std::string_view key) {
  bool in_main_group = false;
  for (const std::string& raw : split(text, '\n')) {
    std::string_view line = trim(raw);
    if (line.starts_with('[')) {
      in_main_group = line == "[Desktop Entry]" || line == "[Service]";
      continue;
    }
    if (!in_main_group || !line.starts_with(key)) continue;
    std::string_view rest = trim(line.substr(key.size()));
    if (!rest.starts_with('=')) continue;
    return std::string(trim(rest.substr(1)));
  }
  return std::nullopt;
}

// A word `sh` reads as itself, left bare so that scripts stay readable.
std::string sh_word(std::string_view word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.,/:=+@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) {
    return std::string(word);
  }
  return platform::sh_quote(word);
}

// The sub-command of a command line: its first argument that is not an option.
std::optional<std::string_view> sub_command(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (!a.starts_with('-')) return a;
  }
  return std::nullopt;
}

}  // namespace

// Shared by the desktop entry and the restart script. The systemd unit spells out its own
// arguments because it must not detach.
std::vector<std::string> autostart_args() {
  return {"ui", "--no-open", "--background"};
}

std::optional<std::string> dashboard_port(const std::vector<std::string>& args) {
  if (sub_command(args) != "ui") return std::nullopt;
  std::optional<std::string> port;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if ((a == "--port" || a == "-p") && i + 1 < args.size()) {
      port = args[++i];
    } else if (a.starts_with("--port=")) {
      port = std::string(a.substr(7));
    } else if (a.starts_with("-p") && a.size() > 2 && !a.starts_with("-psn_")) {
      port = std::string(a.substr(2));
    }
  }
  return port;
}

std::vector<std::string> with_dashboard_port(std::vector<std::string> args,
                                             const std::optional<std::string>& port) {
  if (port && sub_command(args) == "ui" && !dashboard_port(args)) {
    args.push_back("--port");
    args.push_back(*port);
  }
  return args;
}

std::string desktop_exec_arg(std::string_view arg) {
  std::string out;
  // An empty argument needs quotes as well, or it would vanish between the spaces of the command.
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // Independent of quoting, since "%" is not a reserved character here: "50%" becomes "50%%"
    // without quotes, because a single "%" would begin a field code.
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string desktop_exec_command(const std::filesystem::path& executable,
                                 const std::vector<std::string>& args) {
  std::string out = desktop_exec_arg(executable.string());
  for (const auto& a : args) out += " " + desktop_exec_arg(a);
  return out;
}

std::string desktop_escape_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string desktop_unescape_value(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    char n = value[++i];
    switch (n) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // An unknown escape keeps both characters, so "\q" stays "\q".
        out += '\\';
        out += n;
    }
  }
  return out;
}

// Two layers apply to Exec, in this order: argument quoting, then string escaping. The path
// /opt/a$b becomes "/opt/a\$b" in quotes, and its backslash is then doubled to "/opt/a\\$b".
// Reading back undoes the outer layer alone, so desktop_entry_exec returns the command still
// quoted.
std::string desktop_entry(const std::filesystem::path& executable, bool managed_by_systemd) {
  std::string out =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Vontari RO Rirado\n"
      "Comment=Real-time AI Bridge for Antigravity, Claude Code & Codex\n"
      "Exec=" +
      desktop_escape_value(desktop_exec_command(executable, autostart_args())) +
      "\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "X-GNOME-Autostart-enabled=true\n";
  if (managed_by_systemd) out += "X-systemd-skip=true\n";
  return out;
}

std::optional<std::string> desktop_entry_exec(std::string_view entry_text) {
  auto exec = key_value(entry_text, "Exec");
  if (!exec || exec->empty()) return std::nullopt;
  return desktop_unescape_value(*exec);
}

namespace {

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string double_percent(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> systemd_exec_path(std::string_view path) {
  if (path.find_first_of("\"'\\") != std::string_view::npos || has_control_character(path) ||
      !is_valid_utf8(path)) {
    return std::nullopt;
  }
  return "\"" + double_percent(path) + "\"";
}

std::optional<std::string> systemd_unit(const std::filesystem::path& executable,
                                        const std::filesystem::path& log_dir) {
  auto exec = systemd_exec_path(executable.string());
  // A line break in a setting's value would start a setting of its own.
  if (!exec || has_control_character(log_dir.string())) return std::nullopt;
  // Not --background: under systemd the process must stay in the foreground, or the unit would
  // count as ended when the detaching parent exits.
  auto log_path = [&](std::string_view name) { return double_percent((log_dir / name).string()); };
  return "[Unit]\n"
         "Description=Vontari RO Rirado - Real-time AI Bridge\n"
         "After=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=simple\n"
         "ExecStart=" +
         *exec +
         " ui --no-open\n"
         "WorkingDirectory=~\n"
         "Restart=on-failure\n"
         "RestartSec=5\n"
         "StandardOutput=append:" +
         log_path("bridge.out.log") +
         "\n"
         "StandardError=append:" +
         log_path("bridge.err.log") +
         "\n"
         "\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

std::optional<std::string> systemd_unit_exec(std::string_view unit_text) {
  auto exec = key_value(unit_text, "ExecStart");
  if (!exec || exec->empty()) return std::nullopt;
  // Returned as written in the unit, with systemd's quotes and doubled characters still in place.
  return exec;
}

std::string restart_script(long pid, const std::filesystem::path& executable,
                           const std::vector<std::string>& args,
                           std::optional<std::string_view> unit) {
  const std::string p = std::to_string(pid);
  const std::string stat = "/proc/" + p + "/stat";
  // Gone, or a zombie nobody reaps yet (its sockets are closed either way).
  std::string relaunch = "kill -TERM " + p + " 2>/dev/null; sleep 0.4; kill -KILL " + p +
                         " 2>/dev/null; i=0; while [ $i -lt 50 ] && [ -r " + stat +
                         " ] && read -r s < " + stat +
                         " && s=${s##*) } && [ \"${s%% *}\" != Z ]; "
                         "do sleep 0.1; i=$((i+1)); done; exec " +
                         platform::sh_quote(executable.string());
  for (const auto& a : args) relaunch += " " + sh_word(a);
  if (!unit) return "sleep 0.8; " + relaunch;
  return "sleep 0.8; systemctl --user restart --no-block " + platform::sh_quote(*unit) + " || { " +
         relaunch + "; }";
}

}  // namespace vrr::service
