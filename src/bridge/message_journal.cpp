#include "bridge/message_journal.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>

namespace vrr::bridge {

std::string journal_key_for(const std::optional<std::string>& comment_id) {
  if (comment_id && !comment_id->empty()) return *comment_id;
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return "local-" + std::to_string(now) + "-" + std::to_string(++counter);
}

journal::AcceptedMessage journaled_message(const EventContext& ev, std::string_view engine,
                                           const std::optional<std::string>& model,
                                           bool is_command) {
  journal::AcceptedMessage m;
  m.key = ev.journal_key.empty() ? journal_key_for(ev.comment_id) : ev.journal_key;
  m.comment_id = ev.comment_id;
  m.room_id = ev.room_id;
  m.room_kind = ev.kind;
  m.room_title = ev.room_title;
  m.author_id = ev.author_id;
  m.text_author_id = ev.text_author_id;
  m.author_name = ev.sender_name;
  m.text = ev.message_text;
  m.lang = std::string(lang_code(ev.lang));
  m.is_command = is_command;
  m.shell_like = ev.shell_like;
  nlohmann::json docs = nlohmann::json::array();
  for (const auto& d : ev.attachments) {
    nlohmann::json item = {{"size", d.size}};
    if (d.id) item["id"] = *d.id;
    if (d.name) item["name"] = *d.name;
    if (d.extension) item["extension"] = *d.extension;
    docs.push_back(std::move(item));
  }
  m.attachments_json = docs.dump();
  if (!engine.empty()) m.engine = std::string(engine);
  m.model = model;
  m.one_shot_model = ev.one_shot_model;
  if (ev.turn) m.arrived_at = ev.turn.arrived_at();
  return m;
}

EventContext context_from_journal(const journal::AcceptedMessage& row) {
  EventContext ev;
  ev.journal_key = row.key;
  ev.room_id = row.room_id;
  ev.kind = row.room_kind;
  ev.comment_id = row.comment_id;
  ev.author_id = row.author_id;
  ev.text_author_id = row.text_author_id;
  ev.sender_name = row.author_name;
  ev.message_text = row.text;
  ev.room_title = row.room_title;
  ev.one_shot_model = row.one_shot_model;
  ev.shell_like = row.shell_like;
  // It was accepted once: it is meant for the assistant.
  ev.addressed = true;
  ev.lang = parse_lang(row.lang).value_or(Lang::En);
  const auto docs = nlohmann::json::parse(row.attachments_json, nullptr, false);
  if (docs.is_array()) {
    for (const auto& d : docs) {
      if (!d.is_object()) continue;
      vontari::CommentDocumentItem item;
      if (d.contains("id") && d["id"].is_string()) item.id = d["id"].get<std::string>();
      if (d.contains("name") && d["name"].is_string()) item.name = d["name"].get<std::string>();
      if (d.contains("extension") && d["extension"].is_string())
        item.extension = d["extension"].get<std::string>();
      if (d.contains("size") && d["size"].is_number_integer())
        item.size = d["size"].get<std::int64_t>();
      ev.attachments.push_back(std::move(item));
    }
  }
  return ev;
}

}  // namespace vrr::bridge
