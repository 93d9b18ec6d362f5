#pragma once
// Plain containers the bridge keeps between events: which comments were handled, what it
// posted lately and each room's recent conversation. None of them is persisted: a restart
// forgets them.

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vrr::bridge {

// Ids of comments already handled or posted, oldest dropped first past `capacity`.
struct ProcessedCommentCache {
  std::size_t capacity = 5000;
  std::deque<std::string> order;
  std::unordered_set<std::string> ids;

  bool contains(const std::string& id) const { return ids.count(id) != 0; }
  // False when the id was already there.
  bool insert(const std::string& id) {
    if (!ids.insert(id).second) return false;
    order.push_back(id);
    while (order.size() > capacity) {
      ids.erase(order.front());
      order.pop_front();
    }
    return true;
  }
};

// Texts the bridge posted lately (trimmed), newest last, at most `capacity`.
struct RecentReplies {
  std::size_t capacity = 100;
  std::deque<std::string> texts;

  void push(std::string text) {
    while (texts.size() >= capacity && !texts.empty()) texts.pop_front();
    texts.push_back(std::move(text));
  }
};

// One remembered line of a room's conversation.
struct HistoryEntry {
  std::string speaker;
  std::string text;
  bool operator==(const HistoryEntry&) const = default;
};

// The assistant's name in remembered conversations.
inline constexpr const char* kAssistantSpeaker = "Vontari RO Rirado";

// Per-room memory of the last exchanges: at most `max_rooms` rooms (oldest room forgotten
// first) and `max_entries` entries per room (ten exchanges).
struct ConversationHistory {
  std::size_t max_rooms = 200;
  std::size_t max_entries = 20;
  std::deque<std::string> order;
  std::map<std::string, std::vector<HistoryEntry>> rooms;

  void push_turns(const std::string& room_id, std::string user_name, std::string user_text,
                  std::string ai_text) {
    auto it = rooms.find(room_id);
    if (it == rooms.end()) {
      while (rooms.size() >= max_rooms && !order.empty()) {
        rooms.erase(order.front());
        order.pop_front();
      }
      order.push_back(room_id);
      it = rooms.emplace(room_id, std::vector<HistoryEntry>{}).first;
    }
    auto& list = it->second;
    list.push_back({std::move(user_name), std::move(user_text)});
    list.push_back({kAssistantSpeaker, std::move(ai_text)});
    if (list.size() > max_entries)
      list.erase(list.begin(),
                 list.begin() + static_cast<std::ptrdiff_t>(list.size() - max_entries));
  }

  const std::vector<HistoryEntry>* get(const std::string& room_id) const {
    auto it = rooms.find(room_id);
    return it == rooms.end() ? nullptr : &it->second;
  }

  void remove(const std::string& room_id) {
    if (rooms.erase(room_id) == 0) return;
    for (auto it = order.begin(); it != order.end(); ++it) {
      if (*it == room_id) {
        order.erase(it);
        break;
      }
    }
  }
};

}  // namespace vrr::bridge
