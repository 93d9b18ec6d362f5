/*
 * Turns each call into a job for a one-thread pool, where the journal lives. Writes that need a
 * time take it on the calling thread, then move their arguments into the job and return at once; a
 * failure ends as a warning in the log. Calls with a result run as a coroutine on the same pool,
 * so they take their turn among the writes. The constructor posts the opening ahead of any other
 * job, and the destructor posts the closing last and joins the thread.
 */
#include "journal/journal_writer.hpp"

#include "journal/usage_periods.hpp"
#include "util/log.hpp"
#include "util/strings.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>

namespace vrr::journal {

namespace asio = boost::asio;

namespace {
auto writer_logger() {
  return log::get("vontari_ro_rirado::journal");
}

void warn_if_failed(const Status& done, std::string_view what) {
  if (!done) writer_logger()->warn("⚠️ Journal: {} failed: {}", what, done.error().full_text());
}

constexpr std::chrono::hours kPrunePeriod{24};
}  // namespace

// "30" gives 24 * 30 = 720 hours. "30d" parses as 30 but stops before the end of the text, and
// "0", "-5" and "40000" fall outside 1 to 36500, so these keep the default.
std::optional<JournalOptions> journal_options(const std::optional<std::string>& enabled,
                                              const std::optional<std::string>& days,
                                              std::filesystem::path path) {
  // Unset, empty or any text other than "0" leaves the journal on.
  if (enabled && trim_copy(*enabled) == "0") return std::nullopt;
  JournalOptions options;
  options.path = std::move(path);
  if (days) {
    const std::string text = trim_copy(*days);
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size() && value > 0 && value <= 36500) {
      options.keep = std::chrono::hours(24 * value);
    }
  }
  return options;
}

// Everything below runs on the pool's single thread, which alone touches the journal and
// the timer.
struct JournalWriter::Impl {
  explicit Impl(JournalOptions o) : options(std::move(o)), timer(pool) {}

  void post(std::function<void(Journal&)> job) {
    // The bare `this` stays valid because the destructor joins the pool before `impl_` is
    // released. `job` passes through std::function, so what it captures must be copyable.
    asio::post(pool, [this, job = std::move(job)] { job(journal); });
  }

  // Runs `job` in its turn and resumes the caller, on its own executor, with the result.
  template <class F>
  auto call(F job) -> Task<std::invoke_result_t<F&, Journal&>> {
    using R = std::invoke_result_t<F&, Journal&>;
    // co_spawn keeps the lambda, and with it `job`, alive until the coroutine ends. With
    // use_awaitable the work is queued when the returned task is awaited, not when it is created.
    return asio::co_spawn(
        pool, [this, job = std::move(job)]() mutable -> Task<R> { co_return job(journal); },
        asio::use_awaitable);
  }

  void prune_and_schedule() {
    auto removed = journal.prune(options.clock(), options.keep);
    if (!removed) {
      warn_if_failed(Status(removed.error()), "removing old rows");
    } else if (*removed > 0) {
      writer_logger()->info("🧹 Journal: removed {} rows older than {} days", *removed,
                            options.keep.count() / 24);
    }
    // Set again after a failed prune too, so one error does not end the daily round.
    timer.expires_after(kPrunePeriod);
    timer.async_wait([this](const boost::system::error_code& ec) {
      // Cancelling sets `ec`, but a handler already queued when the timer is cancelled still
      // arrives with success; `closing` catches that one, which would otherwise arm the timer
      // again and hold up the join.
      if (!ec && !closing) prune_and_schedule();
    });
  }

  JournalOptions options;
  // Declared before `timer`, which is built on it: members are constructed in this order and
  // destroyed in reverse.
  asio::thread_pool pool{1};
  asio::steady_timer timer;
  Journal journal = Journal::disabled();
  bool closing = false;
};

JournalWriter::JournalWriter(JournalOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  asio::post(impl_->pool, [impl = impl_.get()] {
    impl->journal = Journal::open(impl->options.path, impl->options.clock());
    impl->prune_and_schedule();
  });
}

JournalWriter::~JournalWriter() {
  // The daily timer would keep the thread waiting; the writes queued before it still run.
  asio::post(impl_->pool, [impl = impl_.get()] {
    impl->closing = true;
    impl->timer.cancel();
  });
  impl_->pool.join();
}

void JournalWriter::accept(AcceptedMessage message) {
  // Rows sort by this time: the arrival keeps a room's messages in the order they came, even
  // when the second was ready to be journaled first.
  const TimePoint at = message.arrived_at.value_or(impl_->options.clock());
  // `at` is taken before this point because the move empties `message`.
  impl_->post(
      [m = std::move(message), at](Journal& j) { warn_if_failed(j.accept(m, at), "accept"); });
}

void JournalWriter::record_command(AcceptedMessage message, std::string reply) {
  const TimePoint at = impl_->options.clock();
  impl_->post([m = std::move(message), reply = std::move(reply), at](Journal& j) {
    warn_if_failed(j.record_command(m, reply, at), "recording a command");
  });
}

void JournalWriter::start(std::string key) {
  const TimePoint at = impl_->options.clock();
  impl_->post(
      [key = std::move(key), at](Journal& j) { warn_if_failed(j.start(key, at), "start"); });
}

void JournalWriter::finish(std::string key, Outcome outcome) {
  const TimePoint at = impl_->options.clock();
  impl_->post([key = std::move(key), outcome = std::move(outcome), at](Journal& j) {
    warn_if_failed(j.finish(key, outcome, at), "finish");
  });
}

void JournalWriter::retry(std::string key) {
  impl_->post([key = std::move(key)](Journal& j) { warn_if_failed(j.retry(key), "retry"); });
}

void JournalWriter::wait(std::string key, LimitWait wait) {
  impl_->post(
      [key = std::move(key), wait](Journal& j) { warn_if_failed(j.wait(key, wait), "wait"); });
}

Task<void> JournalWriter::mark_post_started(std::string key) {
  const TimePoint at = impl_->options.clock();
  return impl_->call([key = std::move(key), at](Journal& j) {
    warn_if_failed(j.mark_post_started(key, at), "marking a post");
  });
}

Task<std::vector<UnfinishedMessage>> JournalWriter::unfinished(std::chrono::hours max_age) {
  // The clock is copied into the job and read there, so the age limit counts from when the rows
  // are read.
  return impl_->call([max_age, clock = impl_->options.clock](Journal& j) {
    auto rows = j.unfinished(clock(), max_age);
    // A failed read is logged and gives the caller an empty list, the same as when nothing is
    // unfinished.
    if (!rows) {
      warn_if_failed(Status(rows.error()), "reading unfinished messages");
      return std::vector<UnfinishedMessage>{};
    }
    return std::move(*rows);
  });
}

Task<std::optional<UsageReport>> JournalWriter::usage_report() {
  return impl_->call([clock = impl_->options.clock](Journal& j) -> std::optional<UsageReport> {
    if (!j.enabled()) return std::nullopt;
    // One reading serves both periods, so a call around midnight cannot take its day and its month
    // from different moments.
    const TimePoint now = clock();
    const Period day = local_day(now);
    const Period month = local_month(now);
    auto day_totals = j.usage_between(day.from, day.to);
    auto month_totals = j.usage_between(month.from, month.to);
    if (!day_totals || !month_totals) {
      warn_if_failed(Status(day_totals ? month_totals.error() : day_totals.error()),
                     "summing the usage");
      return std::nullopt;
    }
    return UsageReport{*day_totals, *month_totals};
  });
}

Task<Result<std::vector<HistoryItem>>> JournalWriter::history(HistoryQuery query) {
  return impl_->call([query = std::move(query)](Journal& j) { return j.history(query); });
}

Task<void> JournalWriter::flush() {
  // An empty coroutine is enough: with a single thread it gets its turn only after the jobs queued
  // ahead of it have returned.
  return asio::co_spawn(
      impl_->pool, []() -> Task<void> { co_return; }, asio::use_awaitable);
}

}  // namespace vrr::journal
