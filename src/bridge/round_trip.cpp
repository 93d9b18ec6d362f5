// The AI round trip: one accepted message, in its room's turn and with one of the execution
// slots, through the room's engine and back into the room as a comment with the files the
// answer links to. A /stop in the room cancels the wait for a slot or the engine run.

#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/intake_rules.hpp"
#include "bridge/limit_wait.hpp"
#include "bridge/message_journal.hpp"
#include "bridge/resource_shortage.hpp"
#include "bridge/round_trip_texts.hpp"
#include "bridge/upload_links.hpp"
#include "journal/journal_writer.hpp"
#include "providers/execution_env.hpp"
#include "providers/factory.hpp"
#include "providers/installer_spec.hpp"
#include "providers/session_store.hpp"
#include "util/log.hpp"
#include "util/redact.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"
#include "util/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>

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

// Drops the room's cancellation when it is still this run's (a /stop may have taken it).
Task<void> forget_cancel(
    std::shared_ptr<AsyncShared<std::map<std::string, std::shared_ptr<CancelSignal>>>> senders,
    std::string room_id, std::shared_ptr<CancelSignal> cancel) {
  auto locked = co_await senders->lock();
  auto it = locked->find(room_id);
  if (it != locked->end() && it->second == cancel) locked->erase(it);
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

// The engines' counts are bounded far below the journal's integer range.
std::optional<std::int64_t> journal_count(std::optional<std::uint64_t> count) {
  if (!count) return std::nullopt;
  return static_cast<std::int64_t>(*count);
}

enum class WaitEnd { reached, stopped, shutting_down };

// Waits for the wall clock to reach `at` (a computer that sleeps meanwhile still wakes on
// time). A bridge shutting down ends the wait and leaves the row waiting for the next start.
Task<WaitEnd> wait_until(journal::TimePoint at, std::shared_ptr<CancelSignal> cancel,
                         std::shared_ptr<CancelSignal> shutdown) {
  for (;;) {
    if (cancel->is_cancelled()) co_return WaitEnd::stopped;
    if (shutdown->is_cancelled()) co_return WaitEnd::shutting_down;
    const auto left = at - std::chrono::system_clock::now();
    if (left <= decltype(left)::zero()) co_return WaitEnd::reached;
    const auto step = std::min<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(left) + 1ms, 1s);
    co_await sleep_unless_cancelled(step, cancel);
  }
}

// Keeps the dashboard's list of waiting messages in step with the run.
struct WaitingEntry {
  std::shared_ptr<metrics::BridgeMetrics> metrics;
  std::string key;
  void set(const EventContext& ev, const std::string& engine, journal::TimePoint at) {
    key = ev.journal_key.empty() ? ev.room_id : ev.journal_key;
    metrics->waiting().set({key, ev.room_id, ev.room_title, engine, at});
  }
  ~WaitingEntry() {
    if (!key.empty()) metrics->waiting().remove(key);
  }
};

// Counts the message in the state it ended in; one that ends early (a failed post, a throw)
// counts as failed.
struct MessageOutcome {
  std::shared_ptr<metrics::BridgeMetrics> metrics;
  metrics::MessageState state = metrics::MessageState::Failed;
  ~MessageOutcome() { metrics->message(state); }
};

}  // namespace

Task<Status> BridgeState::run_round_trip(EventContext ev) {
  const auto accepted = std::chrono::steady_clock::now();
  const std::string engine_name = choose_engine(ev.shell_like, ev.room_override, ev.config);
  const std::optional<std::string> model =
      choose_model(ev.one_shot_model, ev.room_override, ev.config);
  const std::optional<std::string> workspace = choose_workspace(ev.room_override, ev.config);

  if (!sender_permitted(ev.config.allowed_user_ids, ev.author_id, ev.text_author_id)) {
    co_await refuse_stranger(ev, false);
    co_return Status{};
  }

  // Accepted: from here the journal knows the message, and a restart takes it up again.
  if (journal && ev.journal_key.empty()) {
    journal::AcceptedMessage row = journaled_message(ev, engine_name, model, false);
    ev.journal_key = row.key;
    journal->accept(std::move(row));
  }
  // What the engine reported it used, once it has answered.
  std::optional<providers::Usage> usage;
  auto journal_end = [&](journal::State state, std::string answer, std::string detail,
                         std::vector<std::string> uploads = {}) {
    if (!journal) return;
    journal::Outcome end{state, std::move(answer), std::move(uploads), std::move(detail)};
    if (usage) {
      end.input_tokens = journal_count(usage->input_tokens);
      end.output_tokens = journal_count(usage->output_tokens);
      end.cost_usd = usage->cost_usd;
    }
    journal->finish(ev.journal_key, std::move(end));
  };

  if ((ev.shell_like || engine_name == "shell") &&
      !shell_permitted(ev.config, ev.author_id, ev.text_author_id)) {
    logger()->warn("🔒 Blocked unauthorized shell command from {} in {}",
                   log::debug_opt(ev.author_id), ev.room_id);
    metrics->message(metrics::MessageState::Refused);
    std::string refusal = shell_refusal_text(ev.lang);
    journal_end(journal::State::refused, refusal, "shell command from a user not allowed");
    (void)co_await client.add_room_comment(ev.room_id, std::move(refusal), ev.kind, ev.comment_id,
                                           std::nullopt, std::nullopt);
    co_return Status{};
  }

  metrics->message(metrics::MessageState::Queued);
  MessageOutcome outcome{metrics};
  metrics::GaugeHold waiting(metrics->queue_depth());

  // Runs of one room go one after the other, in the order their messages came: the run keeps
  // its place until it returns.
  if (!ev.turn) ev.turn = room_turns.take(ev.room_id);
  co_await ev.turn.wait();

  // From here until the engine has answered, /stop reaches this run.
  auto cancel = std::make_shared<CancelSignal>();
  {
    auto senders = co_await cancel_senders->lock();
    (*senders)[ev.room_id] = cancel;
  }

  // A message the engine's limit held back before a restart waits for its time first.
  WaitingEntry waiting_entry{metrics, {}};
  if (ev.limit_wait) {
    waiting_entry.set(ev, engine_name, ev.limit_wait->retry_at);
    const WaitEnd end = co_await wait_until(ev.limit_wait->retry_at, cancel, stop_signal);
    if (end != WaitEnd::reached) {
      co_await forget_cancel(cancel_senders, ev.room_id, cancel);
      if (end == WaitEnd::stopped) {
        outcome.state = metrics::MessageState::Stopped;
        journal_end(journal::State::stopped, "", "stopped while waiting for the engine's limit");
      }
      co_return Status{};
    }
    metrics->waiting().remove(waiting_entry.key);
  }

  // One of the execution slots, unless the user stops the run first.
  Task<Semaphore::Permit> acquire = execution_slots->acquire();
  std::optional<Semaphore::Permit> permit = co_await unless_cancelled(std::move(acquire), cancel);
  waiting.release();
  if (!permit) {
    outcome.state = metrics::MessageState::Stopped;
    co_await forget_cancel(cancel_senders, ev.room_id, cancel);
    journal_end(journal::State::stopped, "", "stopped while waiting for a free slot");
    co_return Status{};
  }
  if (journal) journal->start(ev.journal_key);
  metrics->message(metrics::MessageState::Running);
  std::optional<metrics::GaugeHold> running;
  running.emplace(metrics->runs_active());
  const auto slot_taken = std::chrono::steady_clock::now();

  // Read mark; the last marked message is what a failure reaction goes to.
  std::optional<std::string> reply_target = ev.comment_id;
  {
    std::vector<std::string> no_ids;
    auto marked = co_await client.mark_as_read(ev.room_id, ev.kind, std::move(no_ids));
    if (marked && !marked->empty()) reply_target = marked->back();
  }

  // Attachments; one that cannot be fetched is left out.
  std::vector<std::filesystem::path> downloaded;
  std::size_t attempted = 0;
  for (const auto& doc : ev.attachments) {
    if (!doc.id) continue;
    // What one message may cost in requests and disk is bounded.
    if (++attempted > kMaxAttachments) break;
    // A download that failed for lack of resources is tried again: the question would
    // otherwise be answered without its file.
    for (std::size_t tries = 0;; ++tries) {
      std::string file_name = doc.name.value_or(*doc.id);
      auto path = co_await client.download_file_to_cache(*doc.id, std::move(file_name));
      if (path) {
        downloaded.push_back(std::move(*path));
        break;
      }
      if (!is_resource_shortage(path.error()) || stop_requested()) break;
      logger()->warn(
          "⚠️ Downloading an attachment in {} failed for lack of resources, trying "
          "again: {}",
          ev.room_id, path.error().full_text());
      co_await sleep_unless_cancelled(shortage_wait(settings->post_retry_waits, tries),
                                      stop_signal);
    }
  }
  const bool runs_in_shell = ev.shell_like || engine_name == "shell";
  const std::string content = attachment_content(ev.message_text, downloaded, runs_in_shell);

  // The engine, with the room's engine and model.
  AppConfig engine_config = ev.config;
  engine_config.provider = engine_name;
  engine_config.model = model;
  std::shared_ptr<providers::AiProvider> engine;
  if (settings->engine_factory) {
    engine = settings->engine_factory(engine_name, engine_config);
  } else {
    engine = providers::create_provider_with_config(engine_name, engine_config);
  }
  const std::string engine_id = engine->name();

  // An engine that cannot run answers with how to make it ready.
  std::optional<providers::ProviderOutput> output;
  // Only files written from here on count as the run's output.
  const auto run_started = upload_run_start(std::chrono::system_clock::now());
  bool usable = engine_id == "shell";
  if (!usable) usable = co_await engine->is_available();
  if (!usable) {
    output = failed_output(engine_id, model,
                           not_ready_text(engine_id, ev.lang, ev.config.local_api_url,
                                          providers::get_install_spec(engine_id)));
  } else {
    // The prompt carries the room's recent conversation unless the engine keeps it.
    bool has_session = false;
    if (engine_id == "claude-code" || engine_id == "codex") {
      auto stored = co_await providers::load_provider_session(engine_id, ev.room_id);
      has_session = stored.has_value();
    }
    std::string prompt = content;
    if (!ev.shell_like && !engine_keeps_conversation(engine_id, has_session)) {
      auto hist = co_await history->lock();
      if (const auto* entries = hist->get(ev.room_id)) {
        prompt = prompt_with_history(content, ev.room_title, ev.room_id, ev.kind, ev.sender_name,
                                     *entries);
      }
    }

    // The service address and credentials the engine hands to its tool.
    providers::ExecutionContext ctx;
    ctx.room_id = ev.room_id;
    ctx.room_title = ev.room_title;
    ctx.prompt = std::move(prompt);
    ctx.api_base_url = ev.config.api_url;
    ctx.sender_name = ev.sender_name;
    ctx.workspace_dir = workspace;
    ctx.api_key = ev.config.api_key;
    ctx.api_secret = ev.config.api_secret;
    {
      auto cfg = co_await config->lock();
      ctx.token = cfg->token ? cfg->token : ev.config.token;
    }

    // The engine's usage limit: the message waits (without its slot, the room's later
    // messages behind it) and runs again, until the wait is over.
    std::optional<journal::LimitWait> held = ev.limit_wait;
    bool stopped_while_held = false;
    for (;;) {
      // Typing indicator while the engine works.
      auto stop_typing = std::make_shared<CancelSignal>();
      auto typing_owner = std::make_shared<int>(0);
      {
        auto ex = co_await asio::this_coro::executor;
        std::string typing_id = ev.identity.user_id.value_or("");
        std::string typing_name = ev.identity.user_name.value_or(kAssistantSpeaker);
        asio::co_spawn(ex,
                       typing_loop(shared_from_this(), ev.room_id, std::move(typing_id),
                                   std::move(typing_name), stop_typing, typing_owner),
                       asio::detached);
        // Cancelling the engine's run kills its child process (and everything the child started).
        // A tool that could not even be started for lack of resources is started again.
        for (std::size_t tries = 0;; ++tries) {
          Task<Result<providers::ProviderOutput>> execution = engine->execute(ctx);
          auto result = co_await unless_cancelled(std::move(execution), cancel);
          const bool short_of_resources =
              result && (*result ? engine_start_short_of_resources(**result)
                                 : is_resource_shortage(result->error()));
          if (short_of_resources && !stop_requested()) {
            logger()->warn(
                "⚠️ The engine could not start in {} for lack of resources, trying again",
                ev.room_id);
            auto wait =
                sleep_unless_cancelled(shortage_wait(settings->post_retry_waits, tries), cancel);
            co_await std::move(wait);
            if (!cancel->is_cancelled()) continue;
            result.reset();
          }
          if (!result) {
            logger()->info("⏹️ Execution cancelled by user in room {}", ev.room_id);
          } else if (!*result) {
            output = failed_output(engine_id, model,
                                   engine_error_content(ev.lang, result->error().full_text()));
          } else {
            output = std::move(**result);
          }
          break;
        }
        stop_typing->cancel();
      }
      if (!output || ev.shell_like) break;
      const providers::LocalClock clock = providers::local_clock_now();
      const std::optional<providers::UsageLimit> limit =
          providers::engine_usage_limit(engine_id, output->success, output->content, clock);
      if (!limit) break;
      std::optional<journal::LimitWait> next = plan_limit_wait(*limit, held, clock.now);
      // Waited long enough: the tool's error is the answer.
      if (!next) break;
      logger()->warn("⏳ {} reached its usage limit in {}; trying again at the reset", engine_id,
                     ev.room_id);
      if (journal) {
        journal->wait(ev.journal_key, *next);
        // On disk before the room is told: a restart never tells it twice.
        co_await journal->flush();
      }
      waiting_entry.set(ev, engine_id, next->retry_at);
      // Told once, when the limit first stops the message.
      if (!held) {
        std::string notice = limit_notice_text(ev.lang, provider_display_name(engine_id, ev.lang),
                                               next->retry_at, clock);
        (void)co_await send_quick_reply(ev.room_id, std::move(notice), ev.kind, ev.comment_id);
      }
      held = next;
      output.reset();
      permit.reset();
      running.reset();
      const WaitEnd end = co_await wait_until(next->retry_at, cancel, stop_signal);
      if (end == WaitEnd::shutting_down) {
        co_await forget_cancel(cancel_senders, ev.room_id, cancel);
        outcome.state = metrics::MessageState::Queued;
        co_return Status{};
      }
      if (end == WaitEnd::stopped) {
        stopped_while_held = true;
        break;
      }
      metrics->waiting().remove(waiting_entry.key);
      Task<Semaphore::Permit> again = execution_slots->acquire();
      permit = co_await unless_cancelled(std::move(again), cancel);
      if (!permit) {
        stopped_while_held = true;
        break;
      }
      if (journal) journal->start(ev.journal_key);
      running.emplace(metrics->runs_active());
    }
    if (stopped_while_held) {
      co_await forget_cancel(cancel_senders, ev.room_id, cancel);
      journal_end(journal::State::stopped, "", "stopped while waiting for the engine's limit");
      outcome.state = metrics::MessageState::Stopped;
      co_return Status{};
    }
  }

  // The run can no longer be stopped; a stopped run posts nothing.
  co_await forget_cancel(cancel_senders, ev.room_id, cancel);
  if (!output) {
    journal_end(journal::State::stopped, "", "stopped while the engine ran");
    outcome.state = metrics::MessageState::Stopped;
    co_return Status{};
  }

  // Counted whatever the answer: a failed run may have cost as much as a good one.
  usage = output->usage;
  if (usage) {
    metrics->record_usage(
        engine_id, metrics::Usage{usage->input_tokens.value_or(0), usage->output_tokens.value_or(0),
                                  usage->cost_usd});
  }

  // An answer, or the error comment with a reaction on the message.
  std::string final_text;
  if (output->success) {
    if (!ev.one_shot_model && output->model_name) {
      co_await providers::record_observed_model(engine_name, ev.room_id, *output->model_name);
    }
    final_text = trim_copy(output->content);
  } else {
    if (reply_target) {
      std::string emoji = "⚠️";
      (void)co_await client.toggle_reaction(*reply_target, std::move(emoji));
    }
    // Errors carry addresses (a proxy, the local API server): no credentials into the room.
    final_text =
        strip_url_credentials(error_comment_text(ev.lang, output->provider_name, output->content));
  }
  // A first run cut off by a restart: the room learns why the answer comes late.
  if (ev.interrupted) final_text = interrupted_line(ev.lang) + "\n\n" + final_text;

  // Files the answer links to, when the run itself wrote them.
  std::vector<std::string> file_ids;
  std::vector<std::string> uploaded_names;
  if (output->success && engine_writes_files(engine_id)) {
    providers::ExecutionContext ran_in;
    ran_in.workspace_dir = workspace;
    auto find = [text = final_text, run_started, ran_in] {
      // The folder the engine's tool was started in, found the way the engine found it.
      std::error_code ec;
      std::filesystem::path dir = providers::resolve_execution_workdir(ran_in).value_or(
          std::filesystem::current_path(ec).string());
      UploadPolicy policy = UploadPolicy::for_run(run_started, dir);
      std::vector<RunUpload> files = collect_run_uploads(text, policy);
      return std::make_pair(std::move(policy), std::move(files));
    };
    auto [policy, files] = co_await run_blocking(std::move(find));
    for (RunUpload& file : files) {
      // Read within the limit of the policy that chose the file.
      auto read = [&file, max = policy.max_bytes]() -> std::optional<std::string> {
        auto bytes = file.read(max);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
      };
      std::optional<std::string> bytes = co_await run_blocking(std::move(read));
      if (!bytes) continue;
      std::filesystem::path name(file.path());
      auto uploaded = co_await client.upload_file_content(std::move(name), std::move(*bytes),
                                                          ev.room_id, ev.kind);
      if (uploaded && *uploaded) {
        file_ids.push_back(**uploaded);
        uploaded_names.push_back(name.filename().string());
      }
    }
  }

  // Only a failed post ends the run early.
  std::optional<std::vector<std::string>> package_files;
  if (!file_ids.empty()) package_files = std::move(file_ids);
  // On disk before the post goes out: a restart never posts an answer twice.
  if (journal) co_await journal->mark_post_started(ev.journal_key);
  auto posted = co_await post_room_comment(ev.room_id, final_text, ev.kind, ev.comment_id,
                                           std::move(package_files));
  if (!posted) {
    journal_end(journal::State::failed, final_text,
                "the answer could not be posted: " + posted.error().full_text(),
                std::move(uploaded_names));
    co_return std::move(posted).error();
  }
  const std::optional<std::string> posted_id = std::move(*posted);
  journal_end(output->success ? journal::State::answered : journal::State::failed, final_text,
              output->success ? std::string() : "the engine failed", std::move(uploaded_names));
  if (output->success) {
    outcome.state = metrics::MessageState::Answered;
    metrics->answer_duration(engine_id, std::chrono::steady_clock::now() - slot_taken);
  }

  // Remember the answer: its echo is ignored and the next prompt carries it.
  {
    auto replies = co_await recent_replies->lock();
    replies->push(trim_copy(final_text));
  }
  if (posted_id) {
    auto processed = co_await processed_comments->lock();
    processed->insert(*posted_id);
  }
  const std::string sender = ev.sender_name.value_or(kDefaultSender);
  if (output->success && !ev.shell_like) {
    auto hist = co_await history->lock();
    hist->push_turns(ev.room_id, sender, content, final_text);
  }
  if (event_sender && *event_sender) {
    try {
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - accepted);
      (*event_sender)(TaskEventPayload{ev.room_title, sender, ev.message_text, final_text, "şimdi",
                                       ev.journal_key, engine_name, took.count(), usage});
    } catch (const std::exception&) {
      // Nobody listening.
    }
  }
  // The slot, the cancellation and the room's turn are released on return.
  co_return Status{};
}

Task<Status> BridgeState::send_quick_reply(std::string room_id, std::string text, std::int32_t kind,
                                           std::optional<std::string> reply_to) {
  std::optional<std::vector<std::string>> no_files;
  auto posted =
      co_await post_room_comment(room_id, text, kind, std::move(reply_to), std::move(no_files));
  if (posted && *posted) {
    auto processed = co_await processed_comments->lock();
    processed->insert(**posted);
  }
  {
    auto replies = co_await recent_replies->lock();
    replies->push(trim_copy(text));
  }
  co_return Status{};
}

}  // namespace vrr::bridge
