#include "metrics/exposition.hpp"

#include "lib_src/fmt.hpp"

#include <cmath>

namespace vrr::metrics {

namespace {

// Label values and HELP text share the escapes; only label values also escape the quote.
std::string escape(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (quote && c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string label_block(const Labels& labels, const std::pair<std::string, std::string>* extra) {
  if (labels.empty() && extra == nullptr) return {};
  std::string out = "{";
  bool first = true;
  auto add = [&](const std::string& name, const std::string& value) {
    if (!first) out += ',';
    first = false;
    out += name;
    out += "=\"";
    out += escape_label_value(value);
    out += '"';
  };
  for (const auto& [name, value] : labels) add(name, value);
  if (extra != nullptr) add(extra->first, extra->second);
  out += '}';
  return out;
}

std::string_view type_name(Kind kind) {
  switch (kind) {
    case Kind::Counter:
      return "counter";
    case Kind::Gauge:
      return "gauge";
    case Kind::Histogram:
      return "histogram";
  }
  return "untyped";
}

}  // namespace

std::string escape_label_value(std::string_view value) {
  return escape(value, true);
}

std::string escape_help(std::string_view text) {
  return escape(text, false);
}

std::string format_value(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    return fmt::format("{}", static_cast<long long>(value));
  }
  return fmt::format("{}", value);
}

std::string render(const std::vector<FamilySnapshot>& families) {
  std::string out;
  for (const FamilySnapshot& f : families) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", f.name, escape_help(f.help), f.name,
                       type_name(f.kind));
    for (const Sample& s : f.samples) {
      out +=
          fmt::format("{}{} {}\n", f.name, label_block(s.labels, nullptr), format_value(s.value));
    }
    for (const HistogramSample& h : f.histograms) {
      for (std::size_t i = 0; i < h.bounds.size() && i < h.cumulative.size(); ++i) {
        std::pair<std::string, std::string> le{"le", format_value(h.bounds[i])};
        out += fmt::format("{}_bucket{} {}\n", f.name, label_block(h.labels, &le), h.cumulative[i]);
      }
      std::pair<std::string, std::string> inf{"le", "+Inf"};
      out += fmt::format("{}_bucket{} {}\n", f.name, label_block(h.labels, &inf), h.count);
      out +=
          fmt::format("{}_sum{} {}\n", f.name, label_block(h.labels, nullptr), format_value(h.sum));
      out += fmt::format("{}_count{} {}\n", f.name, label_block(h.labels, nullptr), h.count);
    }
  }
  return out;
}

}  // namespace vrr::metrics
