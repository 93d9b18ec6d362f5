#pragma once
// The engine contract: everything that answers a chat message offers AiProvider. Callers create
// a fresh engine for every request (and every availability check) and drop it afterwards;
// conversation continuity lives in the session stores, never in the engine value.
//
// Error convention: an engine reports every expected failure (tool missing or failing, server
// unreachable, bad status) as a ProviderOutput with success false and a readable content. The
// error result is kept for failures of the runner's own machinery.

#include "providers/usage.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <optional>
#include <string>

namespace vrr::providers {

// The request of one run. All text is UTF-8.
struct ExecutionContext {
  // Key for the session stores. The dashboard test console uses "test" and the terminal run
  // command "local"; the stores ignore both.
  std::string room_id;
  std::string room_title;  // not read by any engine
  std::string prompt;      // the full text sent to the engine
  std::string api_base_url;
  std::optional<std::string> sender_name;  // not read by any engine
  std::optional<std::string> workspace_dir;
  std::optional<std::string> api_key;
  std::optional<std::string> api_secret;
  std::optional<std::string> token;
};

// The result of one run.
struct ProviderOutput {
  bool success = false;
  std::string content;        // the answer, or a readable error text when !success
  std::string provider_name;  // e.g. "Claude Code", "Local Shell"
  std::optional<std::string> model_name;
  // What the tool reported the run used; nothing when it told nothing.
  std::optional<Usage> usage{};

  // {"success","content","provider_name","model_name"} in that order; no model is null.
  std::string to_json() const;

  bool operator==(const ProviderOutput&) const = default;
};

class AiProvider {
 public:
  virtual ~AiProvider() = default;

  // The engine's id (engine_id in providers/engine.hpp).
  virtual std::string name() const = 0;
  // Whether the engine can run now.
  virtual Task<bool> is_available() = 0;
  virtual Task<Result<ProviderOutput>> execute(const ExecutionContext& ctx) = 0;
};

}  // namespace vrr::providers
