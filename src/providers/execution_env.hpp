#pragma once
// What every process-starting engine does to its child before running it: the service
// variables, the fresh PATH and the working folder.

#include "providers/command_runner.hpp"
#include "providers/provider.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrr::providers {

// Prepares an AI tool child (not the shell engine's), in this order: VONTARI_API_KEY,
// VONTARI_SECRET_KEY and VONTARI_API_SECRET, VONTARI_TOKEN (each when present),
// VONTARI_API_BASE_URL, VONTARI_CREDENTIALS_FILE (USERPROFILE, else HOME, else "." followed by
// "/.vontari/credentials.json"), PATH = fresh_search_path() when there is one, and the working
// folder = resolve_execution_workdir(ctx) when there is one. Everything else is inherited.
void inject_vontari_env(CommandSpec& command, const ExecutionContext& ctx);

// The context's workspace_dir, normalised like the configuration's, when it names an existing
// folder whose entries can be listed. The Antigravity tool is also given this folder.
std::optional<std::string> resolve_explicit_workspace_dir(const ExecutionContext& ctx);

// Where a child runs; nothing means it inherits the runner's current folder:
//   1. the explicit workspace folder above;
//   2. nothing, while the runner's own folder is listable and not a system folder;
//   3. otherwise the user's home folder when it exists.
// A runner started by the system (Windows system folder, or "/" on POSIX) thus never runs AI
// tools in the system folder.
std::optional<std::string> resolve_execution_workdir(const ExecutionContext& ctx);

// The decision of resolve_execution_workdir over already-probed facts, for tests.
// `current_dir` is the runner's folder when it could be determined and listed.
std::optional<std::string> choose_execution_workdir(
    const std::optional<std::string>& explicit_dir, const std::optional<std::string>& current_dir,
    const std::optional<std::string>& existing_home);

// True for the folders a system-started runner finds itself in: text (lower-cased) containing
// "\windows\system32" or "\windows\syswow64"; on POSIX also the root folder "/".
bool is_system_folder(std::string_view dir);

}  // namespace vrr::providers
