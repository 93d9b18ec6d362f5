// The inbox event record as the hub delivers it, read the strict way (repeated members
// refused) and the plain way; both must agree wherever the document repeats nothing.
#include "fuzz_check.hpp"

#include "vontari/models.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vrr::vontari;

namespace {

// Two absent users are equal, and an absent one never equals a present one. Past the first check,
// an empty a means b is empty too, so b is only dereferenced when it holds a value.
bool same_user(const std::optional<EventUserMini>& a, const std::optional<EventUserMini>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->id == b->id && a->name == b->name && a->nickname == b->nickname);
}

// Order counts, and an absent list differs from an empty one.
bool same_documents(const std::optional<std::vector<CommentDocumentItem>>& a,
                    const std::optional<std::vector<CommentDocumentItem>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const auto &x = (*a)[i], &y = (*b)[i];
    if (x.id != y.id || x.name != y.name || x.extension != y.extension || x.size != y.size) {
      return false;
    }
  }
  return true;
}

// Compares field by field, so a field added to the event is covered only once it is named here
// too.
bool same_event(const SignalRInboxEvent& a, const SignalRInboxEvent& b) {
  return a.dynamic_id == b.dynamic_id && a.dynamic_type == b.dynamic_type && a.title == b.title &&
         a.text == b.text && a.description == b.description && a.updated_by == b.updated_by &&
         a.created_by == b.created_by && a.sender_user_id == b.sender_user_id &&
         same_user(a.updated_user, b.updated_user) && same_user(a.created_user, b.created_user) &&
         a.sender_name == b.sender_name && a.comment_id == b.comment_id && a.id == b.id &&
         same_documents(a.documents, b.documents) && a.mention_user_ids == b.mention_user_ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto strict = parse_strict_json(text);
  auto loose = parse_json_loose(text);
  // The two readers accept the same texts and read the same value.
  FUZZ_CHECK(strict.ok() == loose.has_value());
  if (!strict) {
    FUZZ_CHECK(!strict.error().message().empty());
    return 0;
  }
  // Dereferencing loose is fine here, because strict succeeded and the check above tied the two
  // together.
  FUZZ_CHECK(strict->value == *loose);

  // Both decodes start from the same value. Only this one also gets the list of repeated members,
  // so any difference in outcome comes from that list.
  const auto checked = decode_inbox_event(JsonNode(strict->value, &strict->duplicates, ""));
  const auto plain = decode_inbox_event(*loose);
  if (checked) {
    // Refusing repeats only ever adds errors.
    FUZZ_CHECK(plain.ok());
    FUZZ_CHECK(same_event(*checked, *plain));
    (void)checked->get_author_id();
    (void)checked->get_author_name();
  } else {
    FUZZ_CHECK(!checked.error().message().empty());
    // With nothing repeated, the plain decode must fail as well. With repeats it may succeed or
    // fail, so nothing is asserted about it.
    if (strict->duplicates.empty()) FUZZ_CHECK(!plain.ok());
  }
  return 0;
}
