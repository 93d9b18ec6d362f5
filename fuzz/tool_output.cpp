// What the AI tools print: the agy, claude and codex result readers over any standard
// output, standard error and exit, and the local API's model lists. An answer is always
// valid UTF-8 that serialises, and a failed exit is never a success.
#include "fuzz_check.hpp"

#include "i18n/unicode_text.hpp"
#include "providers/antigravity.hpp"
#include "providers/claude.hpp"
#include "providers/codex.hpp"
#include "providers/local_api.hpp"
#include "util/strings.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using namespace vrr::providers;

namespace {

void check_answer(const ProviderOutput& out, const BoundedCommandOutput& run,
                  std::string_view provider) {
  FUZZ_CHECK(out.provider_name == provider);
  if (!run.status.success()) FUZZ_CHECK(!out.success);
  FUZZ_CHECK(vrr::is_valid_utf8(out.content));
  if (out.model_name) FUZZ_CHECK(vrr::is_valid_utf8(*out.model_name));
  const auto json = nlohmann::json::parse(out.to_json());
  FUZZ_CHECK(json["success"] == out.success && json["content"] == out.content);
}

void check_id(const std::optional<std::string>& id) {
  if (id) FUZZ_CHECK(!id->empty() && vrr::trim(*id) == *id && vrr::is_valid_utf8(*id));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int reader = in.ConsumeIntegralInRange(0, 4);
  BoundedCommandOutput run;
  const int code = in.ConsumeIntegralInRange(-2, 3);
  run.status =
      code < 0 ? ExitStatus::from_signal(-code == 1 ? 9 : 15) : ExitStatus::from_code(code);
  std::optional<std::string> model;
  if (in.ConsumeBool()) model = vrr::utf8_lossy(in.ConsumeRandomLengthString(32));
  run.stderr_bytes = in.ConsumeRandomLengthString(256);
  run.stdout_bytes = in.ConsumeRemainingBytesAsString();

  switch (reader) {
    case 0: {
      const auto r = read_agy_output(run, model);
      check_answer(r.output, run, AntigravityProvider::kOutputName);
      check_id(r.conversation_id);
      break;
    }
    case 1: {
      const auto r = read_claude_output(run, model);
      check_answer(r.output, run, ClaudeCodeProvider::kOutputName);
      check_id(r.session_id);
      break;
    }
    case 2: {
      const auto r = read_codex_output(run, model);
      check_answer(r.output, run, CodexProvider::kOutputName);
      check_id(r.thread_id);
      break;
    }
    default: {
      // A local server's /models answer.
      const auto ids = parse_model_ids(run.stdout_bytes);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        FUZZ_CHECK(!ids[i].empty());
        FUZZ_CHECK(std::find(ids.begin(), ids.begin() + i, ids[i]) == ids.begin() + i);
      }
      const auto first = parse_first_model(run.stdout_bytes);
      // A usable first model means the list is not empty.
      if (first && !vrr::trim_unicode(*first).empty()) FUZZ_CHECK(!ids.empty());
      break;
    }
  }
  return 0;
}
