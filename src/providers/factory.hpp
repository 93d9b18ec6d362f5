#pragma once
// Turning an engine name into an engine. Names reaching these are canonical ids (callers run
// normalize_provider_name first); the factory knows fewer spellings than the alias table
// (factory_engine), and unknown names fall back to the default engine.

#include "config/app_config.hpp"
#include "providers/engine.hpp"
#include "providers/provider.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::providers {

// For the terminal commands. The name is lower-cased (not trimmed); the model is trimmed and an
// empty model counts as none. The local API engine gets the default address, no key and the
// system language.
std::unique_ptr<AiProvider> create_provider(std::string_view name,
                                            const std::optional<std::string>& model);

// The same name table; the model, the local API address/key and the language come from
// `config`. Callers wanting a room's engine and model pass a copy with those replaced.
std::unique_ptr<AiProvider> create_provider_with_config(std::string_view name,
                                                        const AppConfig& config);
std::unique_ptr<AiProvider> create_provider_with_config(Engine engine, const AppConfig& config);

// A run that belongs to no room (the terminal `run` command, the dashboard's test console):
// the service address, workspace folder and credentials come from `config`.
ExecutionContext standalone_context(const AppConfig& config, std::string room_id,
                                    std::string room_title, std::string sender_name,
                                    std::string prompt);

}  // namespace vrr::providers
