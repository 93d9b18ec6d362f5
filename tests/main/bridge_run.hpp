#pragma once
// What the tests of `bridge` through the program share: the run signed in as an assistant of
// the fake service through the environment, and a look at what was posted in a room.

#include "fakes/fake_vontari_service.hpp"
#include "main/binary_runner.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace vrr::testing {

// `bridge --provider shell --auto-approve` in `home`, signed in as `assistant`, with nothing of
// this machine's own settings reaching it. Tests add their own arguments and variables.
inline BinaryRun shell_bridge_run(const test::FakeVontariService& fake,
                                  const test::FakeAccount& assistant,
                                  const std::filesystem::path& home, const std::string& device) {
  BinaryRun run;
  run.args = {"bridge", "--provider", "shell", "--auto-approve"};
  run.env = {{"VONTARI_API_URL", fake.base_url()},
             {"VONTARI_API_KEY", assistant.api_key},
             {"VONTARI_API_SECRET", assistant.api_secret},
             {"VONTARI_DEVICE_ID", device},
             {"VONTARI_SYNC_MCP", "0"},
             {"VONTARI_LANG", "en"},
             {"NO_COLOR", "1"}};
  run.unset = {"VONTARI_TOKEN",         "VONTARI_EMAIL",
               "VONTARI_PASSWORD",      "VONTARI_SECRET_KEY",
               "VONTARI_AI_PROVIDER",   "VONTARI_AI_MODEL",
               "VONTARI_WORKSPACE_DIR", "VONTARI_ALLOWED_SHELL_USERS",
               "VONTARI_ALLOWED_USERS", "VONTARI_JOURNAL"};
  run.home = home;
  run.cwd = home;
  return run;
}

// How many comments in `room` hold `text`.
inline std::size_t comments_containing(const test::FakeVontariService& fake,
                                       const std::string& room, const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : fake.comments_in(room)) {
    if (c.detail.find(text) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace vrr::testing
