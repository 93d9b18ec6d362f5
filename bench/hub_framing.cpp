// Records per second through the hub's framing: one text message holding many records is
// split at the record separators, each record decoded, and the inbox event picked out;
// against the bare work of finding each separator and parsing the record with nlohmann::json.
// Prints items_per_second (records) per benchmark, then both again measured in alternating
// rounds (the figures scripts/bench reads).
//
//   build/bench/bench_hub_framing [--figures | Google Benchmark flags]

#include "figures.hpp"
#include "hub/framing.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <time.h>

#include <string>
#include <vector>

namespace {

using namespace vrr::hub;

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

// One pass over the message: split, decode, pick out the events (ours), or find and parse
// (bare). Returns how many records it kept, so that the work is not optimised away.
std::size_t ours_once(const std::string& text) {
  std::size_t events = 0;
  for (auto record : split_records(text)) {
    auto msg = decode_message(record);
    if (!msg || msg->type != kInvocationType || !msg->arguments) continue;
    if (!msg->target || !is_inbox_target(*msg->target)) continue;
    if (extract_inbox_event(*msg->arguments)) ++events;
  }
  return events;
}

std::size_t bare_once(const std::string& text) {
  std::size_t objects = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find(kRecordSeparator);
    objects += nlohmann::json::parse(rest.substr(0, end), nullptr, false).is_object();
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return objects;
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
BENCHMARK(BM_SplitOnly)->Arg(1)->Arg(100);

void BM_SplitDecodeExtract(benchmark::State& state) {
  const std::string text = message_of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ours_once(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SplitDecodeExtract)->Arg(1)->Arg(100);

// The floor: find each separator and parse what is before it, nothing else.
void BM_BareJsonParse(benchmark::State& state) {
  const std::string text = message_of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bare_once(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BareJsonParse)->Arg(1)->Arg(100);

// CPU time of `passes` passes, in seconds.
template <typename F>
double cpu_seconds(int passes, F&& pass) {
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  for (int i = 0; i < passes; ++i) benchmark::DoNotOptimize(pass());
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) +
         static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// The figures for scripts/bench: ours and the bare parse in alternating rounds of one message
// of 100 records, so that both see the same machine load; the medians of the rounds.
void print_figures() {
  constexpr int kRecords = 100, kPasses = 50, kRounds = 40;
  const std::string text = message_of(kRecords);
  std::vector<double> ours, bare;
  for (int r = 0; r < kRounds; ++r) {
    ours.push_back(kRecords * kPasses / cpu_seconds(kPasses, [&] { return ours_once(text); }));
    bare.push_back(kRecords * kPasses / cpu_seconds(kPasses, [&] { return bare_once(text); }));
  }
  std::printf(
      "\nrecords per second (CPU time, %d alternating rounds): ours %.0f, bare parse %.0f\n",
      kRounds, vrr::bench::median(ours), vrr::bench::median(bare));
  vrr::bench::figure("framing_records_per_s", vrr::bench::median(ours));
  vrr::bench::figure("bare_parse_records_per_s", vrr::bench::median(bare));
}

}  // namespace

// `--figures`: only the alternating measurement, not the Google Benchmark runs.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--figures") {
    print_figures();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_figures();
  return 0;
}
