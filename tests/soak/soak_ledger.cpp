#include "soak/soak_ledger.hpp"

#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace vrr::soak {

const char* kind_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::Direct:
      return "direct";
    case MessageKind::Mention:
      return "mention";
    case MessageKind::Command:
      return "command";
    case MessageKind::Attachment:
      return "attachment";
  }
  return "?";
}

namespace {

// The map points into `answers`, so that vector must outlive it and must not grow while it is in
// use.
std::unordered_map<std::string, std::vector<const PostedAnswer*>> by_reply(
    const std::vector<PostedAnswer>& answers) {
  std::unordered_map<std::string, std::vector<const PostedAnswer*>> out;
  for (const auto& a : answers) out[a.reply_to].push_back(&a);
  return out;
}

// Which unanswered messages the stops account for: each stop at most as many as it cut posts,
// among those it left unanswered, and each message by one stop. The count says how many, not
// which, so the most the counts allow are taken (a matching grown by augmenting paths): a
// message that two stops left unanswered must not use up the one that alone can excuse
// another.
class StopExcuses {
 public:
  explicit StopExcuses(const std::vector<ServerStop>& stops) : stops_(stops), held_(stops.size()) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
      for (const auto& id : stops[i].unanswered) stops_of_[id].push_back(i);
    }
  }

  bool left_unanswered(const std::string& id) const { return stops_of_.count(id) > 0; }

  // Gives `ids` (in this order of preference) to the stops as far as they go.
  void assign(const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
      std::vector<bool> seen(stops_.size(), false);
      if (place(id, seen)) excused_.insert(id);
    }
  }
  bool excused(const std::string& id) const { return excused_.count(id) > 0; }

 private:
  bool place(const std::string& id, std::vector<bool>& seen) {
    auto it = stops_of_.find(id);
    if (it == stops_of_.end()) return false;
    for (std::size_t stop : it->second) {
      if (seen[stop]) continue;
      seen[stop] = true;
      std::vector<std::string>& held = held_[stop];
      if (held.size() < stops_[stop].cut_posts) {
        held.push_back(id);
        return true;
      }
      // Full: one of its messages may move to another stop that left it unanswered.
      for (std::string& other : held) {
        std::string moving = other;
        if (place(moving, seen)) {
          other = id;
          return true;
        }
      }
    }
    return false;
  }

  const std::vector<ServerStop>& stops_;
  std::unordered_map<std::string, std::vector<std::size_t>> stops_of_;
  std::vector<std::vector<std::string>> held_;
  std::unordered_set<std::string> excused_;
};

}  // namespace

bool cut_off_by_sign_out(SignOutEpoch at_push, SignOutEpoch at_write) {
  return signed_out(at_push) || at_write != at_push;
}

void record_delivery(SentMessage& m, SignOutEpoch at_push, SignOutEpoch at_write) {
  // Excused before it counts as delivered: the settle loop must never see it owed.
  if (cut_off_by_sign_out(at_push, at_write)) m.excused = true;
  m.written.fetch_add(1);
}

ServerStop server_stop(const std::deque<SentMessage>& sent,
                       const std::vector<PostedAnswer>& answers, std::size_t cut_posts) {
  auto replies = by_reply(answers);
  ServerStop stop;
  stop.cut_posts = cut_posts;
  for (const auto& m : sent) {
    if (m.delivered() && replies.find(m.comment_id) == replies.end())
      stop.unanswered.push_back(m.comment_id);
  }
  return stop;
}

std::size_t unanswered_delivered(const std::deque<SentMessage>& sent,
                                 const std::vector<PostedAnswer>& answers) {
  auto replies = by_reply(answers);
  std::size_t n = 0;
  for (const auto& m : sent) {
    if (m.delivered() && !m.excused && replies.find(m.comment_id) == replies.end()) ++n;
  }
  return n;
}

void excuse_unanswered(std::deque<SentMessage>& sent, const std::vector<PostedAnswer>& answers) {
  auto replies = by_reply(answers);
  for (auto& m : sent) {
    if (m.delivered() && replies.find(m.comment_id) == replies.end()) m.excused = true;
  }
}

Verdict judge(const std::deque<SentMessage>& sent, const std::vector<PostedAnswer>& answers,
              const std::vector<ServerStop>& stops) {
  Verdict v;
  auto replies = by_reply(answers);
  std::unordered_map<std::string, const SentMessage*> by_comment;
  for (const auto& m : sent) by_comment[m.comment_id] = &m;

  // Delivered, owed and never answered: lost, unless a stop cut off its answer post.
  std::vector<std::string> unanswered;
  for (const auto& m : sent) {
    if (m.delivered() && !m.excused && replies.find(m.comment_id) == replies.end())
      unanswered.push_back(m.comment_id);
  }
  StopExcuses by_stops(stops);
  by_stops.assign(unanswered);

  for (const auto& m : sent) {
    ++v.messages;
    if (m.repeated) ++v.repeated;
    if (m.excused) {
      ++v.excused;
    } else if (m.delivered()) {
      ++v.delivered;
    } else {
      ++v.not_delivered;
    }
    auto it = replies.find(m.comment_id);
    const std::size_t count = it == replies.end() ? 0 : it->second.size();
    if (count > 0) ++v.answered;
    if (count > 1) {
      v.duplicates += count - 1;
      v.problems.push_back("message " + std::to_string(m.index) + " (" + kind_name(m.kind) + ", " +
                           m.comment_id + ") answered " + std::to_string(count) + " times");
    }
    if (count == 0 && m.delivered() && !m.excused) {
      if (by_stops.excused(m.comment_id)) {
        ++v.cut_by_restart;
      } else {
        ++v.lost_while_connected;
        v.problems.push_back(
            "message " + std::to_string(m.index) + " (" + kind_name(m.kind) + ", " + m.comment_id +
            " in " + m.room_id + ") was delivered while connected and never answered" +
            (by_stops.left_unanswered(m.comment_id)
                 ? " (server stops left it unanswered, but cut off fewer answer posts)"
                 : ""));
      }
    }
  }
  for (const auto& a : answers) {
    auto it = by_comment.find(a.reply_to);
    if (it == by_comment.end()) {
      ++v.stray;
      v.problems.push_back("an answer in " + a.room_id + " replies to unknown '" + a.reply_to +
                           "': " + a.detail.substr(0, 80));
      continue;
    }
    const SentMessage& m = *it->second;
    // The marker ends with a space or the text: "soak-1" must not match "soak-12".
    bool carries = false;
    for (std::size_t pos = a.detail.find(m.marker); pos != std::string::npos;
         pos = a.detail.find(m.marker, pos + 1)) {
      std::size_t after = pos + m.marker.size();
      if (after == a.detail.size() || !std::isdigit(static_cast<unsigned char>(a.detail[after]))) {
        carries = true;
        break;
      }
    }
    if (a.room_id != m.room_id || !carries) {
      ++v.wrong_room;
      v.problems.push_back("the answer to message " + std::to_string(m.index) + " (" +
                           m.comment_id + ", room " + m.room_id + ") went to room " + a.room_id +
                           (carries ? "" : " without its text") + ": " + a.detail.substr(0, 80));
    }
  }
  return v;
}

}  // namespace vrr::soak
