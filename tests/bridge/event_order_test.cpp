// A room's messages keep the order the hub delivered them in, however the work of each is
// started: here the executor that starts it holds the first few and starts them last first.

#include "answer_fixture.hpp"

#include <boost/asio/execution.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

#include <functional>
#include <mutex>
#include <vector>

namespace vrr::bridge {
namespace {

namespace asio = boost::asio;

// Holds the first `count` pieces of work it is given, then runs them on `inner` one after the
// other in the reverse order; later work goes to `inner` as it comes.
class ReversingExecutor {
 public:
  struct Held {
    std::mutex m;
    std::size_t count = 0;
    std::vector<std::function<void()>> work;
  };

  ReversingExecutor(asio::any_io_executor inner, std::shared_ptr<Held> held)
      : inner_(std::move(inner)), held_(std::move(held)) {}

  asio::execution_context& query(asio::execution::context_t) const noexcept {
    return asio::query(inner_, asio::execution::context);
  }
  static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
    return asio::execution::blocking.never;
  }
  ReversingExecutor require(asio::execution::blocking_t::never_t) const { return *this; }

  template <class F>
  void execute(F f) const {
    auto shared = std::make_shared<F>(std::move(f));
    std::function<void()> run = [shared] { (*shared)(); };
    {
      std::lock_guard lock(held_->m);
      if (held_->work.size() < held_->count) {
        held_->work.push_back(std::move(run));
        if (held_->work.size() < held_->count) return;
        run = [work = std::move(held_->work)] {
          for (auto it = work.rbegin(); it != work.rend(); ++it) (*it)();
        };
        held_->count = 0;
      }
    }
    asio::post(inner_, std::move(run));
  }

  bool operator==(const ReversingExecutor& o) const noexcept {
    return inner_ == o.inner_ && held_ == o.held_;
  }
  bool operator!=(const ReversingExecutor& o) const noexcept { return !(*this == o); }

 private:
  asio::any_io_executor inner_;
  std::shared_ptr<Held> held_;
};

// The invocation record of one stored message, as the hub writes it.
std::string record(const json& event) {
  return json{{"type", 1}, {"target", "ReceiveComment"}, {"arguments", json::array({event})}}
             .dump() +
         std::string(1, hub::kRecordSeparator);
}

TEST_F(AnswerTest, ARoomsMessagesInOneFrameRunInOrderThoughTheirWorkStartsLastFirst) {
  auto held = std::make_shared<ReversingExecutor::Held>();
  held->count = 3;
  event_executor_ = asio::any_io_executor(ReversingExecutor(runtime_.executor(), held));
  connect(answer_config());

  std::string frame;
  for (const char* text : {"first job", "second job", "third job"}) {
    frame += record(event_json("r-order", 3, text, store_message("r-order", 3, text)));
  }
  hub_.send_raw(frame);
  ASSERT_TRUE(wait_for_answers("r-order", 3));

  // Told in the order the hub delivered them.
  const auto seen = events();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].event.text, "first job");
  EXPECT_EQ(seen[2].event.text, "third job");
  // The three were held and started last first.
  EXPECT_EQ(held->count, 0u);
  const auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NE(claude_prompt(runs[0]).find("first job"), std::string::npos);
  EXPECT_NE(claude_prompt(runs[1]).find("second job"), std::string::npos);
  EXPECT_NE(claude_prompt(runs[2]).find("third job"), std::string::npos);
}

}  // namespace
}  // namespace vrr::bridge
