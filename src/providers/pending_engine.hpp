#pragma once
// Stand-in for an AI tool engine whose runner is not part of this build yet. It reports the
// tool's presence honestly and never claims to have answered.

#include "providers/provider.hpp"

#include <optional>
#include <string>

namespace vrr::providers {

class PendingToolProvider : public AiProvider {
 public:
  // id: engine id; binary: the tool looked up for availability; engine_label: the name used in
  // the answer text; output_name: the engine's provider_name.
  PendingToolProvider(std::string id, std::string binary, std::string engine_label,
                      std::string output_name, std::optional<std::string> model)
      : id_(std::move(id)),
        binary_(std::move(binary)),
        engine_label_(std::move(engine_label)),
        output_name_(std::move(output_name)),
        model_(std::move(model)) {}

  std::string name() const override { return id_; }
  Task<bool> is_available() override;
  Task<Result<ProviderOutput>> execute(const ExecutionContext& ctx) override;

  const std::optional<std::string>& model() const { return model_; }

 private:
  std::string id_;
  std::string binary_;
  std::string engine_label_;
  std::string output_name_;
  std::optional<std::string> model_;
};

}  // namespace vrr::providers
