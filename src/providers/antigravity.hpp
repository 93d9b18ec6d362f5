#pragma once
// The Antigravity engine, the default one: runs the `agy` tool once per message,
// non-interactively, with permission prompts off and the room's workspace folder granted to it,
// and reads its JSON result. The tool's conversation continues per room through the
// conversation id kept under "cli:<room>" in "antigravity_sessions.json". Also the tool's live
// model list (`agy models`) and the model named in its own settings, for the model catalog.

#include "providers/command_runner.hpp"
#include "providers/engine.hpp"
#include "providers/provider.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

// One entry of a model list: what is passed to the tool, and a readable name.
struct ModelInfo {
  std::string id;
  std::optional<std::string> label;

  bool operator==(const ModelInfo&) const = default;
};

// "--dangerously-skip-permissions", "--output-format", "json", then "--add-dir" and the
// workspace folder (trimmed) when given and not blank, "--conversation" and the id when given,
// "--model" and the model when given, "-p", and the prompt when given.
std::vector<std::string> build_agy_args(const std::optional<std::string>& model,
                                        const std::optional<std::string>& conversation_id,
                                        const std::optional<std::string>& workspace_dir,
                                        const std::optional<std::string>& prompt);

// What one finished run means: the answer, and the conversation id the tool reported (stored
// whatever the outcome).
struct AgyRunReading {
  ProviderOutput output;
  std::optional<std::string> conversation_id;
};
AgyRunReading read_agy_output(const BoundedCommandOutput& run,
                              const std::optional<std::string>& engine_model);

// The lines of `agy models`: blank lines and progress lines ("Fetching", "Usage:", "Error:")
// skipped; an id and an optional label split at the first tab, else at the first two spaces;
// ids with a space skipped. Order and duplicates kept.
std::vector<ModelInfo> parse_models_output(std::string_view text);

class AntigravityProvider : public AiProvider {
 public:
  static constexpr Engine kEngine = Engine::Antigravity;
  static constexpr std::string_view kOutputName = "Antigravity CLI";
  static constexpr std::chrono::seconds kModelsTimeout{10};

  explicit AntigravityProvider(std::optional<std::string> model) : model_(std::move(model)) {}

  std::string name() const override { return std::string(engine_id(kEngine)); }
  // The tool is found by executable discovery.
  Task<bool> is_available() override;
  // Never the error result: every failure is an unsuccessful answer.
  Task<Result<ProviderOutput>> execute(const ExecutionContext& ctx) override;

  const std::optional<std::string>& model() const { return model_; }

  // `agy models`, given `timeout` to answer. A missing tool, a failed run, a failing exit or
  // an empty list is an error.
  static Task<Result<std::vector<ModelInfo>>> list_models(
      std::chrono::steady_clock::duration timeout = kModelsTimeout);

  // The top-level "model" of ~/.gemini/antigravity-cli/settings.json (home: USERPROFILE, else
  // HOME, else "."), trimmed; nothing when blank, missing, unreadable or not JSON.
  static std::optional<std::string> read_cli_configured_model();

 private:
  std::optional<std::string> model_;
};

}  // namespace vrr::providers
