#pragma once
// What the tests of `bridge` through the program share: the run signed in as an assistant of
// the fake service through the environment, and a look at what was posted in a room.

#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "main/binary_runner.hpp"
#include "platform/processes.hpp"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <cstddef>
#include <filesystem>
#include <random>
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

// A copy of the program with a name of its own in `folder`: tests that kill the bridge kill
// only the instances started from it, and whatever is left of them is killed at the end.
class OwnCopy {
 public:
  OwnCopy(const std::filesystem::path& folder, const std::string& prefix)
      : tag(std::to_string(std::random_device{}())), binary(folder / (prefix + tag)) {
    std::filesystem::copy_file(VRR_BINARY_PATH, binary);
  }
  ~OwnCopy() { kill(); }
  OwnCopy(const OwnCopy&) = delete;
  OwnCopy& operator=(const OwnCopy&) = delete;
  // SIGKILL to every running instance of the copy.
  void kill() const { signal(SIGKILL); }
  // SIGTERM: the bridge shuts down as when its user stops it, and what it printed is complete.
  void stop() const { signal(SIGTERM); }
  void signal(int sig) const {
    for (const auto& p : platform::find_user_processes(binary.filename().string())) {
      ::kill(p.pid, sig);
    }
  }
  // Random, so that markers built from it are this test's alone.
  const std::string tag;
  const std::filesystem::path binary;
};

// An inbox event of a direct message in `room` from "user-9", pushed through the hub.
inline void push_direct_message(test::FakeHub& hub, const std::string& room,
                                const std::string& comment_id, const std::string& text) {
  hub.push_invocation("ReceiveInboxEvent", nlohmann::json::array({{{"dynamicId", room},
                                                                   {"dynamicType", 3},
                                                                   {"commentId", comment_id},
                                                                   {"createdBy", "user-9"},
                                                                   {"text", text}}}));
}

}  // namespace vrr::testing
