// The service's REST answers: the login, task and comment envelopes. The first byte picks
// the record, the rest is the body. A body is either a record or an error value, never an
// exception or a crash.
#include "fuzz_check.hpp"

#include "util/strings.hpp"
#include "vontari/models.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vrr::vontari;

namespace {

template <class T>
void check_failure_or(const vrr::Result<T>& r) {
  if (!r) FUZZ_CHECK(!r.error().message().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto r = decode_login_envelope(body);
      check_failure_or(r);
      break;
    }
    case 1: {
      auto r = decode_task_envelope(body);
      check_failure_or(r);
      if (r && r->item) {
        // A task always has its id; the look-ups only read.
        (void)r->item->is_assigned_to(r->item->id);
        (void)r->item->has_label("ai");
        if (r->item->users) {
          for (const auto& u : *r->item->users) {
            if (u.id) FUZZ_CHECK(r->item->is_assigned_to(*u.id));
          }
        }
        if (r->item->labels) {
          for (const auto& l : *r->item->labels) {
            if (l.name) FUZZ_CHECK(r->item->has_label(vrr::to_lower_ascii(*l.name)));
          }
        }
      }
      break;
    }
    default: {
      auto r = decode_comment_envelope(body);
      check_failure_or(r);
      break;
    }
  }
  return 0;
}
