#pragma once
// Counters, gauges and histograms that any thread updates without a lock, grouped in labelled
// families, and a registry that snapshots them all for the exposition text.
//
// A family hands out a reference to the metric of one set of label values; the reference stays
// valid for the family's life, so a hot path can look it up once and keep it.

#include "metrics/exposition.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vrr::metrics {

class Counter {
 public:
  // Negative amounts are ignored: a counter only goes up.
  void add(double amount = 1);
  double value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> value_{0};
};

class Gauge {
 public:
  void set(double value) { value_.store(value, std::memory_order_relaxed); }
  void add(double amount) { value_.fetch_add(amount, std::memory_order_relaxed); }
  double value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> value_{0};
};

class Histogram {
 public:
  // `bounds` ascending, without +Inf.
  explicit Histogram(std::vector<double> bounds);
  void observe(double value);
  // Counts made cumulative; a scrape during an update may see the sum a step apart from the
  // counts, which the format tolerates.
  HistogramSample snapshot(Labels labels) const;

 private:
  std::vector<double> bounds_;
  // One per bound plus the overflow bucket; not cumulative.
  std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<double> sum_{0};
};

// Seconds from 5 ms to 10 minutes: an answer can be a shell `true` or a long agent run.
std::vector<double> duration_buckets();

class FamilyBase {
 public:
  FamilyBase(std::string name, std::string help, Kind kind, std::vector<std::string> label_names)
      : name_(std::move(name)),
        help_(std::move(help)),
        kind_(kind),
        label_names_(std::move(label_names)) {}
  virtual ~FamilyBase() = default;
  virtual FamilySnapshot snapshot() const = 0;

 protected:
  Labels labels_of(const std::vector<std::string>& values) const;
  FamilySnapshot empty_snapshot() const { return {name_, help_, kind_, {}, {}}; }

  std::string name_;
  std::string help_;
  Kind kind_;
  std::vector<std::string> label_names_;
};

// A metric per set of label values (given in the order of the family's label names).
template <class M>
class Family final : public FamilyBase {
 public:
  using FamilyBase::FamilyBase;
  Family(std::string name, std::string help, Kind kind, std::vector<std::string> label_names,
         std::vector<double> bounds)
      : FamilyBase(std::move(name), std::move(help), kind, std::move(label_names)),
        bounds_(std::move(bounds)) {}

  M& with(const std::vector<std::string>& values) {
    std::lock_guard lock(m_);
    auto it = metrics_.find(values);
    if (it == metrics_.end()) it = metrics_.emplace(values, make()).first;
    return *it->second;
  }

  FamilySnapshot snapshot() const override {
    FamilySnapshot out = empty_snapshot();
    std::lock_guard lock(m_);
    for (const auto& [values, metric] : metrics_) {
      if constexpr (std::is_same_v<M, Histogram>) {
        out.histograms.push_back(metric->snapshot(labels_of(values)));
      } else {
        out.samples.push_back({labels_of(values), metric->value()});
      }
    }
    return out;
  }

 private:
  std::unique_ptr<M> make() const {
    if constexpr (std::is_same_v<M, Histogram>) {
      return std::make_unique<Histogram>(bounds_);
    } else {
      return std::make_unique<M>();
    }
  }

  std::vector<double> bounds_;
  mutable std::mutex m_;
  std::map<std::vector<std::string>, std::unique_ptr<M>> metrics_;
};

class Registry {
 public:
  Family<Counter>& counter(std::string name, std::string help,
                           std::vector<std::string> label_names = {});
  Family<Gauge>& gauge(std::string name, std::string help,
                       std::vector<std::string> label_names = {});
  Family<Histogram>& histogram(std::string name, std::string help,
                               std::vector<std::string> label_names, std::vector<double> bounds);

  // In the order the families were added.
  std::vector<FamilySnapshot> snapshot() const;
  std::string render_text() const { return render(snapshot()); }

 private:
  template <class F>
  F& add(std::unique_ptr<F> family);

  mutable std::mutex m_;
  std::vector<std::unique_ptr<FamilyBase>> families_;
};

}  // namespace vrr::metrics
