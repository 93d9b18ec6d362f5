// The Antigravity tool's live model list and its own configured model.

#include "providers/antigravity.hpp"
#include "providers/cli_engine_common.hpp"
#include "providers/discovery.hpp"
#include "util/env.hpp"
#include "util/strings.hpp"

namespace vrr::providers {

namespace {

bool is_progress_line(std::string_view line) {
  return line.starts_with("Fetching") || line.starts_with("Usage:") || line.starts_with("Error:");
}

}  // namespace

std::vector<ModelInfo> parse_models_output(std::string_view text) {
  std::vector<ModelInfo> models;
  for (std::string_view line : output_lines(text)) {
    if (line.empty() || is_progress_line(line)) continue;
    // A tab wins over spaces wherever it stands. In "m-1  Model One" there is no tab, so the split
    // is at 3 and the label starts at 3 + 2 = 5; trimming removes further padding.
    std::size_t split = line.find('\t');
    std::size_t gap = 1;
    if (split == std::string_view::npos) {
      split = line.find("  ");
      gap = 2;
    }
    ModelInfo entry;
    if (split == std::string_view::npos) {
      entry.id = std::string(line);
    } else {
      entry.id = trim_copy(line.substr(0, split));
      if (auto label = trim(line.substr(split + gap)); !label.empty())
        entry.label = std::string(label);
    }
    // Without a separator the whole line is the id, so this also drops sentences with single
    // spaces, such as "Loading models".
    if (entry.id.empty() || entry.id.find(' ') != std::string::npos) continue;
    models.push_back(std::move(entry));
  }
  return models;
}

Task<Result<std::vector<ModelInfo>>> AntigravityProvider::list_models(
    std::chrono::steady_clock::duration timeout) {
  std::string tool(engine_tool(kEngine));
  auto path = co_await resolve_binary(tool);
  if (!path) co_return Error("agy was not found", ErrorKind::NotFound);

  CommandSpec command;
  if (is_batch_wrapper(*path)) {
    command.program = "cmd";
    command.args = {"/C", *path, "models"};
  } else {
    command.program = *path;
    command.args = {"models"};
  }
  auto run = co_await run_command_bounded(std::move(command), std::nullopt, timeout);
  if (!run) co_return std::move(run).error().context("could not run `agy models`");
  if (!run->status.success()) {
    co_return Error("`agy models` ended with " + run->status.to_string());
  }
  auto models = parse_models_output(utf8_lossy(run->stdout_bytes));
  if (models.empty()) co_return Error("`agy models` listed no models");
  co_return models;
}

std::optional<std::string> AntigravityProvider::read_cli_configured_model() {
  // Without a home folder the settings path becomes relative to the current directory.
  const std::filesystem::path home = tool_settings_home().value_or(".");
  return read_json_settings_model(home / ".gemini" / "antigravity-cli" / "settings.json");
}

}  // namespace vrr::providers
