#include "updater/updater.hpp"

#include "config/app_config.hpp"
#include "http/proxy.hpp"
#include "http/url.hpp"
#include "platform/platform.hpp"
#include "updater/updater_texts.hpp"
#include "util/env.hpp"
#include "util/strings.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <iostream>
#include <memory>

namespace vrr::updater {

namespace fs = std::filesystem;

// An address that does not parse is refused with the parser's own error.
Status check_update_address(std::string_view url) {
  auto parsed = http::parse_url(url);
  if (!parsed) return std::move(parsed).error();
  if (parsed->https() || http::is_loopback_host(parsed->host)) return {};
  return Error("Refusing to fetch an update over plain http from another computer: " +
                   std::string(url) + " (use https)",
               ErrorKind::InvalidData);
}

Status check_update_redirect(std::string_view from, std::string_view to) {
  auto a = http::parse_url(from);
  auto b = http::parse_url(to);
  // This test is stricter than check_update_address: a step from https to http on this same
  // computer is refused here, though plain http to a loopback host is allowed as a starting
  // address. If `from` does not parse, only the rules for `to` decide.
  if (a && b && a->https() && !b->https()) {
    return Error("Refusing a redirect from https to http: " + std::string(to),
                 ErrorKind::InvalidData);
  }
  return check_update_address(to);
}

namespace {

http::ClientOptions client_options(std::chrono::milliseconds timeout,
                                   const std::optional<fs::path>& extra_ca) {
  http::ClientOptions o;
  o.timeout = timeout;
  o.extra_ca_file = extra_ca;
  // Without this hook only the first address would be checked, and a permitted server could send
  // the client on to a refused one.
  o.redirect_check = [](const std::string& from, const std::string& to) {
    return check_update_redirect(from, to);
  };
  return o;
}

// Lower-case hex SHA-256 of the file's content.
Result<std::string> sha256_of_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return Error("could not open " + path.string(), ErrorKind::Io);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Error("SHA-256 is not available", ErrorKind::Other);
  }
  std::string buf(64 * 1024, '\0');
  while (f) {
    f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (f.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(f.gcount()));
  }
  if (f.bad()) return Error("could not read " + path.string(), ErrorKind::Io);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return hex_lower(digest, size);
}

void discard_download(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

Result<DownloadKind> download_kind(std::string_view address, UpdateSource source) {
  if (address.find("://") != std::string_view::npos) return DownloadKind::Web;
  if (source == UpdateSource::Terminal) return DownloadKind::LocalFile;
  return Error(
      "A release record may only give a web address for the download: " + std::string(address),
      ErrorKind::InvalidData);
}

UpdaterOptions UpdaterOptions::system() {
  UpdaterOptions o;
  // Path and language are functions, asked when needed; the configuration is thus loaded at the
  // time of an update, not when the options are built.
  o.executable_path = [] { return platform::executable_path(); };
  o.lang = [] { return AppConfig::load().resolved_language(); };
  o.out = &std::cout;
  o.pid = platform::process_id();
  return o;
}

Updater::Updater() : Updater(UpdaterOptions::system()) {}
Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {
  // Fills in what the caller left unset, so out() can dereference the pointer without a test. A
  // pid of 0 means unset.
  if (options_.out == nullptr) options_.out = &std::cout;
  if (options_.pid == 0) options_.pid = platform::process_id();
}

Lang Updater::lang() const {
  return options_.lang ? options_.lang() : Lang::En;
}

std::ostream& Updater::out() const {
  return *options_.out;
}

std::optional<fs::path> Updater::executable() const {
  return options_.executable_path ? options_.executable_path() : std::nullopt;
}

std::vector<std::string> Updater::release_candidates(std::string_view service_url) {
  // The environment variable replaces only the first candidate; the service's own address stays as
  // the second.
  std::string first =
      get_env_trimmed("VONTARI_UPDATE_URL").value_or(std::string(kDefaultReleaseUrl));
  std::string base(service_url);
  while (base.ends_with('/')) base.pop_back();
  return {first, base + "/api/cli/version?os=" + std::string(platform_name()) +
                     "&arch=" + std::string(architecture())};
}

Task<Result<std::optional<ReleaseInfo>>> Updater::check_for_update(std::string service_url) {
  auto client =
      http::Client::create(client_options(std::chrono::seconds(8), options_.extra_ca_file));
  if (!client) co_return std::move(client).error();
  for (const std::string& url : release_candidates(service_url)) {
    // A record fetched in the clear could point the download anywhere.
    if (!check_update_address(url)) continue;
    auto fetch = client->send(http::Request::get(url));
    auto reply = co_await std::move(fetch);
    if (!reply || !reply->is_success()) continue;
    auto release = ReleaseInfo::parse(reply->body);
    if (!release) continue;
    if (is_newer(release->version, kProgramVersion)) co_return std::optional<ReleaseInfo>(*release);
    co_return std::optional<ReleaseInfo>();
  }
  co_return std::optional<ReleaseInfo>();
}

Task<Status> Updater::update_in_place(std::string address, std::optional<std::string> sha256,
                                      UpdateSource source) {
  const Lang l = lang();
  out() << texts::downloading(l, address);
  out().flush();

  const Error download_failed(texts::download_failed(l));
  auto exe = executable();
  if (!exe) co_return Error(texts::no_executable_path(l));
  // The download lands beside the executable, so the swap is a rename within one folder.
  const fs::path temp = update_temp_path(*exe, options_.pid);

  auto kind = download_kind(address, source);
  if (!kind) co_return download_failed.caused_by(std::move(kind).error());
  std::uint64_t bytes = 0;
  if (*kind == DownloadKind::LocalFile) {
    // A release file already on this computer.
    std::error_code ec;
    auto size = fs::file_size(address, ec);
    if (ec) co_return download_failed.caused_by(Error::from(ec).context(address));
    if (size > options_.max_bytes) co_return Error(texts::too_large(l, options_.max_bytes, size));
    fs::copy_file(address, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      discard_download(temp);
      co_return download_failed.caused_by(Error::from(ec).context(address));
    }
    bytes = size;
  } else {
    if (auto allowed = check_update_address(address); !allowed) {
      co_return download_failed.caused_by(std::move(allowed).error());
    }
    auto client =
        http::Client::create(client_options(std::chrono::seconds(60), options_.extra_ca_file));
    if (!client) co_return download_failed.caused_by(std::move(client).error());
    auto fetch = client->download(http::Request::get(address), temp, options_.max_bytes);
    auto result = co_await std::move(fetch);
    if (!result) {
      const Error& e = result.error();
      if (auto too_large = http::download_too_large(e)) {
        if (too_large->announced) {
          co_return Error(texts::too_large(l, options_.max_bytes, *too_large->announced));
        }
        co_return Error(texts::grew_too_large(l, options_.max_bytes));
      }
      if (http::is_broken_transfer(e)) {
        co_return Error(texts::transfer_broken(l)).caused_by(e);
      }
      if (e.kind() == ErrorKind::Http) {
        co_return Error(texts::server_error(l)).caused_by(e);
      }
      co_return download_failed.caused_by(e);
    }
    bytes = result->bytes;
  }

  if (bytes == 0) {
    discard_download(temp);
    co_return Error(texts::empty_download(l));
  }
  if (sha256) {
    auto actual = sha256_of_file(temp);
    if (!actual || *actual != to_lower_ascii(trim(*sha256))) {
      discard_download(temp);
      Error e(texts::checksum_mismatch(l), ErrorKind::InvalidData);
      co_return actual
          ? e.caused_by(Error("expected sha256 " + std::string(trim(*sha256)) + ", got " + *actual))
          : e.caused_by(actual.error());
    }
  }

  if (auto swapped = install_update_file(*exe, temp, options_.swap); !swapped) {
    co_return std::move(swapped).error();
  }

  out() << texts::updated(l, exe->string());
  out().flush();
  co_return Status{};
}

}  // namespace vrr::updater
