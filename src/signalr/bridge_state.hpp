#pragma once
// Plain containers the bridge keeps between events: which comments were handled, what it
// posted lately and each room's recent conversation. Event intake and the AI round trip fill
// them in.

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vrr::signalr {

// Ids of comments already handled or posted, oldest dropped first past `capacity`.
struct ProcessedCommentCache {
  std::size_t capacity = 1000;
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

// Texts the bridge posted lately, newest last, at most `capacity`.
struct RecentReplies {
  std::size_t capacity = 100;
  std::deque<std::string> texts;

  void push(std::string text) {
    texts.push_back(std::move(text));
    while (texts.size() > capacity) texts.pop_front();
  }
};

struct HistoryTurn {
  std::string role;  // "user" or "assistant"
  std::string text;
};

// Per-room conversation memory.
struct ConversationHistory {
  std::map<std::string, std::deque<HistoryTurn>> rooms;
};

}  // namespace vrr::signalr
