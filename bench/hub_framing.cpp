// Records per second through the hub's framing: one text message holding many records is
// split at the record separators, each record decoded, and the inbox event picked out;
// against the bare work of finding each separator and parsing the record with nlohmann::json.
// Prints items_per_second (records) per benchmark, and for scripts/bench the CPU time per
// record of both at 100 records a message.
//
//   build/bench/bench_hub_framing

#include "figures.hpp"
#include "signalr/framing.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <map>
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
BENCHMARK(BM_SplitOnly)->Arg(1)->Arg(100);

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
BENCHMARK(BM_SplitDecodeExtract)->Arg(1)->Arg(100);

// The floor: find each separator and parse what is before it, nothing else.
void BM_BareJsonParse(benchmark::State& state) {
  const std::string text = message_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t objects = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
      const auto end = rest.find(kRecordSeparator);
      auto value = nlohmann::json::parse(rest.substr(0, end), nullptr, false);
      objects += value.is_object();
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    benchmark::DoNotOptimize(objects);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BareJsonParse)->Arg(1)->Arg(100);

// Remembers the CPU time per iteration of each run for the figures.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        cpu_ns[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    }
  }
  std::map<std::string, double> cpu_ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.cpu_ns.find("BM_SplitDecodeExtract/100");
  const auto bare = reporter.cpu_ns.find("BM_BareJsonParse/100");
  if (ours != reporter.cpu_ns.end() && bare != reporter.cpu_ns.end()) {
    // Records per second from the CPU time of one message of 100 records.
    vrr::bench::figure("framing_records_per_s", 100 / (ours->second * 1e-9));
    vrr::bench::figure("bare_parse_records_per_s", 100 / (bare->second * 1e-9));
  }
  benchmark::Shutdown();
  return 0;
}
