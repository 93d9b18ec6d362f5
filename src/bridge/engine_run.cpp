// The room's engine at work: made for the run, asked whether it can run, given the prompt with
// the room's recent conversation, and run with the typing indicator on. A tool that could not
// start for lack of resources is started again; one that reached its usage limit makes the
// message wait for the reset, without its slot, and run again.

#include "bridge/round_trip.hpp"

#include "bridge/limit_wait.hpp"
#include "bridge/resource_shortage.hpp"
#include "bridge/round_trip_texts.hpp"
#include "bridge/upload_links.hpp"
#include "journal/journal_writer.hpp"
#include "providers/factory.hpp"
#include "providers/installer_spec.hpp"
#include "providers/session_store.hpp"
#include "util/log.hpp"
#include "util/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

namespace vrr::bridge {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}

constexpr std::chrono::steady_clock::duration kTypingPeriod = 3s;

// Sends the typing indicator now and every few seconds until `stop` fires or the run that
// owns `alive` is gone (it ended some other way).
Task<void> typing_loop(std::shared_ptr<BridgeState> bridge, std::string room_id,
                       std::string user_id, std::string user_name,
                       std::shared_ptr<CancelSignal> stop, std::weak_ptr<void> alive) {
  while (!alive.expired()) {
    co_await bridge->send_typing(room_id, user_id, user_name);
    const bool stopped = co_await with_timeout(stop->wait(), kTypingPeriod);
    if (stopped) co_return;
  }
}

providers::ProviderOutput failed_output(std::string provider_name,
                                        const std::optional<std::string>& model,
                                        std::string content) {
  providers::ProviderOutput out;
  out.success = false;
  out.provider_name = std::move(provider_name);
  out.model_name = model;
  out.content = std::move(content);
  return out;
}

}  // namespace

Task<RoundTrip::EngineAnswer> RoundTrip::run_engine(const std::string& content) {
  const AppConfig config = engine_config(ev_.config, plan_);
  std::shared_ptr<providers::AiProvider> engine =
      bridge_.settings->engine_factory
          ? bridge_.settings->engine_factory(std::string(engine_id(plan_.engine)), config)
          : providers::create_provider_with_config(plan_.engine, config);
  engine_id_ = engine->name();
  engine_ = engine_from_id(engine_id_);
  // Only files written from here on count as the run's output.
  run_started_ = upload_run_start(std::chrono::system_clock::now());

  bool usable = engine_ && engine_traits(*engine_).always_available;
  if (!usable) usable = co_await engine->is_available();
  EngineAnswer answer;
  if (!usable) {
    // An engine that cannot run answers with how to make it ready.
    answer = failed_output(engine_id_, plan_.model,
                           not_ready_text(engine_id_, ev_.lang, ev_.config.local_api_url,
                                          providers::get_install_spec(engine_id_)));
  } else {
    providers::ExecutionContext ctx = co_await execution_context(content);
    answer = co_await answer_within_limits(*engine, std::move(ctx));
  }
  // The run can no longer be stopped.
  room_run_.end();
  co_return answer;
}

// The prompt carries the room's recent conversation unless the engine keeps it; the engine's
// tool gets the service's address and credentials.
Task<providers::ExecutionContext> RoundTrip::execution_context(const std::string& content) {
  bool has_session = false;
  if (engine_ && engine_traits(*engine_).session == SessionStore::ProviderSessions) {
    auto stored = co_await providers::load_provider_session(engine_id_, ev_.room_id);
    has_session = stored.has_value();
  }
  std::string prompt = content;
  const bool keeps = engine_ && engine_keeps_conversation(*engine_, has_session);
  if (!ev_.shell_like && !keeps) {
    auto hist = co_await bridge_.history->lock();
    if (const auto* entries = hist->get(ev_.room_id)) {
      prompt = prompt_with_history(content, ev_.room_title, ev_.room_id, ev_.kind, ev_.sender_name,
                                   *entries);
    }
  }

  providers::ExecutionContext ctx;
  ctx.room_id = ev_.room_id;
  ctx.room_title = ev_.room_title;
  ctx.prompt = std::move(prompt);
  ctx.api_base_url = ev_.config.api_url;
  ctx.sender_name = ev_.sender_name;
  ctx.workspace_dir = plan_.workspace;
  ctx.api_key = ev_.config.api_key;
  ctx.api_secret = ev_.config.api_secret;
  {
    auto cfg = co_await bridge_.config->lock();
    ctx.token = cfg->token ? cfg->token : ev_.config.token;
  }
  co_return ctx;
}

// The engine's usage limit: the message waits (without its slot, the room's later messages
// behind it) and runs again, until the wait is over; then the tool's error is the answer.
Task<RoundTrip::EngineAnswer> RoundTrip::answer_within_limits(providers::AiProvider& engine,
                                                              providers::ExecutionContext ctx) {
  std::optional<journal::LimitWait> held = ev_.limit_wait;
  for (;;) {
    std::optional<providers::ProviderOutput> output = co_await execute_while_typing(engine, ctx);
    if (!output) co_return stopped_run("stopped while the engine ran");
    if (ev_.shell_like) co_return std::move(*output);
    const providers::LocalClock clock = providers::local_clock_now();
    const std::optional<providers::UsageLimit> limit =
        engine_ ? providers::engine_usage_limit(*engine_, output->success, output->content, clock)
                : std::nullopt;
    if (!limit) co_return std::move(*output);
    const std::optional<journal::LimitWait> next = plan_limit_wait(*limit, held, clock.now);
    if (!next) co_return std::move(*output);
    if (auto ended = co_await wait_for_limit_reset(*next, !held, clock))
      co_return std::move(*ended);
    held = next;
  }
}

Task<std::optional<RunOutcome>> RoundTrip::wait_for_limit_reset(
    const journal::LimitWait& next, bool first, const providers::LocalClock& clock) {
  logger()->warn("⏳ {} reached its usage limit in {}; trying again at the reset", engine_id_,
                 ev_.room_id);
  if (bridge_.journal) {
    bridge_.journal->wait(ev_.journal_key, next);
    // On disk before the room is told: a restart never tells it twice.
    co_await bridge_.journal->flush();
  }
  show_waiting(engine_id_, next.retry_at);
  // Told once, when the limit first stops the message.
  if (first) {
    std::string notice = limit_notice_text(ev_.lang, provider_display_name(engine_id_, ev_.lang),
                                           next.retry_at, clock);
    (void)co_await bridge_.send_quick_reply(ev_.room_id, std::move(notice), ev_.kind,
                                            ev_.comment_id);
  }
  give_back_slot();
  if (auto ended = co_await sit_out_limit(next.retry_at)) co_return ended;
  if (!co_await take_slot()) co_return stopped_run("stopped while waiting for the engine's limit");
  start_running();
  co_return std::nullopt;
}

// Cancelling the engine's run kills its child process (and everything the child started). A
// tool that could not even be started for lack of resources is started again. None: stopped.
Task<std::optional<providers::ProviderOutput>> RoundTrip::execute_while_typing(
    providers::AiProvider& engine, const providers::ExecutionContext& ctx) {
  auto stop_typing = std::make_shared<CancelSignal>();
  auto typing_owner = std::make_shared<int>(0);
  {
    auto ex = co_await asio::this_coro::executor;
    std::string typing_id = ev_.identity.user_id.value_or("");
    std::string typing_name = ev_.identity.user_name.value_or(kAssistantSpeaker);
    asio::co_spawn(ex,
                   typing_loop(bridge_.shared_from_this(), ev_.room_id, std::move(typing_id),
                               std::move(typing_name), stop_typing, typing_owner),
                   asio::detached);
  }
  const std::shared_ptr<CancelSignal>& cancel = room_run_.cancel_signal();
  std::optional<providers::ProviderOutput> output;
  for (std::size_t tries = 0;; ++tries) {
    Task<Result<providers::ProviderOutput>> execution = engine.execute(ctx);
    auto result = co_await unless_cancelled(std::move(execution), cancel);
    const bool short_of_resources = result && (*result ? engine_start_short_of_resources(**result)
                                                       : is_resource_shortage(result->error()));
    if (short_of_resources && !bridge_.stop_requested()) {
      logger()->warn("⚠️ The engine could not start in {} for lack of resources, trying again",
                     ev_.room_id);
      auto wait =
          sleep_unless_cancelled(shortage_wait(bridge_.settings->post_retry_waits, tries), cancel);
      co_await std::move(wait);
      if (!cancel->is_cancelled()) continue;
      result.reset();
    }
    if (!result) {
      logger()->info("⏹️ Execution cancelled by user in room {}", ev_.room_id);
    } else if (!*result) {
      output = failed_output(engine_id_, plan_.model,
                             engine_error_content(ev_.lang, result->error().full_text()));
    } else {
      output = std::move(**result);
    }
    break;
  }
  stop_typing->cancel();
  co_return output;
}

}  // namespace vrr::bridge
