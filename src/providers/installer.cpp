#include "providers/installer.hpp"

#include "i18n/unicode_text.hpp"
#include "lib_src/fmt.hpp"
#include "providers/discovery.hpp"
#include "providers/engine.hpp"
#include "providers/installer_texts.hpp"
#include "util/strings.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vrr::providers {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kSummaryLines = 20;

// Created on first use; one installation at a time in the whole process.
AsyncMutex& installer_lock() {
  // Allocated and deliberately never deleted, so no destructor runs at process exit while a
  // coroutine might still refer to the lock. Initialisation of a function-local static is
  // thread-safe.
  static AsyncMutex* lock = new AsyncMutex();
  return *lock;
}

// Fills in what is known before the script runs. `success` and `installed` stay false, so an early
// return with just a message added is already a correct failure report.
CliInstallResult from_recipe(const CliInstallSpec& spec, Lang lang) {
  CliInstallResult r;
  r.provider = spec.provider;
  r.binary = spec.binary;
  r.command = guide_command_for_this_os(spec);
  r.login_hint = spec.login_hint(lang);
  return r;
}

Task<Result<BoundedCommandOutput>> run_recipe(const CliInstallSpec& spec,
                                              std::chrono::steady_clock::duration limit) {
  co_return co_await run_command_bounded(install_command_spec(spec), std::nullopt, limit);
}

}  // namespace

nlohmann::ordered_json CliInstallResult::to_json() const {
  nlohmann::ordered_json j;
  j["success"] = success;
  j["installed"] = installed;
  j["provider"] = provider;
  j["binary"] = binary;
  // Both branches must have one type: the path is wrapped explicitly and nullptr converts to a
  // JSON null, so the member is present even when nothing was found.
  j["binary_path"] = binary_path ? nlohmann::ordered_json(*binary_path) : nullptr;
  j["command"] = command;
  j["login_hint"] = login_hint;
  j["message"] = message;
  j["output"] = output;
  return j;
}

std::optional<std::string> install_command_for_current_os(std::string_view engine) {
  auto spec = get_install_spec(engine);
  if (!spec) return std::nullopt;
  return guide_command_for_this_os(*spec);
}

nlohmann::ordered_json install_guides_json(Lang lang) {
  auto guides = nlohmann::ordered_json::object();
  for (const auto& spec : all_install_specs()) {
    nlohmann::ordered_json g;
    g["binary"] = spec.binary;
    g["display_name"] = spec.label;
    g["command"] = guide_command_for_this_os(spec);
    g["login_hint"] = spec.login_hint(lang);
    g["docs_url"] = spec.docs_url;
    // `spec.provider` becomes the key, and ordered_json keeps insertion order, so the guides
    // appear in the order of the recipe table.
    guides[spec.provider] = std::move(g);
  }
  return guides;
}

Task<bool> has_any_ai_cli() {
  // Spawned on one strand: the group's cancellation must not race the look-ups' completions.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  Task<std::optional<std::string>> agy =
      resolve_binary(std::string(engine_tool(Engine::Antigravity)));
  Task<std::optional<std::string>> claude =
      resolve_binary(std::string(engine_tool(Engine::ClaudeCode)));
  Task<std::optional<std::string>> codex = resolve_binary(std::string(engine_tool(Engine::Codex)));
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(strand, std::move(agy), asio::deferred),
      asio::co_spawn(strand, std::move(claude), asio::deferred),
      asio::co_spawn(strand, std::move(codex), asio::deferred));
  auto [order, e0, r0, e1, r1, e2, r2] =
      co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  co_return (!e0 && r0) || (!e1 && r1) || (!e2 && r2);
}

// Uses the install form of the command, not the guide form shown to users. The whole command is a
// single argument, so its pipes and quotes are interpreted by the shell that is started here.
CommandSpec install_command_spec(const CliInstallSpec& spec) {
  CommandSpec cmd;
#ifdef _WIN32
  cmd.program = "powershell";
  cmd.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
              "Bypass",     "-Command",        spec.windows_install_command};
#else
  cmd.program = "sh";
  cmd.args = {"-c", spec.unix_install_command};
#endif
  return cmd;
}

Task<CliInstallResult> install_ai_cli(std::string engine, Lang lang) {
  co_return co_await install_ai_cli(std::move(engine), lang, InstallerHooks{});
}

Task<CliInstallResult> install_ai_cli(std::string engine, Lang lang, InstallerHooks hooks) {
  std::optional<CliInstallSpec> spec = hooks.find_recipe(engine);
  if (!spec) {
    CliInstallResult r;
    r.provider = engine;
    r.message = texts::install_unsupported(lang);
    co_return r;
  }

  AsyncMutex::Guard guard = co_await installer_lock().lock();
  CliInstallResult r = from_recipe(*spec, lang);

  Task<Result<BoundedCommandOutput>> run =
      hooks.run ? hooks.run(*spec, hooks.time_limit) : run_recipe(*spec, hooks.time_limit);
  Result<BoundedCommandOutput> ran = co_await std::move(run);
  // Whatever the script got done, the next look-up must see it.
  clear_binary_cache();
  if (!ran) {
    r.message = texts::installer_not_run(lang, spec->label, ran.error().full_text());
    co_return r;
  }

  r.output = summarize_output(utf8_lossy(ran->stdout_bytes), utf8_lossy(ran->stderr_bytes));
  r.binary_path = co_await resolve_binary(spec->binary);
  r.installed = r.binary_path.has_value();
  if (ran->status.success()) {
    r.success = true;
    r.message = r.installed ? texts::installed(lang, spec->label)
                            : texts::installed_not_on_path(lang, spec->label, spec->binary);
  } else {
    r.message = texts::install_failed(lang, spec->label, install_exit_text(ran->status));
  }
  co_return r;
}

std::string summarize_output(std::string_view out, std::string_view err) {
  const std::string_view o = trim_unicode(out);
  const std::string_view e = trim_unicode(err);
  std::string combined;
  if (!o.empty() && !e.empty()) {
    combined = std::string(o) + "\n" + std::string(e);
  } else {
    // Covers one or both streams being empty; with both empty the summary is an empty string.
    combined = std::string(o.empty() ? e : o);
  }

  std::vector<std::string> lines = split(combined, '\n');
  if (lines.size() <= kSummaryLines) return combined;
  // With 25 lines `first` is 5, so indexes 5 to 24 are kept. The early return above guarantees
  // that the subtraction cannot wrap around.
  const std::size_t first = lines.size() - kSummaryLines;
  std::string kept;
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // Windows line ends leave a '\r' after splitting at '\n'. It is dropped only on this
    // shortening path; text of 20 lines or fewer is returned with its inner line ends unchanged.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (i > first) kept += '\n';
    kept += line;
  }
  return kept;
}

std::string install_exit_text(const ExitStatus& status) {
  auto code = status.code();
  if (!code) return status.to_string();
  // Seen as unsigned so that the highest bit can be tested and printed: -1073741819 becomes
  // 0xc0000005, while 3 stays decimal.
  const auto bits = static_cast<std::uint32_t>(*code);
  if (bits & 0x8000'0000u) return fmt::format("exit code: {:#x}", bits);
  return fmt::format("exit code: {}", *code);
}

}  // namespace vrr::providers
