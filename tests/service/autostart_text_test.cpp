#include "service/autostart_text.hpp"
#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

#include <gtest/gtest.h>

namespace vrr::service {
namespace {

TEST(DesktopExec, QuotesArgumentsThatHoldReservedCharacters) {
  struct Case {
    std::string arg;
    std::string expected;
  };
  // A space or quote forces double quotes, inside which dollar, backtick, double quote and
  // backslash gain a backslash. A percent sign is doubled with or without quotes, since it starts
  // a field code in Exec. An empty argument becomes a pair of quotes, so it still counts as one.
  const Case cases[] = {
      {"/usr/bin/vontari-ro-rirado", "/usr/bin/vontari-ro-rirado"},
      {"/home/a b/vrr", "\"/home/a b/vrr\""},
      {"/home/o'neil/vrr", "\"/home/o'neil/vrr\""},
      {"/x/$HOME`id`\"q\\", "\"/x/\\$HOME\\`id\\`\\\"q\\\\\""},
      {"/x/100%", "/x/100%%"},
      {"/x y/50%", "\"/x y/50%%\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_arg(c.arg), c.expected) << c.arg;
}

TEST(DesktopEntry, ExecReadsBackAsWrittenAndEscapesBackslashesOnceMore) {
  std::string entry = desktop_entry("/home/o'neil/my apps/vrr", false);
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(entry.find("Type=Application\n"), std::string::npos);
  EXPECT_EQ(entry.find("X-systemd-skip"), std::string::npos);
  // Reading back undoes the string escaping of the file but leaves the Exec quoting in place.
  EXPECT_EQ(desktop_entry_exec(entry), "\"/home/o'neil/my apps/vrr\" ui --no-open --background");

  // A backslash inside quotes is written as four in the file: string escaping on top of the
  // Exec quoting.
  std::string odd = desktop_entry("/a b/c\\d", true);
  // The path's single backslash becomes two through Exec quoting and four through string escaping;
  // the literal needs eight to spell them. Reading back gives two.
  EXPECT_NE(odd.find("Exec=\"/a b/c\\\\\\\\d\" ui"), std::string::npos) << odd;
  EXPECT_EQ(desktop_entry_exec(odd), "\"/a b/c\\\\d\" ui --no-open --background");
  EXPECT_NE(odd.find("X-systemd-skip=true\n"), std::string::npos);
}

// As systemd 252 reads them back (checked with `systemd-analyze verify`): the program to run
// takes no variables, so "$" is written as it is; quotes, backslashes and control characters
// are refused in it whatever the quoting.
TEST(SystemdUnit, TheExecutableIsWrittenAsSystemdReadsItOrNotAtAll) {
  struct Case {
    std::string path;
    std::optional<std::string> word;
  };
  const Case cases[] = {
      {"/usr/bin/vontari-ro-rirado", "\"/usr/bin/vontari-ro-rirado\""},
      {"/home/a b/vrr", "\"/home/a b/vrr\""},
      {"/opt/a$b/vrr", "\"/opt/a$b/vrr\""},
      {"/opt/${HOME}/vrr", "\"/opt/${HOME}/vrr\""},
      {"/x/%h/100%/vrr", "\"/x/%%h/100%%/vrr\""},
      {"/home/\xC3\xBC/vrr;#", "\"/home/\xC3\xBC/vrr;#\""},
      {"/home/o'neil/vrr", std::nullopt},
      {"/x/\"q\"/vrr", std::nullopt},
      {"/x/back\\slash/vrr", std::nullopt},
      {"/x/line\nExecStartPre=/bin/evil", std::nullopt},
      {"/x/tab\t/vrr", std::nullopt},
      {"/x/\xFF/vrr", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(systemd_exec_path(c.path), c.word);
    auto unit = systemd_unit(c.path, "/home/a/.vontari");
    ASSERT_EQ(unit.has_value(), c.word.has_value());
    if (unit) {
      EXPECT_EQ(systemd_unit_exec(*unit), *c.word + " ui --no-open");
    }
  }
  EXPECT_EQ(systemd_unit("/usr/bin/vrr", "/home/a\nb/.vontari"), std::nullopt);
}

TEST(SystemdUnit, RestartsAfterACrashAndLogsToTheRunnersFolder) {
  auto unit = systemd_unit("/home/a b/vrr", "/home/a b/.vontari");
  ASSERT_TRUE(unit);
  EXPECT_NE(unit->find("Restart=on-failure\n"), std::string::npos);
  EXPECT_NE(unit->find("WantedBy=default.target\n"), std::string::npos);
  EXPECT_NE(unit->find("StandardOutput=append:/home/a b/.vontari/bridge.out.log\n"),
            std::string::npos);
  // Under systemd the instance stays in the foreground.
  EXPECT_EQ(unit->find("--background"), std::string::npos);
}

TEST(RestartScript, RunsThePathQuotedForShWithTheArgumentsAndLeavesAUnitToSystemd) {
  std::string plain = restart_script(42, "/home/o'neil/a b/vrr",
                                     {"ui", "--no-open", "--port", "8080", "a b"}, std::nullopt);
  EXPECT_TRUE(plain.starts_with("sleep 0.8; kill -TERM 42 2>/dev/null; sleep 0.4; kill -KILL 42"))
      << plain;
  EXPECT_TRUE(plain.ends_with("exec '/home/o'\\''neil/a b/vrr' ui --no-open --port 8080 'a b'"))
      << plain;
  EXPECT_EQ(plain.find("systemctl"), std::string::npos);

  // Systemd stops every process of the unit, this script too: it asks for the restart and only
  // restarts by itself when systemd refuses.
  std::string with_unit = restart_script(7, "/x/vrr", autostart_args(), kUnitName);
  EXPECT_TRUE(with_unit.starts_with(
      "sleep 0.8; systemctl --user restart --no-block 'vontari-ro-rirado.service' || { kill "
      "-TERM 7 "))
      << with_unit;
  EXPECT_TRUE(with_unit.ends_with("exec '/x/vrr' ui --no-open --background; }")) << with_unit;

  for (const auto& script : {plain, with_unit}) {
    platform::ProgramRequest check;
    check.program = "sh";
    check.args = {"-n", "-c", script};
    auto syntax = platform::run_program(check);
    ASSERT_TRUE(syntax);
    EXPECT_EQ(syntax->exit_code, 0) << syntax->err;
  }
}

TEST(DashboardPort, IsTakenFromUiCommandLinesOnlyAndKeptByTheReplacement) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> port;
  };
  const Case cases[] = {
      {{"ui", "--port", "8080"}, "8080"},
      {{"ui", "--no-open", "--port=8081", "--background"}, "8081"},
      {{"ui", "-p", "8082"}, "8082"},
      {{"ui", "-p8083"}, "8083"},
      {{"ui", "--no-open", "--background"}, std::nullopt},
      {{}, std::nullopt},
      {{"ui", "--port"}, std::nullopt},
      // -p of other commands is the provider or the password.
      {{"bridge", "-p", "shell"}, std::nullopt},
      {{"login", "-p", "secret"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dashboard_port(c.args), c.port) << ::testing::PrintToString(c.args);
  }

  const std::vector<std::string> background = autostart_args();
  EXPECT_EQ(with_dashboard_port(background, "8080"),
            (std::vector<std::string>{"ui", "--no-open", "--background", "--port", "8080"}));
  EXPECT_EQ(with_dashboard_port(background, std::nullopt), background);
  EXPECT_EQ(with_dashboard_port({"bridge"}, "8080"), std::vector<std::string>{"bridge"});
  EXPECT_EQ(with_dashboard_port({"ui", "--port", "1"}, "8080"),
            (std::vector<std::string>{"ui", "--port", "1"}));
}

TEST(WindowsForms, RunValueAndPowerShellScriptAreBuiltAsText) {
  EXPECT_EQ(platform::windows_run_command("C:\\Program Files\\Vontari\\vontari-ro-rirado.exe"),
            "\"C:\\Program Files\\Vontari\\vontari-ro-rirado.exe\" ui --no-open --background");
  // PowerShell writes a single quote inside a single-quoted string by doubling it.
  EXPECT_EQ(platform::powershell_restart_script(1234, "C:\\Users\\O'Neil\\vrr.exe"),
            "Start-Sleep -Milliseconds 800; Stop-Process -Id 1234 -Force -ErrorAction "
            "SilentlyContinue; Start-Sleep -Milliseconds 400; Start-Process -FilePath "
            "'C:\\Users\\O''Neil\\vrr.exe' -ArgumentList 'ui','--no-open','--background' "
            "-WindowStyle Hidden");
}

}  // namespace
}  // namespace vrr::service
