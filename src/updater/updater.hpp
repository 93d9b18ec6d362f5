#pragma once
// Finding a newer release of the runner and replacing the running executable with it.
// Restarting into the new version is the caller's business.

#include "http/client.hpp"
#include "i18n/lang.hpp"
#include "updater/release.hpp"
#include "updater/swap.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace vrr::updater {

inline constexpr std::uint64_t kMaxUpdateBytes = 104'857'600;  // 100 MiB
inline constexpr std::string_view kDefaultReleaseUrl =
    "https://www.vontari.com/ro-rirado/version.json";

// Whether code may be fetched from this address: https, or plain http to this computer only.
// Nothing is sent when this fails.
Status check_update_address(std::string_view url);
// Whether a redirect may be followed: never from https to http, and never to an address that
// check_update_address refuses.
Status check_update_redirect(std::string_view from, std::string_view to);

// Who named the executable to install.
enum class UpdateSource {
  ReleaseRecord,  // an address from a release record: whoever answers it chooses it
  Terminal,       // `update --url` typed by the user
};

enum class DownloadKind { Web, LocalFile };

// How the executable at `address` is fetched: a web address (still subject to
// check_update_address), or, only when the user typed it, a file on this computer. A release
// record that names anything but a web address is refused.
Result<DownloadKind> download_kind(std::string_view address, UpdateSource source);

struct UpdaterOptions {
  std::function<std::optional<std::filesystem::path>()> executable_path;
  // Extra trusted certificate for the downloads (tests).
  std::optional<std::filesystem::path> extra_ca_file;
  std::uint64_t max_bytes = kMaxUpdateBytes;
  std::function<Lang()> lang;
  std::ostream* out = nullptr;
  SwapSteps swap = SwapSteps::real();
  long pid = 0;

  // This executable, standard output, the language of a freshly loaded configuration.
  static UpdaterOptions system();
};

class Updater {
 public:
  Updater();
  explicit Updater(UpdaterOptions options);

  // A newer release, or nothing when the first candidate that answers with a valid record
  // has none or no candidate answers. Fails only when no HTTP client can be built.
  Task<Result<std::optional<ReleaseInfo>>> check_for_update(std::string service_url);

  // Downloads the executable from `address` (or copies a local file, when `source` allows it;
  // see download_kind) and swaps it in; checks the download against `sha256` when given.
  // Prints progress.
  Task<Status> update_in_place(std::string address,
                               std::optional<std::string> sha256 = std::nullopt,
                               UpdateSource source = UpdateSource::ReleaseRecord);

  // The candidate addresses of the release record, in order.
  static std::vector<std::string> release_candidates(std::string_view service_url);

 private:
  Lang lang() const;
  std::ostream& out() const;
  std::optional<std::filesystem::path> executable() const;

  UpdaterOptions options_;
};

}  // namespace vrr::updater
