/*
 * Reduces availability to a binary lookup and answers every run with a fixed notice whose success
 * flag keeps its false default, never an error result.
 */
#include "providers/pending_engine.hpp"

#include "providers/discovery.hpp"

namespace vrr::providers {

Task<bool> PendingToolProvider::is_available() {
  co_return (co_await resolve_binary(binary_)).has_value();
}

Task<Result<ProviderOutput>> PendingToolProvider::execute(const ExecutionContext&) {
  ProviderOutput out;
  out.content = engine_label_ + " engine is not available in this build yet";
  out.provider_name = output_name_;
  out.model_name = model_;
  co_return out;
}

}  // namespace vrr::providers
