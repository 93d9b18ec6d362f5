#include "bridge/intake_rules.hpp"

#include "bridge/chat_command.hpp"
#include "util/strings.hpp"

#include <algorithm>
#include <array>

namespace vrr::bridge {

std::string_view room_label(vontari::RoomKind kind) {
  using vontari::RoomKind;
  switch (kind) {
    case RoomKind::Meeting:
      return "Toplantı";
    case RoomKind::DirectMessage:
      return "Direct Message";
    case RoomKind::ProjectBoard:
      return "Proje/Pano";
    case RoomKind::SupportTicket:
      return "Destek Bileti";
    case RoomKind::LeaveRequest:
      return "İzin Talebi";
    case RoomKind::Task:
      break;
  }
  return "Kayıt";
}

std::string room_title_for_event(vontari::RoomKind kind, const std::optional<std::string>& title,
                                 std::string_view room_id) {
  if (title && !is_blank(*title)) return *title;
  std::string out(room_label(kind));
  out += " (";
  out += room_id;
  out += ")";
  return out;
}

std::string task_room_title(const vontari::TaskItem& task) {
  if (task.job_title) return *task.job_title;
  if (task.title) return *task.title;
  return "Untitled Task";
}

bool is_bot_marker(std::string_view text) {
  // Replies of this bridge (and of other bridges sharing the room) begin with these.
  static constexpr std::array<std::string_view, 10> kMarkers = {
      "🤖", "### 🤖", "⚠️", "🔒", "⏹️",
      "🧹", "⚙️",   "🧠",   "📋", "[Vontari Bridge"};
  if (text.size() < 4) return false;
  return std::any_of(kMarkers.begin(), kMarkers.end(),
                     [text](std::string_view m) { return text.starts_with(m); });
}

bool is_echo(std::string_view text, const std::deque<std::string>& recent_replies) {
  const std::string_view t = trim_unicode(text);
  const bool long_text = t.size() >= 26;
  for (const std::string& reply : recent_replies) {
    const std::string_view r = trim_unicode(reply);
    if (t == r) return true;
    // An empty remembered reply would otherwise prefix every text and silence the room.
    if (long_text && !r.empty() && (t.starts_with(r) || r.starts_with(t))) return true;
  }
  return false;
}

namespace {

struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  void bytes(std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
  }
  // Length first, so that field boundaries cannot shift between fields.
  void field(std::string_view s) {
    std::uint64_t n = s.size();
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<unsigned char>(n >> (8 * i));
      h *= 0x100000001b3ULL;
    }
    bytes(s);
  }
  std::uint64_t finish() const {
    std::uint64_t z = h + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
};

}  // namespace

std::uint64_t event_fingerprint(std::string_view room_id, std::string_view author_id,
                                std::string_view text,
                                const std::vector<vontari::CommentDocumentItem>& attachments) {
  Fnv f;
  f.field(room_id);
  f.field(author_id);
  f.field(text);
  for (const auto& doc : attachments) {
    if (doc.id) {
      f.field(*doc.id);
    } else if (doc.name) {
      f.field(*doc.name);
    }
  }
  return f.finish();
}

bool remember_fingerprint(std::map<std::uint64_t, std::chrono::steady_clock::time_point>& seen,
                          std::uint64_t fp, std::chrono::steady_clock::time_point now) {
  if (auto it = seen.find(fp); it != seen.end() && now - it->second < kRepeatWindow) {
    return false;
  }
  if (seen.size() >= kMaxFingerprints) {
    std::erase_if(seen, [now](const auto& e) { return now - e.second >= kRepeatWindow; });
  }
  if (seen.size() >= kMaxFingerprints) {
    auto oldest = std::min_element(
        seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    seen.erase(oldest);
  }
  seen[fp] = now;
  return true;
}

Classification classify_message(std::string_view message_text, bool one_shot,
                                const vontari::IdentitySnapshot& identity,
                                const std::vector<std::string>& mentions) {
  const std::string t = lower_unicode(trim_unicode(message_text));
  Classification c;
  static constexpr std::array<std::string_view, 6> kExact = {"dir", "ls",     "pwd",
                                                             "ver", "whoami", "ipconfig"};
  static constexpr std::array<std::string_view, 4> kPrefixes = {"dir ", "ls ", "echo ", "shell:"};
  c.shell_like = message_text.starts_with('$') ||
                 std::find(kExact.begin(), kExact.end(), t) != kExact.end() ||
                 std::any_of(kPrefixes.begin(), kPrefixes.end(),
                             [&t](std::string_view p) { return t.starts_with(p); });
  c.addressed = c.shell_like || one_shot || message_text.starts_with('/') ||
                t.find("cli:") != std::string::npos;

  auto handle_in_text = [&t](const std::optional<std::string>& name) {
    if (!name || name->empty()) return false;
    return t.find("@" + lower_unicode(*name)) != std::string::npos;
  };
  const bool id_mentioned =
      identity.user_id && !identity.user_id->empty() &&
      std::find(mentions.begin(), mentions.end(), *identity.user_id) != mentions.end();
  c.mentioned =
      id_mentioned || handle_in_text(identity.user_nickname) || handle_in_text(identity.user_name);
  return c;
}

std::optional<std::string> text_author_of(const vontari::SignalRInboxEvent& event) {
  if (event.created_by) return event.created_by;
  if (event.created_user && event.created_user->id) return event.created_user->id;
  return event.sender_user_id;
}

}  // namespace vrr::bridge
