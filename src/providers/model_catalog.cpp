// Model lists and the active model of a room. The decisions are plain functions over what was
// looked up; the coroutines at the bottom only gather those facts, and only the ones the rules
// reach, since a listing may take seconds.
#include "providers/model_catalog.hpp"

#include "lib_src/fmt.hpp"
#include "providers/claude.hpp"
#include "providers/codex.hpp"
#include "providers/local_api.hpp"
#include "providers/model_catalog_texts.hpp"
#include "providers/session_store.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

namespace vrr::providers {

namespace {

ModelInfo entry(std::string id, std::string label) {
  return ModelInfo{std::move(id), std::move(label)};
}

// Serves for a catalog match as well as for the front of a list: either way the id and label are
// the catalog's own spelling.
ActiveModelInfo first_entry(std::string source, const ModelInfo& m) {
  return ActiveModelInfo{std::move(source), m.id, m.label};
}

// Leaving the id unset means that no model is named here. The label is then all display_markdown
// can show, and without one it prints its "Default (automatic)" text.
ActiveModelInfo automatic(std::string source, std::optional<std::string> label) {
  return ActiveModelInfo{std::move(source), std::nullopt, std::move(label)};
}

// Rule 5 for the three command-line tools: their own setting, then the last reported model,
// then the tool's own choice.
ActiveModelInfo cli_engine_default(const ActiveModelInputs& in, Lang lang,
                                   std::string setting_source, ActiveModelInfo otherwise) {
  if (auto setting = non_blank(in.facts.tool_setting))
    return enrich_model_with_catalog(*setting, in.catalog, std::move(setting_source));
  if (auto seen = non_blank(in.facts.observed))
    return enrich_model_with_catalog(*seen, in.catalog, texts::source_last_session(lang));
  return otherwise;
}

ActiveModelInfo local_api_default(const ActiveModelInputs& in, Lang lang) {
  const std::string auto_first = texts::source_local_first_model(lang);
  if (in.catalog_given && !in.catalog.empty()) return first_entry(auto_first, in.catalog.front());
  if (!in.catalog_given && in.facts.local_server_models && !in.facts.local_server_models->empty())
    return ActiveModelInfo{auto_first, in.facts.local_server_models->front(), std::nullopt};
  // The last reported model as it is: a local server's ids have no labels to look up.
  if (auto seen = non_blank(in.facts.observed))
    return ActiveModelInfo{texts::source_last_session(lang), *seen, std::nullopt};
  return ActiveModelInfo{texts::source_local_default(lang), std::string(kFallbackLocalModel),
                         std::nullopt};
}

}  // namespace

// ---- active model text ----

bool ActiveModelInfo::matches_id(std::string_view id) const {
  // An unset field never matches. Checking the label too lets a displayed name select the entry:
  // "claude opus 4.1" matches id "claude-opus-4-1" through its label "Claude Opus 4.1".
  return (model_id && iequals_ascii(*model_id, id)) || (label && iequals_ascii(*label, id));
}

std::string ActiveModelInfo::display_markdown(Lang lang) const {
  if (!label) {
    if (!model_id) return fmt::format("`{}`", texts::default_model(lang));
    return fmt::format("`{}`", *model_id);
  }
  if (!model_id || iequals_ascii(*model_id, *label)) return fmt::format("`{}`", *label);
  return fmt::format("**{}** (`{}`)", *label, *model_id);
}

ActiveModelInfo enrich_model_with_catalog(std::string_view model,
                                          const std::vector<ModelInfo>& catalog,
                                          std::string source) {
  // A blank model would come back as a present but empty id, not as an unset one. The callers here
  // therefore filter with non_blank first.
  const std::string wanted = trim_copy(model);
  if (!wanted.empty() && !catalog.empty()) {
    // An id match anywhere beats a label match earlier in the list.
    for (const auto& m : catalog)
      if (iequals_ascii(m.id, wanted)) return first_entry(std::move(source), m);
    // Runs only after no id matched, so "Claude Haiku 4.5" still resolves to "claude-haiku-4-5".
    // Labels are compared in the language the catalog was built in.
    for (const auto& m : catalog)
      if (m.label && iequals_ascii(*m.label, wanted)) return first_entry(std::move(source), m);
  }
  // An unknown model is kept, trimmed and without a label, so names newer than the fixed lists
  // remain usable.
  return ActiveModelInfo{std::move(source), wanted, std::nullopt};
}

// ---- lists ----

Engine catalog_engine(std::string_view provider) {
  return engine_from_name(provider).value_or(kDefaultEngine);
}

std::vector<ModelInfo> fixed_codex_models(Lang lang) {
  return {
      entry("gpt-5.3-codex", "GPT-5.3 Codex"),
      entry("gpt-5.2-codex", "GPT-5.2 Codex"),
      entry("gpt-5", "GPT-5"),
      entry("o3", "OpenAI o3"),
      entry("o4-mini", texts::o4_mini_label(lang)),
  };
}

std::vector<ModelInfo> fixed_claude_models(Lang lang) {
  return {
      entry("sonnet", texts::claude_sonnet_label(lang)),
      entry("opus", texts::claude_opus_label(lang)),
      entry("haiku", texts::claude_haiku_label(lang)),
      entry("claude-sonnet-4-5", "Claude Sonnet 4.5"),
      entry("claude-opus-4-1", "Claude Opus 4.1"),
      entry("claude-haiku-4-5", "Claude Haiku 4.5"),
  };
}

ModelListResult fixed_model_list(Engine engine, Lang lang) {
  ModelListResult r{std::string(engine_id(engine)), {}, std::nullopt, false};
  switch (engine) {
    case Engine::Codex:
      r.models = fixed_codex_models(lang);
      r.note = texts::codex_list_note(lang);
      break;
    case Engine::ClaudeCode:
      r.models = fixed_claude_models(lang);
      r.note = texts::claude_list_note(lang);
      break;
    case Engine::Shell:
      r.note = texts::shell_list_note(lang);
      break;
    case Engine::Antigravity:
    case Engine::LocalApi:
      break;
  }
  return r;
}

ModelListResult antigravity_model_list(std::optional<std::vector<ModelInfo>> listed, Lang lang) {
  const std::string id(engine_id(Engine::Antigravity));
  if (listed && !listed->empty()) return {id, std::move(*listed), std::nullopt, true};
  return {id, {}, texts::agy_list_failed(lang), false};
}

ModelListResult local_api_model_list(const std::vector<std::string>& ids,
                                     std::string_view configured_url, Lang lang) {
  const std::string id(engine_id(Engine::LocalApi));
  if (ids.empty()) return {id, {}, texts::local_list_failed(lang, configured_url), false};
  ModelListResult r{id, {}, std::nullopt, true};
  for (const auto& id : ids) r.models.push_back(ModelInfo{id, std::nullopt});
  r.note = texts::local_list_source(lang, configured_url);
  return r;
}

// ---- active model ----

bool names_a_model(const std::optional<std::string>& room_model,
                   const std::optional<std::string>& config_model) {
  // Has to agree with the room and configuration rules in decide_active_model, because
  // resolve_active_model_with_list skips the engine facts when this is true. A blank string counts
  // as no model in both places.
  return non_blank(room_model) || non_blank(config_model);
}

ActiveModelInfo decide_active_model(const ActiveModelInputs& in, Lang lang) {
  if (in.engine == Engine::Shell)
    return automatic(texts::source_shell(lang), texts::no_model_label(lang));
  if (auto room = non_blank(in.room_model))
    return enrich_model_with_catalog(*room, in.catalog, texts::source_room(lang));
  if (auto configured = non_blank(in.config_model))
    return enrich_model_with_catalog(*configured, in.catalog, texts::source_global(lang));

  const std::string automatic_source = texts::source_automatic(lang);
  switch (in.engine) {
    case Engine::Codex:
      return cli_engine_default(in, lang, texts::source_codex_setting(lang),
                                automatic(automatic_source, texts::codex_default_label(lang)));
    case Engine::ClaudeCode:
      return cli_engine_default(in, lang, texts::source_claude_setting(lang),
                                automatic(automatic_source, texts::claude_default_label(lang)));
    case Engine::Antigravity: {
      ActiveModelInfo otherwise =
          in.catalog.empty() ? automatic(texts::source_agy_unavailable(lang), std::nullopt)
                             : first_entry(texts::source_agy_default(lang), in.catalog.front());
      return cli_engine_default(in, lang, texts::source_agy_setting(lang), std::move(otherwise));
    }
    case Engine::LocalApi:
      return local_api_default(in, lang);
    case Engine::Shell:
      break;
  }
  return automatic(automatic_source, std::nullopt);
}

// ---- the looking up ----

namespace {

// Passes no model because the engine built here is only asked for its list. A fresh one is made
// for each lookup from the current configuration.
LocalApiProvider configured_local_api(const AppConfig& config) {
  return LocalApiProvider(config.local_api_url, config.local_api_key, std::nullopt);
}

}  // namespace

Task<ModelListResult> list_models_for_provider(Engine engine, AppConfig config, Lang lang) {
  if (engine == Engine::Antigravity) {
    auto listed = co_await AntigravityProvider::list_models();
    co_return antigravity_model_list(
        listed.ok() ? std::optional(std::move(listed).value()) : std::nullopt, lang);
  }
  if (engine == Engine::LocalApi) {
    auto server = configured_local_api(config);
    auto ids = co_await server.list_models();
    co_return local_api_model_list(ids, config.local_api_url, lang);
  }
  co_return fixed_model_list(engine, lang);
}

Task<ActiveModelInfo> resolve_active_model_with_list(
    Engine engine, std::string room_id, std::optional<std::string> room_model, AppConfig config,
    Lang lang, std::optional<std::vector<ModelInfo>> catalog) {
  ActiveModelInputs in;
  in.engine = engine;
  in.room_model = std::move(room_model);
  in.config_model = config.model;
  if (engine == Engine::Shell) co_return decide_active_model(in, lang);

  in.catalog_given = catalog.has_value();
  if (catalog) {
    in.catalog = std::move(*catalog);
  } else if (!engine_tool(engine).empty()) {
    // The command-line tools' lists give the models' readable names.
    in.catalog = (co_await list_models_for_provider(engine, config, lang)).models;
  }
  if (names_a_model(in.room_model, in.config_model)) co_return decide_active_model(in, lang);

  switch (engine) {
    case Engine::Codex:
      in.facts.tool_setting =
          co_await run_blocking([] { return CodexProvider::read_configured_model(); });
      break;
    case Engine::ClaudeCode:
      in.facts.tool_setting =
          co_await run_blocking([] { return ClaudeCodeProvider::read_configured_model(); });
      break;
    case Engine::Antigravity:
      in.facts.tool_setting =
          co_await run_blocking([] { return AntigravityProvider::read_cli_configured_model(); });
      break;
    case Engine::LocalApi:
      if (!in.catalog_given) {
        auto server = configured_local_api(config);
        in.facts.local_server_models = co_await server.list_models();
      }
      break;
    case Engine::Shell:
      break;
  }
  // A small file read; simpler to have it at hand than to repeat the rules that may skip it.
  std::string provider(engine_id(engine));
  in.facts.observed = co_await load_observed_model(provider, room_id);
  co_return decide_active_model(in, lang);
}

Task<ActiveModelInfo> resolve_active_model(Engine engine, std::string room_id,
                                           std::optional<std::string> room_model, AppConfig config,
                                           Lang lang) {
  std::optional<std::vector<ModelInfo>> no_catalog;
  co_return co_await resolve_active_model_with_list(engine, std::move(room_id),
                                                    std::move(room_model), std::move(config), lang,
                                                    std::move(no_catalog));
}

Task<ModelListResult> list_models_for_provider(std::string provider, AppConfig config, Lang lang) {
  return list_models_for_provider(catalog_engine(provider), std::move(config), lang);
}

Task<ActiveModelInfo> resolve_active_model_with_list(
    std::string provider, std::string room_id, std::optional<std::string> room_model,
    AppConfig config, Lang lang, std::optional<std::vector<ModelInfo>> catalog) {
  return resolve_active_model_with_list(catalog_engine(provider), std::move(room_id),
                                        std::move(room_model), std::move(config), lang,
                                        std::move(catalog));
}

Task<ActiveModelInfo> resolve_active_model(std::string provider, std::string room_id,
                                           std::optional<std::string> room_model, AppConfig config,
                                           Lang lang) {
  return resolve_active_model(catalog_engine(provider), std::move(room_id), std::move(room_model),
                              std::move(config), lang);
}

}  // namespace vrr::providers
