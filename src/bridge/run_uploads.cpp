// The files an answer links to, uploaded with it when the run itself wrote them (see
// upload_links.hpp for which may leave this computer).

#include "bridge/round_trip.hpp"

#include "bridge/upload_links.hpp"
#include "providers/execution_env.hpp"
#include "util/runtime.hpp"

namespace vrr::bridge {

Task<void> RoundTrip::attach_run_files(Reply& reply) {
  if (!reply.success || (engine_ && !engine_writes_files(*engine_))) co_return;
  providers::ExecutionContext ran_in;
  ran_in.workspace_dir = plan_.workspace;
  auto find = [text = reply.text, run_started = run_started_, ran_in] {
    // The folder the engine's tool was started in, found the way the engine found it.
    std::error_code ec;
    std::filesystem::path dir = providers::resolve_execution_workdir(ran_in).value_or(
        std::filesystem::current_path(ec).string());
    UploadPolicy policy = UploadPolicy::for_run(run_started, dir);
    std::vector<RunUpload> files = collect_run_uploads(text, policy);
    return std::make_pair(std::move(policy), std::move(files));
  };
  auto [policy, files] = co_await run_blocking(std::move(find));
  for (RunUpload& file : files) {
    // Read within the limit of the policy that chose the file.
    auto read = [&file, max = policy.max_bytes]() -> std::optional<std::string> {
      auto bytes = file.read(max);
      if (!bytes) return std::nullopt;
      return std::move(*bytes);
    };
    std::optional<std::string> bytes = co_await run_blocking(std::move(read));
    if (!bytes) continue;
    std::filesystem::path path(file.path());
    std::string name = path.filename().string();
    auto uploaded = co_await bridge_.client.upload_file_content(std::move(path), std::move(*bytes),
                                                                ev_.room_id, ev_.kind);
    if (uploaded && *uploaded) {
      reply.file_ids.push_back(**uploaded);
      reply.file_names.push_back(std::move(name));
    }
  }
}

}  // namespace vrr::bridge
