#pragma once
// The Claude Code engine: runs the `claude` tool once per message, non-interactively and with
// its permission prompts off, inside the room's working folder, and reads its JSON result. The
// tool's own conversation continues per room through the session id the previous run
// reported ("provider_sessions.json", provider "claude-code").

#include "providers/command_runner.hpp"
#include "providers/engine.hpp"
#include "providers/provider.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

// "--dangerously-skip-permissions", "--output-format", "json", then "--resume" and the session
// when given, "--model" and the model when given, then "-p". The prompt is added by the
// caller (or sent on standard input).
std::vector<std::string> build_claude_args(const std::optional<std::string>& model,
                                           const std::optional<std::string>& session_id);

// What one finished run means: the answer, and the session id the tool reported (stored
// whatever the outcome).
struct ClaudeRunReading {
  ProviderOutput output;
  std::optional<std::string> session_id;
};
ClaudeRunReading read_claude_output(const BoundedCommandOutput& run,
                                    const std::optional<std::string>& engine_model);

class ClaudeCodeProvider : public AiProvider {
 public:
  static constexpr Engine kEngine = Engine::ClaudeCode;
  static constexpr std::string_view kOutputName = "Claude Code";

  explicit ClaudeCodeProvider(std::optional<std::string> model) : model_(std::move(model)) {}

  std::string name() const override { return std::string(engine_id(kEngine)); }
  // The tool is found by executable discovery.
  Task<bool> is_available() override;
  // Never the error result: every failure is an unsuccessful answer.
  Task<Result<ProviderOutput>> execute(const ExecutionContext& ctx) override;

  const std::optional<std::string>& model() const { return model_; }

  // The model the tool itself is set to use: ANTHROPIC_MODEL, else the "model" of
  // ~/.claude/settings.local.json, else of ~/.claude/settings.json (home: USERPROFILE, else
  // HOME). Unreadable or invalid files count as absent.
  static std::optional<std::string> read_configured_model();

 private:
  std::optional<std::string> model_;
};

}  // namespace vrr::providers
