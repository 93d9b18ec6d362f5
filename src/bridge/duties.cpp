// The bridge's housekeeping while connected: following credentials.json, presence and token
// renewal, and the daily summary.

#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/summary_texts.hpp"
#include "lib_src/fmt.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "vontari/client_requests.hpp"

#include <fmt/ranges.h>

#include <array>

namespace vrr::bridge {

namespace {
auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}
constexpr std::int64_t kUtcPlus3 = 3 * 3600;
}  // namespace

SummaryClock summary_clock(std::chrono::system_clock::time_point now) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::uint64_t s = secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
  s += kUtcPlus3;
  return SummaryClock{s / 86400, static_cast<unsigned>((s % 86400) / 3600)};
}

Task<void> BridgeState::sync_config_from_disk_if_changed() {
  auto mtime = AppConfig::credentials_mtime();
  {
    auto known = co_await known_credentials_mtime->lock();
    if (*known == mtime) co_return;
    *known = mtime;
  }
  if (!mtime) {
    {
      auto cfg = co_await config->lock();
      cfg->api_key.reset();
      cfg->api_secret.reset();
      cfg->user_id.reset();
      cfg->user_name.reset();
      cfg->user_nickname.reset();
    }
    std::optional<std::string> none;
    co_await client.follow_stored_token(std::move(none));
    co_return;
  }
  AppConfig fresh = co_await run_blocking([] { return AppConfig::load(); });
  std::optional<std::array<std::string, 3>> mcp_args;
  if (fresh.sync_mcp && fresh.api_key && fresh.api_secret) {
    mcp_args = std::array<std::string, 3>{*fresh.api_key, *fresh.api_secret, fresh.api_url};
  }
  {
    auto cfg = co_await config->lock();
    cfg->api_url = fresh.api_url;
    cfg->api_key = fresh.api_key;
    cfg->api_secret = fresh.api_secret;
    cfg->user_id = fresh.user_id;
    cfg->user_name = fresh.user_name;
    cfg->user_nickname = fresh.user_nickname;
    // What the command line chose is not undone by a file another process wrote.
    cfg->provider = pinned_provider ? *pinned_provider : fresh.provider;
    cfg->model = pinned_model ? pinned_model : fresh.model;
    cfg->workspace_dir = fresh.workspace_dir;
    cfg->language = fresh.language;
    cfg->local_api_url = fresh.local_api_url;
    cfg->local_api_key = fresh.local_api_key;
    cfg->sync_mcp = fresh.sync_mcp;
  }
  // The session owns the token: another process (a sign-in, `login`) may have put another one
  // in the file.
  co_await client.follow_stored_token(fresh.token);
  if (mcp_args && mcp_resync) {
    // Called in place: handing a capturing function to the blocking pool trips a compiler
    // fault (its captures are destroyed twice).
    auto labels = mcp_resync((*mcp_args)[0], (*mcp_args)[1], (*mcp_args)[2]);
    if (!labels.empty()) {
      logger()->info("🔌 Credentials changed; updated the AI tools' MCP entries: {}",
                     fmt::join(labels, ", "));
    }
  }
}

Task<void> BridgeState::heartbeat(Flag heartbeat_in_flight) {
  struct ClearOnExit {
    Flag flag;
    ~ClearOnExit() { flag->store(false); }
  } clear{heartbeat_in_flight};

  AppConfig copy = co_await config->get();
  bool running = true;
  if (running_flag) running = co_await (*running_flag)->get();

  // A renewal is the session's to save and announce; the hub connection hears of it.
  auto token = co_await client.ensure_valid_token(copy);
  const bool renewed = token && copy.token != *token;

  if (running) {
    (void)co_await client.heartbeat_online();
    (void)co_await client.heartbeat_assistant(copy.provider);
  } else {
    (void)co_await client.set_online_status(false);
  }

  if (!renewed) co_await maybe_send_proactive_daily_summary(std::move(copy));
}

Task<void> BridgeState::maybe_send_proactive_daily_summary(AppConfig copy) {
  if (!copy.proactive_target_user_id || !copy.proactive_summary_hour) co_return;
  auto now = settings->wall_clock ? settings->wall_clock() : std::chrono::system_clock::now();
  SummaryClock clock = summary_clock(now);
  if (clock.hour != *copy.proactive_summary_hour) co_return;
  {
    auto last = co_await last_summary_day->lock();
    if (*last == clock.day) co_return;
    // Stored before sending, so a failed attempt is not repeated the same day.
    *last = clock.day;
  }
  auto own_id = client.user_id();
  if (!own_id) co_return;
  Lang lang = copy.language ? parse_lang(*copy.language).value_or(detect_system_lang())
                            : detect_system_lang();
  auto tasks = co_await client.get_open_tasks(lang);
  if (!tasks) co_return;
  const std::string& target = *copy.proactive_target_user_id;
  const std::string summary = texts::open_tasks_summary(lang, *tasks);
  (void)co_await client.add_dm_comment(target, summary);
  logger()->info("☀️ Sent the proactive daily task summary ({})",
                 vontari::dm_room_id(*own_id, target));
}

}  // namespace vrr::bridge
