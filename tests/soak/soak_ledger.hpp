#pragma once
// What the soak sent and what came back, and the verdict over both: every message that
// reached a connected, signed-in bridge is answered exactly once, in its own room.

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace vrr::soak {

enum class MessageKind { Direct, Mention, Command, Attachment };
const char* kind_name(MessageKind kind);

struct SentMessage {
  std::size_t index = 0;
  MessageKind kind = MessageKind::Direct;
  std::string comment_id;
  std::string room_id;
  // Text that the answer to this message (and no other) carries.
  std::string marker;
  // Hub connections the event went out on in full (after their handshake).
  std::atomic<int> written{0};
  // Delivered, then cut off by a sign-out (the credentials file deleted) before it was
  // answered: a signed-out bridge must not answer, so its answer is not owed.
  std::atomic<bool> excused{false};
  // The same event pushed again (as another hub target): still one answer.
  bool repeated = false;

  bool delivered() const { return written.load() > 0; }
};

// A comment the bridge posted.
struct PostedAnswer {
  std::string room_id;
  std::string reply_to;
  std::string detail;
};

// A stop of the server: the delivered messages it found unanswered, and how many answer posts
// it cut off before the service took them (the service's own count). Such a post failed
// without a reply and the bridge never repeats it (the service might have taken it, and a
// duplicate is worse), so up to that many of those messages may stay unanswered without a
// fault; any more were lost.
struct ServerStop {
  std::vector<std::string> unanswered;  // comment ids
  std::size_t cut_posts = 0;
};

struct Verdict {
  std::size_t messages = 0;
  std::size_t delivered = 0;  // while connected and signed in
  std::size_t not_delivered = 0;
  std::size_t excused = 0;
  std::size_t cut_by_restart = 0;  // unanswered, their answer post cut off by a server stop
  std::size_t repeated = 0;
  std::size_t answered = 0;    // messages with at least one answer
  std::size_t duplicates = 0;  // answers beyond the first
  std::size_t lost_while_connected = 0;
  std::size_t wrong_room =
      0;                  // answers in another room than their message's, or with another's text
  std::size_t stray = 0;  // answers to nothing the soak sent
  std::vector<std::string> problems;  // one line per fault found

  bool clean() const {
    return duplicates == 0 && lost_while_connected == 0 && wrong_room == 0 && stray == 0;
  }
};

// Delivered messages still waiting for their answer.
std::size_t unanswered_delivered(const std::deque<SentMessage>& sent,
                                 const std::vector<PostedAnswer>& answers);

// Sets `flag` on every delivered message that has no answer yet.
void mark_unanswered(std::deque<SentMessage>& sent, const std::vector<PostedAnswer>& answers,
                     std::atomic<bool> SentMessage::*flag);

// The stop as it stands once the server is down (no answer can arrive any more).
ServerStop server_stop(const std::deque<SentMessage>& sent,
                       const std::vector<PostedAnswer>& answers, std::size_t cut_posts);

Verdict judge(const std::deque<SentMessage>& sent, const std::vector<PostedAnswer>& answers,
              const std::vector<ServerStop>& stops = {});

}  // namespace vrr::soak
