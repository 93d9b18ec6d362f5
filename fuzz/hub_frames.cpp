// The hub's text messages: splitting at the record separator, decoding each record, and the
// inbox event out of an invocation. Everything here reads bytes the server (or whoever
// speaks for it) sent.
#include "fuzz_check.hpp"

#include "hub/framing.hpp"
#include "util/strings.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vrr::hub;

namespace {

// A typing frame built from any three texts is one record that decodes back to them.
void check_typing_round_trip(std::string_view text) {
  const std::size_t a = text.size() / 3, b = 2 * text.size() / 3;
  const std::string_view room = text.substr(0, a), user = text.substr(a, b - a),
                         name = text.substr(b);
  const std::string frame = typing_frame(room, user, name);
  FUZZ_CHECK(!frame.empty() && frame.back() == kRecordSeparator);
  const auto records = split_records(frame);
  FUZZ_CHECK(records.size() == 1);
  const auto msg = decode_message(records[0]);
  FUZZ_CHECK(msg && msg->type == kInvocationType && msg->target == "Typing");
  FUZZ_CHECK(msg->arguments && msg->arguments->size() == 3);
  const std::string_view parts[] = {room, user, name};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& arg = (*msg->arguments)[i];
    FUZZ_CHECK(arg.is_string());
    if (vrr::is_valid_utf8(parts[i])) FUZZ_CHECK(arg.get<std::string>() == parts[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto records = split_records(text);

  std::size_t separators = 0;
  for (char c : text) separators += c == kRecordSeparator;
  FUZZ_CHECK(records.size() <= separators + 1);

  const char* previous_end = text.data();
  for (std::string_view record : records) {
    // Non-empty, trimmed, without a separator, inside the text and in order.
    FUZZ_CHECK(!record.empty());
    FUZZ_CHECK(vrr::trim(record) == record);
    FUZZ_CHECK(record.find(kRecordSeparator) == std::string_view::npos);
    FUZZ_CHECK(record.data() >= previous_end &&
               record.data() + record.size() <= text.data() + size);
    previous_end = record.data() + record.size();

    (void)is_handshake_answer(record);
    const auto msg = decode_message(record);
    if (!msg || !msg->arguments) continue;
    if (msg->target) (void)is_inbox_target(*msg->target);
    // Any target: the bridge only asks for inbox targets, but the decoder must hold for all.
    if (const auto inv = extract_inbox_event(*msg->arguments)) {
      const auto& ev = inv->event;
      FUZZ_CHECK(ev.dynamic_id || ev.text || ev.description || ev.comment_id);
      (void)ev.get_author_id();
      (void)ev.get_author_name();
    }
  }

  check_typing_round_trip(text);
  return 0;
}
