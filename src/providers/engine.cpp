#include "providers/engine.hpp"

#include "util/strings.hpp"

namespace vrr {

namespace {

std::optional<Engine> engine_with_spelling(std::string_view key, bool factory_only) {
  for (const EngineTraits& t : kEngines) {
    for (const EngineAlias& alias : t.aliases) {
      if (alias.spelling == key && (alias.known_to_factory || !factory_only)) return t.engine;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Engine> engine_from_name(std::string_view name) {
  return engine_with_spelling(to_lower_ascii(trim(name)), false);
}

std::optional<Engine> engine_from_id(std::string_view id) {
  for (const EngineTraits& t : kEngines) {
    if (t.id == id) return t.engine;
  }
  return std::nullopt;
}

Engine factory_engine(std::string_view name) {
  return engine_with_spelling(to_lower_ascii(name), true).value_or(kDefaultEngine);
}

std::optional<std::string> normalize_provider_name(std::string_view name) {
  if (auto engine = engine_from_name(name)) return std::string(engine_id(*engine));
  return std::nullopt;
}

std::string provider_display_name(std::string_view engine, Lang lang) {
  return std::string(engine_display_name(engine_from_name(engine).value_or(kDefaultEngine), lang));
}

}  // namespace vrr
