// The live-event channel: records reach each receiver once, a receiver sees only what was sent
// after it subscribed, and one that falls behind skips what was lost.

#include "web/event_channel.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace vrr::web {
namespace {

using namespace std::chrono_literals;

// Only the prompt varies with i, so the tests identify a record by its prompt alone.
TaskEventPayload record(int i) {
  TaskEventPayload r;
  r.room_title = "room";
  r.sender_name = "sender";
  r.prompt = "prompt " + std::to_string(i);
  r.response = "answer";
  r.timestamp = "şimdi";
  return r;
}

TEST(EventChannel, EachReceiverGetsEachLaterRecordOnce) {
  Runtime rt(2);
  auto channel = EventChannel::create();
  channel->send(record(0));  // nobody listens: dropped
  // Both subscriptions fall between record 0 and record 1, so 1 is the first record either
  // receiver may see.
  auto a = rt.block_on(channel->subscribe());
  auto b = rt.block_on(channel->subscribe());
  channel->send(record(1));
  channel->send(record(2));
  for (auto* r : {a.get(), b.get()}) {
    auto first = rt.block_on(r->next(1s));
    auto second = rt.block_on(r->next(1s));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->prompt, "prompt 1");
    EXPECT_EQ(second->prompt, "prompt 2");
    // An empty result after a short wait shows that neither record is delivered twice.
    EXPECT_FALSE(rt.block_on(r->next(20ms)));
  }
  auto late = rt.block_on(channel->subscribe());
  EXPECT_FALSE(rt.block_on(late->next(20ms)));
}

TEST(EventChannel, ALaggingReceiverSkipsToTheOldestHeldRecord) {
  Runtime rt(2);
  // With room for 100 records, sending 130 before the first read loses 0 to 29. The next read
  // therefore gives 30, and skipped() counts the 30 lost.
  auto channel = EventChannel::create(100);
  auto r = rt.block_on(channel->subscribe());
  for (int i = 0; i < 130; ++i) channel->send(record(i));
  auto next = rt.block_on(r->next(1s));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->prompt, "prompt 30");
  EXPECT_EQ(r->skipped(), 30u);
  // The other 99 held records must follow in order without a gap.
  for (int i = 31; i < 130; ++i) {
    auto more = rt.block_on(r->next(1s));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->prompt, "prompt " + std::to_string(i));
  }
}

TEST(EventChannel, AWaitingReceiverWakesForARecordAndForClose) {
  Runtime rt(2);
  auto channel = EventChannel::create();
  auto r = rt.block_on(channel->subscribe());
  std::thread sender([&] {
    // The delay gives next() time to be waiting before the record arrives.
    std::this_thread::sleep_for(50ms);
    channel->sender()(record(7));
  });
  auto start = std::chrono::steady_clock::now();
  auto got = rt.block_on(r->next(5s));
  sender.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->prompt, "prompt 7");
  // Finishing well under the 5 s limit shows that the record woke the receiver.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  std::thread closer([&] {
    std::this_thread::sleep_for(50ms);
    channel->close();
  });
  // A timeout also gives an empty result, so closed() is checked too.
  EXPECT_FALSE(rt.block_on(r->next(5s)));
  closer.join();
  EXPECT_TRUE(r->closed());
  r.reset();
  rt.shutdown();
}

}  // namespace
}  // namespace vrr::web
