#pragma once
// The Prometheus text exposition format (version 0.0.4): what a scrape of /metrics reads.
// Only values in, text out, so the rendering is checked without a registry or a server.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrr::metrics {

// Label names and values in the order they are written.
using Labels = std::vector<std::pair<std::string, std::string>>;

enum class Kind { Counter, Gauge, Histogram };

struct Sample {
  Labels labels;
  double value = 0;
};

struct HistogramSample {
  Labels labels;
  // Upper bounds in ascending order, without +Inf; counts[i] observations were <= bounds[i]
  // (cumulative, as the format has them).
  std::vector<double> bounds;
  std::vector<std::uint64_t> cumulative;
  std::uint64_t count = 0;
  double sum = 0;
};

struct FamilySnapshot {
  std::string name;
  std::string help;
  Kind kind = Kind::Counter;
  std::vector<Sample> samples;              // counters and gauges
  std::vector<HistogramSample> histograms;  // histograms
};

// Backslash, double quote and line feed escaped, as a label value must be.
std::string escape_label_value(std::string_view value);
// Backslash and line feed escaped, as HELP text must be.
std::string escape_help(std::string_view text);
// Integers without a fraction, others in the shortest form that reads back the same;
// "+Inf", "-Inf" and "NaN" as the format spells them.
std::string format_value(double value);

// Every family with its HELP and TYPE lines, also one without samples yet.
std::string render(const std::vector<FamilySnapshot>& families);

// The Content-Type of the rendered text.
inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace vrr::metrics
