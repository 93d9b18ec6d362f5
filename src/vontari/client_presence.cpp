// Presence: online status and the two heartbeats. Their answers are not read; only a
// transport failure is an error.

#include "util/runtime.hpp"
#include "vontari/client.hpp"
#include "vontari/client_request.hpp"
#include "vontari/client_state.hpp"

namespace vrr::vontari {

Task<Status> VontariClient::set_online_status(bool online) {
  VRR_CO_TRY(http::Request req,
             authorised("POST", state_->base_url + "/api/User/OnlineOpen", auth_headers()));
  req.form({{"Online", online ? "1" : "0"}, {"LanguageCode", "TR"}});
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error();
  if (online) (void)co_await heartbeat_online();
  co_return Status{};
}

Task<Status> VontariClient::heartbeat_online() {
  // The service spells the query key with one "r".
  std::string url = state_->base_url + "/api/User/LastOnlineTimeUpdate/TR?curentUserId=" +
                    http::percent_encode(user_id().value_or(""));
  VRR_CO_TRY(http::Request req, authorised("POST", std::move(url), auth_headers()));
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error();
  co_return Status{};
}

Task<Status> VontariClient::heartbeat_assistant(std::string active_provider) {
  VRR_CO_TRY(http::Request req,
             authorised("POST", state_->base_url + "/api/Assistant/Heartbeat", auth_headers()));
  // May ask the system for the host name; kept off the I/O threads.
  DeviceIdentity device =
      co_await run_blocking([] { return AppConfig::resolve_device_identity(); });
  req.form(
      {{"DeviceId", device.id}, {"DeviceName", device.name}, {"ActiveProvider", active_provider}});
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error();
  co_return Status{};
}

}  // namespace vrr::vontari
