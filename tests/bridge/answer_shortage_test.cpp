// A message the bridge took is not lost to a passing lack of resources (a full descriptor
// table during a flood of local connections): a tool that could not be started is started
// again, while a tool that ran and failed is the answer.

#include "answer_fixture.hpp"
#include "bridge/resource_shortage.hpp"

#include <atomic>

namespace vrr::bridge {
namespace {

TEST(ResourceShortage, WhatCountsAsOne) {
  auto failed = [](std::string content) {
    providers::ProviderOutput out;
    out.content = std::move(content);
    return out;
  };
  struct Case {
    const char* name;
    providers::ProviderOutput output;
    bool retried;
  };
  const std::vector<Case> cases = {
      {"shell could not start",
       failed("Failed to execute command: Too many open files (os error 24)"), true},
      {"CLI could not start, system table full",
       failed("Failed to spawn 'claude' CLI: too many open files in system. Ensure Claude Code is "
              "installed."),
       true},
      {"CLI could not start, no memory",
       failed("Failed to spawn 'codex' CLI: Cannot allocate memory"), true},
      {"CLI missing", failed("Failed to spawn 'claude' CLI: No such file or directory"), false},
      {"the tool ran and said so", failed("Exit status: 1\nToo many open files"), false},
      {"an answer about it",
       [] {
         providers::ProviderOutput out;
         out.success = true;
         out.content = "Failed to execute command: Too many open files";
         return out;
       }(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine_start_short_of_resources(c.output), c.retried);
  }
  EXPECT_TRUE(is_resource_shortage(
      Error("Too many open files", ErrorKind::Io).context("could not connect to the service")));
  EXPECT_FALSE(is_resource_shortage(Error("Connection refused", ErrorKind::Io)));

  const std::vector<std::chrono::milliseconds> waits = {10ms, 20ms, 40ms};
  EXPECT_EQ(shortage_wait(waits, 0), 10ms);
  EXPECT_EQ(shortage_wait(waits, 2), 40ms);
  EXPECT_EQ(shortage_wait(waits, 50), 40ms);
}

// Fails to start its tool the first `failures` times, in the way `how` says, then answers.
class ShortOfResourcesEngine : public providers::AiProvider {
 public:
  enum class How { Output, Error, RanAndFailed };
  ShortOfResourcesEngine(How how, int failures, std::shared_ptr<std::atomic<int>> runs)
      : how_(how), failures_(failures), runs_(std::move(runs)) {}
  std::string name() const override { return "shell"; }
  Task<bool> is_available() override { co_return true; }
  Task<Result<providers::ProviderOutput>> execute(const providers::ExecutionContext&) override {
    const int run = ++*runs_;
    providers::ProviderOutput out;
    out.provider_name = "Terminal";
    if (run <= failures_) {
      if (how_ == How::Error) co_return Error("Too many open files", ErrorKind::Io);
      out.content = how_ == How::Output
                        ? "Failed to execute command: Too many open files (os error 24)"
                        : "Exit status: 1\nToo many open files";
      co_return out;
    }
    out.success = true;
    out.content = "answered";
    co_return out;
  }

 private:
  How how_;
  int failures_;
  std::shared_ptr<std::atomic<int>> runs_;
};

TEST_F(AnswerTest, AToolThatCouldNotStartForLackOfResourcesIsStartedAgain) {
  using How = ShortOfResourcesEngine::How;
  struct Case {
    const char* name;
    How how;
    int runs;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"failed output", How::Output, 3, "answered"},
      {"error", How::Error, 3, "answered"},
      {"the tool ran and failed: that is the answer", How::RanAndFailed, 1, ""},
  };
  auto how = std::make_shared<std::atomic<How>>(How::Output);
  auto runs = std::make_shared<std::atomic<int>>(0);
  BridgeSettings s = fast();
  s.post_retry_waits = {20ms, 40ms};
  s.engine_factory = [how, runs](const std::string&, const AppConfig&) {
    return std::make_shared<ShortOfResourcesEngine>(how->load(), 2, runs);
  };
  AppConfig cfg = answer_config("shell");
  cfg.auto_approve_shell = true;
  use_engine(cfg.provider, std::nullopt);
  start(cfg, std::move(s));
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 5s));
  std::size_t posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    how->store(c.how);
    runs->store(0);
    const std::string id = store_message("dm1", 3, std::string("$ echo ") + c.name);
    ASSERT_TRUE(process(event_json("dm1", 3, std::string("$ echo ") + c.name, id)));
    EXPECT_EQ(runs->load(), c.runs);
    const auto a = answers("dm1");
    ASSERT_EQ(a.size(), ++posted);
    if (!c.answer.empty()) {
      EXPECT_EQ(a.back().detail, c.answer);
    } else {
      EXPECT_NE(a.back().detail.find("Too many open files"), std::string::npos) << a.back().detail;
    }
    EXPECT_EQ(a.back().reply_to, id);
  }
}

}  // namespace
}  // namespace vrr::bridge
