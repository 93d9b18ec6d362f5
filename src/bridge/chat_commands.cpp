// The chat commands: gather the room's values, change its overrides, and answer in the room.
// Commands run in the event's own task without waiting for the room's turn, so /stop reaches a
// run that is waiting for its turn or executing.
//
// Each handler returns its answer (none: stay silent) and one place posts it. Arguments of
// awaited calls are named values throughout: GCC 12 destroys temporaries built inside a
// co_await expression twice.
#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/chat_command.hpp"
#include "bridge/command_texts.hpp"
#include "bridge/message_journal.hpp"
#include "bridge/round_trip_texts.hpp"
#include "bridge/summary_texts.hpp"
#include "journal/journal_writer.hpp"

#include "providers/engine_availability.hpp"
#include "providers/factory.hpp"
#include "providers/model_catalog.hpp"
#include "providers/resume_command.hpp"
#include "providers/session_store.hpp"
#include "service/workspace_check.hpp"
#include "util/log.hpp"
#include "util/redact.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

#include <array>

namespace vrr::bridge {
namespace {

using Outcome = CommandOutcome;
using Answer = std::optional<std::string>;

auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}

// A failed save is reported instead of claiming the change.
std::string save_failed(const EventContext& ev, const Error& error) {
  logger()->warn("Could not save the room setting of {}: {}", ev.room_id, error.full_text());
  return texts::save_failed(ev.lang, error.full_text());
}

std::optional<std::string> room_value(const EventContext& ev,
                                      std::optional<std::string> RoomOverride::*field) {
  if (!ev.room_override) return std::nullopt;
  return (*ev.room_override).*field;
}

// The engine the room's next plain message goes to.
Engine current_engine(const EventContext& ev) {
  return room_engine(false, ev.room_override, ev.config);
}

bool engine_from_room(const EventContext& ev) {
  return room_value(ev, &RoomOverride::provider).has_value();
}

Task<providers::ActiveModelInfo> active_model(const EventContext& ev, Engine engine,
                                              std::optional<std::string> room_model) {
  std::string room = ev.room_id;
  AppConfig config = ev.config;
  co_return co_await providers::resolve_active_model(engine, room, room_model, config, ev.lang);
}

Task<void> clear_sessions(const EventContext& ev) {
  std::string room = ev.room_id;
  co_await providers::clear_all_provider_sessions_for_room(room);
}

// ---- built-in commands ----

Answer stop_command(BridgeState& bridge, const EventContext& ev) {
  const RoomRuns::Stopped stopped = bridge.room_runs.stop(ev.room_id);
  if (stopped == RoomRuns::Stopped::waiting) return texts::stop_waiting(ev.lang);
  return texts::stop(ev.lang, stopped == RoomRuns::Stopped::running);
}

Task<Answer> clear_command(BridgeState& bridge, const EventContext& ev) {
  {
    auto history = co_await bridge.history->lock();
    history->remove(ev.room_id);
  }
  co_await clear_sessions(ev);
  co_return texts::cleared(ev.lang);
}

Task<Answer> summary_command(BridgeState& bridge, const EventContext& ev) {
  auto tasks = co_await bridge.client.get_open_tasks(ev.lang);
  if (!tasks) co_return texts::summary_failed(ev.lang, tasks.error().full_text());
  co_return texts::open_tasks_summary(ev.lang, *tasks);
}

Task<Answer> session_command(const EventContext& ev) {
  texts::SessionView view;
  view.engine = current_engine(ev);
  auto room_model = room_value(ev, &RoomOverride::model);
  auto active = co_await active_model(ev, view.engine, room_model);
  view.model = active.display_markdown(ev.lang);
  view.folder = non_blank(choose_workspace(ev.room_override, ev.config))
                    .value_or(AppConfig::user_home_dir().string());
  view.keeps_sessions = engine_keeps_sessions(view.engine);
  std::string room = ev.room_id;
  view.resume_command = co_await providers::load_resume_command(view.engine, room);
  co_return texts::session(ev.lang, view);
}

Task<Answer> builtin_command(BridgeState& bridge, const EventContext& ev, BuiltinCommand command) {
  switch (command) {
    case BuiltinCommand::stop:
      co_return stop_command(bridge, ev);
    case BuiltinCommand::clear:
      co_return co_await clear_command(bridge, ev);
    case BuiltinCommand::help:
      co_return texts::help(ev.lang, ev.identity.user_nickname);
    case BuiltinCommand::summary:
      co_return co_await summary_command(bridge, ev);
    case BuiltinCommand::session:
      co_return co_await session_command(ev);
  }
  co_return std::nullopt;
}

// ---- language ----

Answer language_show(const EventContext& ev) {
  texts::LanguageSource source = texts::LanguageSource::global;
  if (room_value(ev, &RoomOverride::language)) {
    source = texts::LanguageSource::room;
  } else if (!ev.config.language) {
    source = texts::LanguageSource::system;
  }
  return texts::language_show(ev.lang, source);
}

Task<Answer> language_reset(const EventContext& ev) {
  auto save = [room = ev.room_id] { return AppConfig::save_room_language(room, std::nullopt); };
  Status saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  co_return texts::language_reset(ev.config.resolved_language());
}

Task<Answer> language_set(const EventContext& ev, const std::string& word) {
  auto lang = parse_lang(word);
  if (!lang) co_return texts::language_unsupported(ev.lang, word);
  auto save = [room = ev.room_id, code = std::string(lang_code(*lang))] {
    return AppConfig::save_room_language(room, code);
  };
  Status saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  co_return texts::language_set(*lang);
}

// ---- engines ----

Task<Answer> list_engines(const EventContext& ev) {
  auto check = providers::check_engines_available(ev.config);
  auto available = co_await std::move(check);

  texts::EngineListView view;
  view.current_engine = current_engine(ev);
  view.engine_from_room = engine_from_room(ev);
  // The engines not checked are always available.
  for (std::size_t i = 0, checked = 0; i < kEngines.size(); ++i) {
    view.available[i] = kEngines[i].always_available || available[checked++];
  }
  view.local_api_url = ev.config.local_api_url;
  auto room_model = room_value(ev, &RoomOverride::model);
  auto active = co_await active_model(ev, view.current_engine, room_model);
  view.active_model = active.display_markdown(ev.lang);
  view.model_source = active.source;
  co_return texts::engine_list(ev.lang, view);
}

Task<Answer> engine_reset(const EventContext& ev) {
  auto save = [room = ev.room_id] { return AppConfig::save_room_provider(room, std::nullopt); };
  Result<bool> saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  const Engine engine = room_engine(false, std::nullopt, ev.config);
  co_return texts::engine_reset(ev.lang, engine, *saved);
}

Task<Answer> engine_set(const EventContext& ev, const std::string& word) {
  const std::optional<Engine> engine = engine_from_name(word);
  if (!engine) co_return texts::engine_unknown(ev.lang, word);
  // A shell room runs every plain message as a command: choosing it takes the same
  // permission as running one.
  if (engine_traits(*engine).runs_commands &&
      !shell_permitted(ev.config, ev.author_id, ev.text_author_id)) {
    logger()->warn("🔒 Blocked unauthorized shell command from {} in {}",
                   log::debug_opt(ev.author_id), ev.room_id);
    co_return shell_refusal_text(ev.lang);
  }
  auto save = [room = ev.room_id, name = std::string(engine_id(*engine))] {
    return AppConfig::save_room_provider(room, name);
  };
  Result<bool> saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  bool available = co_await providers::is_engine_available(*engine, ev.config);
  co_return texts::engine_set(ev.lang, *engine, available, ev.config.local_api_url, *saved);
}

// ---- models ----

Task<Answer> list_models(const EventContext& ev, const std::optional<std::string>& word) {
  Engine engine = current_engine(ev);
  if (word) {
    const std::optional<Engine> named = engine_from_name(*word);
    if (!named) co_return texts::models_unknown_engine(ev.lang, *word);
    engine = *named;
  }
  std::string room = ev.room_id;
  AppConfig config = ev.config;
  providers::ModelListResult list =
      co_await providers::list_models_for_provider(engine, config, ev.lang);
  // The list just fetched is the catalog: no second listing.
  std::optional<std::vector<providers::ModelInfo>> catalog = list.models;
  auto room_model = room_value(ev, &RoomOverride::model);
  providers::ActiveModelInfo active = co_await providers::resolve_active_model_with_list(
      engine, room, room_model, config, ev.lang, catalog);

  texts::ModelListView view;
  view.engine = engine;
  view.live = list.live;
  view.active_model = active.display_markdown(ev.lang);
  view.model_source = active.source;
  view.note = list.note;
  for (const auto& m : list.models) {
    view.models.push_back({m.id, non_blank(m.label), active.matches_id(m.id)});
  }
  co_return texts::model_list(ev.lang, view);
}

Task<Answer> model_show(const EventContext& ev) {
  const Engine engine = current_engine(ev);
  auto room_model = room_value(ev, &RoomOverride::model);
  auto active = co_await active_model(ev, engine, room_model);
  co_return texts::model_show(ev.lang, engine, engine_from_room(ev),
                              active.display_markdown(ev.lang), active.source);
}

Task<Answer> model_reset(const EventContext& ev) {
  auto save = [room = ev.room_id] { return AppConfig::save_room_model(room, std::nullopt); };
  Status saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  const Engine engine = current_engine(ev);
  std::optional<std::string> no_room_model;
  auto active = co_await active_model(ev, engine, no_room_model);
  co_return texts::model_reset(ev.lang, active.display_markdown(ev.lang), active.source);
}

Task<Answer> model_set(const EventContext& ev, const std::string& name) {
  auto save = [room = ev.room_id, name] { return AppConfig::save_room_model(room, name); };
  Status saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  co_return texts::model_set(ev.lang, name, current_engine(ev));
}

// ---- workspace ----

texts::FolderState folder_state(const service::WorkspaceCheckStatus& s) {
  if (s.readable) return texts::FolderState::accessible;
  if (s.permission_denied) return texts::FolderState::blocked;
  return texts::FolderState::missing;
}

Task<service::WorkspaceCheckStatus> check_folder(const std::string& path) {
  auto check = [path] { return service::check_workspace_path(path); };
  co_return co_await run_blocking(std::move(check));
}

Task<Answer> workspace_show(const EventContext& ev) {
  auto room_dir = non_blank(room_value(ev, &RoomOverride::workspace_dir));
  auto path = room_dir ? room_dir : non_blank(ev.config.workspace_dir);
  if (!path) co_return texts::workspace_show_default(ev.lang, AppConfig::user_home_dir().string());
  auto status = co_await check_folder(*path);
  co_return texts::workspace_show(ev.lang, status.path, room_dir.has_value(), folder_state(status));
}

Task<Answer> workspace_reset(const EventContext& ev) {
  auto save = [room = ev.room_id] { return AppConfig::save_room_workspace(room, std::nullopt); };
  Status saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  co_await clear_sessions(ev);
  std::string folder = ev.config.workspace_dir.value_or(AppConfig::user_home_dir().string());
  co_return texts::workspace_reset(ev.lang, folder);
}

Task<Answer> workspace_set(const EventContext& ev, const std::string& text) {
  auto normalized = AppConfig::normalize_workspace_path(text);
  if (!normalized) co_return std::nullopt;
  std::string path = *normalized;
  auto status = co_await check_folder(path);
  if (status.permission_denied) co_return texts::workspace_blocked(ev.lang, path);
  if (!(status.exists && status.is_dir)) co_return texts::workspace_not_found(ev.lang, path);
  auto save = [room = ev.room_id, path] { return AppConfig::save_room_workspace(room, path); };
  Status saved = co_await run_blocking(std::move(save));
  if (!saved) co_return save_failed(ev, saved.error());
  // A stored tool session would keep running in the old folder.
  co_await clear_sessions(ev);
  co_return texts::workspace_set(ev.lang, path);
}

Task<Answer> run_command(const EventContext& ev, const ChatCommand& command) {
  if (std::holds_alternative<cmd::LanguageShow>(command)) co_return language_show(ev);
  if (std::holds_alternative<cmd::LanguageReset>(command)) co_return co_await language_reset(ev);
  if (auto* c = std::get_if<cmd::LanguageSet>(&command))
    co_return co_await language_set(ev, c->word);
  if (std::holds_alternative<cmd::ListEngines>(command)) co_return co_await list_engines(ev);
  if (std::holds_alternative<cmd::EngineReset>(command)) co_return co_await engine_reset(ev);
  if (auto* c = std::get_if<cmd::EngineSet>(&command)) co_return co_await engine_set(ev, c->word);
  if (auto* c = std::get_if<cmd::ListModels>(&command)) co_return co_await list_models(ev, c->word);
  if (std::holds_alternative<cmd::ModelShow>(command)) co_return co_await model_show(ev);
  if (std::holds_alternative<cmd::ModelReset>(command)) co_return co_await model_reset(ev);
  if (auto* c = std::get_if<cmd::ModelSet>(&command)) co_return co_await model_set(ev, c->name);
  if (std::holds_alternative<cmd::WorkspaceShow>(command)) co_return co_await workspace_show(ev);
  if (std::holds_alternative<cmd::WorkspaceReset>(command)) co_return co_await workspace_reset(ev);
  if (auto* c = std::get_if<cmd::WorkspaceSet>(&command)) {
    co_return co_await workspace_set(ev, c->path);
  }
  co_return std::nullopt;
}

}  // namespace

Task<CommandOutcome> BridgeState::handle_commands(EventContext& ev) {
  Answer answer;
  const bool permitted =
      sender_permitted(ev.config.allowed_user_ids, ev.author_id, ev.text_author_id);
  if (auto builtin = parse_builtin_command(ev.command_text)) {
    if (!permitted && changes_settings(*builtin)) {
      co_await refuse_stranger(ev, true);
      co_return Outcome::answered;
    }
    answer = co_await builtin_command(*this, ev, *builtin);
  } else {
    auto command = parse_model_motor_command(ev.message_text);
    if (!command) co_return Outcome::not_a_command;
    if (!permitted && changes_settings(*command)) {
      co_await refuse_stranger(ev, true);
      co_return Outcome::answered;
    }
    if (auto* one_shot = std::get_if<cmd::ModelOneShot>(&*command)) {
      logger()->info("🎯 One-shot model override in room {}: model='{}'", ev.room_id,
                     one_shot->model);
      ev.message_text = std::string(trim_unicode(one_shot->message));
      ev.command_text = lower_unicode(ev.message_text);
      ev.one_shot_model = one_shot->model;
      co_return Outcome::one_shot;
    }
    answer = co_await run_command(ev, *command);
  }
  if (answer) {
    std::string room = ev.room_id;
    std::optional<std::string> target = ev.comment_id;
    // Answers name the local API's address: its user name and password stay out of the room.
    std::string text = strip_url_credentials(*answer);
    if (journal) journal->record_command(journaled_message(ev, "", std::nullopt, true), text);
    // A failed reply is dropped: the client has logged it and there is nobody else to tell.
    Status sent = co_await send_quick_reply(room, text, ev.kind, target);
    (void)sent;
  }
  co_return Outcome::answered;
}

}  // namespace vrr::bridge
