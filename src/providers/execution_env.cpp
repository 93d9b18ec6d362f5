/*
 * Prepares the environment and working folder of an AI tool's child process before it starts.
 * inject_vontari_env writes the variables into the CommandSpec and then asks
 * resolve_execution_workdir for a folder. That function probes the file system and hands the facts
 * to choose_execution_workdir, which decides without touching the disk. A failed probe becomes an
 * empty optional instead of an error, so the worst outcome is that the child keeps the inherited
 * folder.
 */
#include "providers/execution_env.hpp"

#include "config/app_config.hpp"
#include "providers/discovery.hpp"
#include "util/env.hpp"
#include "util/strings.hpp"

#include <filesystem>

namespace vrr::providers {

namespace fs = std::filesystem;

namespace {

// Opening an iterator is the real test: is_directory can succeed on a folder whose entries this
// user may not read. Both calls take an error_code, so a failure gives false instead of an
// exception.
bool is_listable_dir(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  fs::directory_iterator it(dir, ec);
  return !ec;
}

}  // namespace

bool is_system_folder(std::string_view dir) {
  const std::string lower = to_lower_ascii(dir);
  // A substring match, so folders below count too: "C:\Windows\System32\drivers" is lower-cased
  // first and then matches.
  if (lower.find("\\windows\\system32") != std::string::npos ||
      lower.find("\\windows\\syswow64") != std::string::npos) {
    return true;
  }
#ifndef _WIN32
  if (dir == "/") return true;
#endif
  return false;
}

std::optional<std::string> resolve_explicit_workspace_dir(const ExecutionContext& ctx) {
  if (!ctx.workspace_dir) return std::nullopt;
  auto normalized = AppConfig::normalize_workspace_path(*ctx.workspace_dir);
  if (!normalized || !is_listable_dir(*normalized)) return std::nullopt;
  return normalized;
}

std::optional<std::string> choose_execution_workdir(
    const std::optional<std::string>& explicit_dir, const std::optional<std::string>& current_dir,
    const std::optional<std::string>& existing_home) {
  if (explicit_dir) return explicit_dir;
  // An unknown current folder is treated like a system folder: both fall through to the home
  // folder, which may itself be empty.
  if (current_dir && !is_system_folder(*current_dir)) return std::nullopt;
  return existing_home;
}

std::optional<std::string> resolve_execution_workdir(const ExecutionContext& ctx) {
  std::optional<std::string> current;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec && is_listable_dir(cwd)) current = cwd.string();
  std::optional<std::string> home;
  const fs::path home_dir = AppConfig::user_home_dir();
  if (fs::is_directory(home_dir, ec)) home = home_dir.string();
  return choose_execution_workdir(resolve_explicit_workspace_dir(ctx), current, home);
}

void inject_vontari_env(CommandSpec& command, const ExecutionContext& ctx) {
  if (ctx.api_key) command.set_env("VONTARI_API_KEY", *ctx.api_key);
  if (ctx.api_secret) {
    command.set_env("VONTARI_SECRET_KEY", *ctx.api_secret);
    command.set_env("VONTARI_API_SECRET", *ctx.api_secret);
  }
  if (ctx.token) command.set_env("VONTARI_TOKEN", *ctx.token);
  command.set_env("VONTARI_API_BASE_URL", ctx.api_base_url);
  std::string home = get_env("USERPROFILE").value_or(get_env("HOME").value_or("."));
  command.set_env("VONTARI_CREDENTIALS_FILE", home + "/.vontari/credentials.json");
  if (auto path = fresh_search_path()) command.set_env("PATH", *path);
  if (auto dir = resolve_execution_workdir(ctx)) command.working_dir = *dir;
}

}  // namespace vrr::providers
