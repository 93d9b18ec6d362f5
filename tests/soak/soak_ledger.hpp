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
  // Cut off by a sign-out (the credentials file deleted): delivered and not yet answered at
  // the deletion, or delivered after it (see cut_off_by_sign_out). A signed-out bridge must
  // not answer, so its answer is not owed.
  std::atomic<bool> excused{false};
  // The same event pushed again (as another hub target): still one answer.
  bool repeated = false;

  bool delivered() const { return written.load() > 0; }
};

// Counts the soak's sign-outs: odd while the credentials file is deleted, one more at each
// deletion and each restore. Read on the hub's thread as deliveries complete.
using SignOutEpoch = unsigned;
inline bool signed_out(SignOutEpoch e) {
  return e % 2 == 1;
}

// Whether a delivery is cut off by a sign-out, from the epochs when the event was pushed and
// when it went out in full: pushed while signed out, or a deletion came in between. A write
// still in flight at the deletion reaches the bridge after the credentials are gone, so its
// answer is not owed, although it was pushed while signed in.
bool cut_off_by_sign_out(SignOutEpoch at_push, SignOutEpoch at_write);

// Counts one full delivery of `m`, excusing it when a sign-out cut it off.
void record_delivery(SentMessage& m, SignOutEpoch at_push, SignOutEpoch at_write);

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

// Excuses every delivered message that has no answer yet (a sign-out cut it off).
void excuse_unanswered(std::deque<SentMessage>& sent, const std::vector<PostedAnswer>& answers);

// The stop as it stands once the server is down (no answer can arrive any more).
ServerStop server_stop(const std::deque<SentMessage>& sent,
                       const std::vector<PostedAnswer>& answers, std::size_t cut_posts);

Verdict judge(const std::deque<SentMessage>& sent, const std::vector<PostedAnswer>& answers,
              const std::vector<ServerStop>& stops = {});

}  // namespace vrr::soak
