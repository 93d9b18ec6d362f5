// Records per second through the hub's framing: one text message holding many records is
// split at the record separators, each record decoded, and the inbox event picked out.
//
//   build/bench/bench_hub_framing

#include "signalr/framing.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vrr::signalr;

std::string message_of(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) {
    if (i % 10 == 0) {
      text += R"({"type":6})";
    } else {
      text +=
          R"({"type":1,"target":"ReceiveInboxEvent","arguments":["someone",{"dynamicId":"room-)" +
          std::to_string(i) +
          R"(","dynamicType":3,"text":"hello there, please look at the build","commentId":"c-)" +
          std::to_string(i) + R"(","createdBy":"u-1","mentionUserIds":["a","b"]}]})";
    }
    text += kRecordSeparator;
  }
  return text;
}

void BM_SplitOnly(benchmark::State& state) {
  const std::string text = message_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto parts = split_records(text);
    benchmark::DoNotOptimize(parts.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SplitOnly)->Arg(1)->Arg(100)->Arg(1000);

void BM_SplitDecodeExtract(benchmark::State& state) {
  const std::string text = message_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t events = 0;
    for (auto record : split_records(text)) {
      auto msg = decode_message(record);
      if (!msg || msg->type != kInvocationType || !msg->arguments) continue;
      if (!msg->target || !is_inbox_target(*msg->target)) continue;
      if (extract_inbox_event(*msg->arguments)) ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SplitDecodeExtract)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
