/*
 * Builds the text frames sent to the hub and takes apart the text that comes back. An outgoing
 * frame is JSON closed by the record separator. Incoming text is cut by split_records,
 * decode_message turns one record into a typed message or nothing, and extract_inbox_event picks
 * the event out of that message's arguments. The functions share no state, but the records are
 * views into the caller's text, which must outlive them.
 */
#include "hub/framing.hpp"

#include "util/json_depth.hpp"

#include "util/strings.hpp"

#include <array>

namespace vrr::hub {

using nlohmann::json;

std::string handshake_frame() {
  return std::string(R"({"protocol":"json","version":1})") + kRecordSeparator;
}

std::string ping_frame() {
  return std::string(R"({"type":6})") + kRecordSeparator;
}

std::string typing_frame(std::string_view room_id, std::string_view user_id,
                         std::string_view user_name) {
  // An ordered_json writes its members in the order they are assigned, so moving the assignments
  // below changes the frame.
  nlohmann::ordered_json frame;
  frame["arguments"] = nlohmann::ordered_json::array(
      {std::string(room_id), std::string(user_id), std::string(user_name)});
  frame["target"] = "Typing";
  frame["type"] = kInvocationType;
  // Replace invalid UTF-8 rather than throw: a user name is outside text.
  return frame.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
         kRecordSeparator;
}

std::vector<std::string_view> split_records(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The bound lets start equal the size, which gives the tail one last pass. For "{}" plus a
  // separator (3 bytes) the first pass ends at 2, the second sees an empty tail at 3 and drops it,
  // and start becomes 4.
  while (start <= text.size()) {
    std::size_t end = text.find(kRecordSeparator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = trim(text.substr(start, end - start));
    if (!part.empty()) out.push_back(part);
    start = end + 1;
  }
  return out;
}

bool is_handshake_answer(std::string_view record) {
  return record == "{}" || record.find("error") != std::string_view::npos;
}

std::optional<SignalRMessage> decode_message(std::string_view record) {
  // The depth is checked on the raw text, before the parser gets to build nested values from it.
  if (!json_depth_within(record)) return std::nullopt;
  json value = json::parse(record, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  SignalRMessage msg;
  auto type = value.find("type");
  if (type == value.end() || !type->is_number_integer()) return std::nullopt;
  // Values above the signed 64-bit range are held as unsigned. Read as signed,
  // 18446744073709551615 would turn into -1 and pass the range check.
  if (type->is_number_unsigned()) {
    auto v = type->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
    msg.type = static_cast<std::int32_t>(v);
  } else {
    auto v = type->get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    msg.type = static_cast<std::int32_t>(v);
  }
  // A missing or null target leaves the field empty, while one of another type rejects the whole
  // record. The arguments below follow the same rule.
  if (auto t = value.find("target"); t != value.end() && !t->is_null()) {
    if (!t->is_string()) return std::nullopt;
    msg.target = t->get<std::string>();
  }
  if (auto a = value.find("arguments"); a != value.end() && !a->is_null()) {
    if (!a->is_array()) return std::nullopt;
    // Moved out, not copied: the parsed record is dropped right after.
    msg.arguments = std::move(a->get_ref<json::array_t&>());
  }
  return msg;
}

bool is_inbox_target(std::string_view target) {
  static constexpr std::array<std::string_view, 5> kTargets = {
      "ReceiveComment", "ReceiveMessage", "ReceiveInboxSync", "SendNotification",
      "ReceiveInboxEvent"};
  for (auto t : kTargets) {
    if (t == target) return true;
  }
  return false;
}

std::optional<InboxInvocation> extract_inbox_event(const std::vector<json>& arguments) {
  std::optional<vontari::SignalRInboxEvent> event;
  std::optional<std::string> extra_text;
  for (const auto& arg : arguments) {
    if (!extra_text && arg.is_string()) extra_text = arg.get<std::string>();
    // The loop goes on after the event is found, because the first string may stand behind it.
    if (event || !arg.is_object()) continue;
    auto decoded = vontari::decode_inbox_event(arg);
    if (!decoded) continue;
    if (decoded->dynamic_id || decoded->text || decoded->description || decoded->comment_id) {
      event = std::move(*decoded);
    }
  }
  if (!event) return std::nullopt;
  return InboxInvocation{std::move(*event), std::move(extra_text)};
}

namespace {
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Continuing behind the inserted text keeps a replacement from being searched again.
    pos += to.size();
  }
  return s;
}
}  // namespace

std::string hub_base_url(std::string_view api_url) {
  std::string s = replace_all(std::string(api_url), "https://", "wss://");
  s = replace_all(std::move(s), "http://", "ws://");
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string hub_url(std::string_view api_url, std::string_view token) {
  return hub_base_url(api_url) + "/inboxhub?access_token=" + std::string(token);
}

}  // namespace vrr::hub
