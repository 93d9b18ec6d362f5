#pragma once
// The Codex engine: runs `codex exec` once per message with its approvals and sandbox off and
// reads the JSON event stream it prints. The tool's conversation thread continues per room
// through the thread id the previous run reported ("provider_sessions.json", provider "codex").

#include "providers/command_runner.hpp"
#include "providers/engine.hpp"
#include "providers/provider.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

// "exec", "--dangerously-bypass-approvals-and-sandbox", "--skip-git-repo-check", then
// "resume" and the thread id when given, "--json", "--model" and the model when given, and
// the prompt when given.
std::vector<std::string> build_exec_args(const std::optional<std::string>& model,
                                         const std::optional<std::string>& thread_id,
                                         const std::optional<std::string>& prompt);

// What one finished run means: the answer, and the thread id the tool reported (stored
// whatever the outcome).
struct CodexRunReading {
  ProviderOutput output;
  std::optional<std::string> thread_id;
};
CodexRunReading read_codex_output(const BoundedCommandOutput& run,
                                  const std::optional<std::string>& engine_model);

class CodexProvider : public AiProvider {
 public:
  static constexpr Engine kEngine = Engine::Codex;
  static constexpr std::string_view kOutputName = "OpenAI Codex";

  explicit CodexProvider(std::optional<std::string> model) : model_(std::move(model)) {}

  std::string name() const override { return std::string(engine_id(kEngine)); }
  // The tool is found by executable discovery.
  Task<bool> is_available() override;
  // Never the error result: every failure is an unsuccessful answer.
  Task<Result<ProviderOutput>> execute(const ExecutionContext& ctx) override;

  const std::optional<std::string>& model() const { return model_; }

  // The model the tool itself is set to use: CODEX_MODEL, else OPENAI_MODEL, else the
  // top-level "model" of ~/.codex/config.toml (home: USERPROFILE, else HOME). A missing or
  // invalid file counts as absent.
  static std::optional<std::string> read_configured_model();

 private:
  std::optional<std::string> model_;
};

}  // namespace vrr::providers
