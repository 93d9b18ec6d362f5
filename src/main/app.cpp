#include "main/app.hpp"

#include "config/app_config.hpp"
#include "main/cli.hpp"
#include "main/startup.hpp"
#include "platform/platform.hpp"
#include "util/log.hpp"
#include "util/log_files.hpp"
#include "util/runtime.hpp"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

namespace vrr::app {
namespace {

int report_failure(const std::string& text) {
  std::cout.flush();
  std::cerr << "Error: " << text << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before anything can replace the file: an update renames a new executable over this
  // one, and a restart must find the runner's path, not the system's note of a deleted file.
  (void)platform::executable_path();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool background = wants_background(args);

  // The command line is checked while the terminal is still there: a mistake, --help and
  // --version answer the person who typed them (status 2 for a mistake) instead of a log file.
  ParsedCli parsed = parse_cli(drop_process_serial_args(std::move(args)), std::cout, std::cerr);
  if (!parsed.command) return parsed.exit_code;

  // Detaching comes next, before any thread exists: on POSIX it may fork, and only the
  // forking thread survives in the child. Everything later (logs, errors) then lands in
  // the log files.
  if (background) {
    std::cout.flush();
    platform::detach_to_background(background_log_dir());
  }

  (void)platform::raise_open_file_limit();

  std::unique_ptr<Runtime> runtime;
  try {
    runtime = std::make_unique<Runtime>();
  } catch (const std::exception&) {
    std::cerr << "Failed building the Runtime" << std::endl;
    return 1;
  }

  log::init();
  // A background instance runs for weeks: its output files are rotated. Under a service
  // manager that opened the files for us, standard output already is the log file.
  {
    const auto dir = background_log_dir();
    log::StreamFds fds;
    if (!background) {
      if (!log::fd_is_file(1, dir / "bridge.out.log")) fds.out.reset();
      if (!log::fd_is_file(2, dir / "bridge.err.log")) fds.err.reset();
    }
    if (fds.out) {
      if (auto to_files = log::write_to_log_files(dir, {}, fds); !to_files) {
        log::get("vontari_ro_rirado")
            ->warn("⚠️ Log files are not rotated: {}", to_files.error().full_text());
      }
    }
  }

  AppConfig config = AppConfig::load();

  try {
    Status status = runtime->block_on(dispatch(std::move(config), std::move(*parsed.command)));
    if (!status) return report_failure(status.error().report());
  } catch (const std::exception& e) {
    return report_failure(e.what());
  }
  std::cout.flush();
  return 0;
}

}  // namespace vrr::app
