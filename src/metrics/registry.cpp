#include "metrics/registry.hpp"

#include <algorithm>

namespace vrr::metrics {

void Counter::add(double amount) {
  if (!(amount > 0)) return;
  value_.fetch_add(amount, std::memory_order_relaxed);
}

Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)),
      buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {
  std::sort(bounds_.begin(), bounds_.end());
}

void Histogram::observe(double value) {
  // The first bucket whose bound is not below the value; past the last, the overflow.
  auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
  buckets_[static_cast<std::size_t>(at)].fetch_add(1, std::memory_order_relaxed);
  sum_.fetch_add(value, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
}

HistogramSample Histogram::snapshot(Labels labels) const {
  HistogramSample out;
  out.labels = std::move(labels);
  out.bounds = bounds_;
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    running += buckets_[i].load(std::memory_order_relaxed);
    out.cumulative.push_back(running);
  }
  running += buckets_[bounds_.size()].load(std::memory_order_relaxed);
  // +Inf holds every observation; a count read apart from the buckets could fall behind them.
  out.count = std::max(running, count_.load(std::memory_order_relaxed));
  out.sum = sum_.load(std::memory_order_relaxed);
  return out;
}

std::vector<double> duration_buckets() {
  return {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300, 600};
}

Labels FamilyBase::labels_of(const std::vector<std::string>& values) const {
  Labels out;
  for (std::size_t i = 0; i < label_names_.size() && i < values.size(); ++i) {
    out.emplace_back(label_names_[i], values[i]);
  }
  return out;
}

template <class F>
F& Registry::add(std::unique_ptr<F> family) {
  F& ref = *family;
  std::lock_guard lock(m_);
  families_.push_back(std::move(family));
  return ref;
}

Family<Counter>& Registry::counter(std::string name, std::string help,
                                   std::vector<std::string> label_names) {
  return add(std::make_unique<Family<Counter>>(std::move(name), std::move(help), Kind::Counter,
                                               std::move(label_names)));
}

Family<Gauge>& Registry::gauge(std::string name, std::string help,
                               std::vector<std::string> label_names) {
  return add(std::make_unique<Family<Gauge>>(std::move(name), std::move(help), Kind::Gauge,
                                             std::move(label_names)));
}

Family<Histogram>& Registry::histogram(std::string name, std::string help,
                                       std::vector<std::string> label_names,
                                       std::vector<double> bounds) {
  return add(std::make_unique<Family<Histogram>>(std::move(name), std::move(help), Kind::Histogram,
                                                 std::move(label_names), std::move(bounds)));
}

std::vector<FamilySnapshot> Registry::snapshot() const {
  std::lock_guard lock(m_);
  std::vector<FamilySnapshot> out;
  out.reserve(families_.size());
  for (const auto& f : families_) out.push_back(f->snapshot());
  return out;
}

}  // namespace vrr::metrics
