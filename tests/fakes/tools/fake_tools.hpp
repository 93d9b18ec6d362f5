#pragma once
// Reading what the fake AI tools in this folder (claude, codex, agy) recorded about their runs.
// Tests put this folder first on PATH and point FAKE_TOOL_LOG at a folder of their own; each
// run then leaves <tool>-<n>.json there (see fake_tool.py for the steering variables).

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vrr::test {

inline std::string fake_tools_dir() {
  return std::string(VRR_TEST_FAKES_DIR) + "/tools";
}

// One run of a fake tool as it saw it.
struct FakeToolRun {
  std::vector<std::string> args;
  std::string stdin_text;
  bool stdin_is_pipe = false;
  std::string cwd;
  std::map<std::string, std::string> vontari_env;  // its VONTARI_* variables
  std::string path;                                // its PATH
  int pid = 0;
};

inline std::optional<FakeToolRun> read_fake_tool_run(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  FakeToolRun run;
  run.args = j.at("args").get<std::vector<std::string>>();
  run.stdin_text = j.at("stdin").get<std::string>();
  run.stdin_is_pipe = j.at("stdin_is_pipe").get<bool>();
  run.cwd = j.at("cwd").get<std::string>();
  run.vontari_env = j.at("env").get<std::map<std::string, std::string>>();
  run.path = j.at("path").get<std::string>();
  run.pid = j.at("pid").get<int>();
  return run;
}

// The runs of `tool` recorded in `log_dir`, oldest first.
inline std::vector<FakeToolRun> fake_tool_runs(const std::filesystem::path& log_dir,
                                               const std::string& tool) {
  std::vector<FakeToolRun> runs;
  for (int n = 0;; ++n) {
    auto run = read_fake_tool_run(log_dir / (tool + "-" + std::to_string(n) + ".json"));
    if (!run) break;
    runs.push_back(std::move(*run));
  }
  return runs;
}

// Waits until the tool's first run has been recorded (for runs still going on).
inline std::optional<FakeToolRun> wait_for_fake_tool_run(const std::filesystem::path& log_dir,
                                                         const std::string& tool,
                                                         std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto run = read_fake_tool_run(log_dir / (tool + "-0.json"))) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace vrr::test
