#pragma once
// The program's one HTTP client: http:// and https:// URLs, TLS verified against the system's
// certificate store, per-client and per-request time limits, form, JSON and multipart bodies,
// and streamed downloads with a size limit.

#include "util/async.hpp"
#include "util/error.hpp"
#include "util/version.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vrr::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct MultipartPart {
  std::string name;
  std::string content;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // Overrides the client's time limit for this request (connect to last body byte).
  std::optional<std::chrono::milliseconds> timeout;
  // Overrides the client's limit on a body read into memory by send().
  std::optional<std::uint64_t> max_body_bytes;
  // The body is a secret (a sign-in): like an Authorization header, it never follows a
  // redirect to another origin.
  bool carries_credentials = false;

  static Request get(std::string url);
  static Request del(std::string url);
  // Sets the body and its content type.
  Request& json(std::string json_text);
  Request& form(const std::vector<std::pair<std::string, std::string>>& fields);
  Request& multipart(const std::vector<MultipartPart>& parts);
  Request& header(std::string name, std::string value);
  Request& bearer(const std::string& token);
};

struct Response {
  unsigned status = 0;
  std::string reason;  // the reason phrase sent by the server, or the standard one
  Headers headers;
  std::string body;

  bool is_success() const { return status >= 200 && status < 300; }
  // "404 Not Found": the standard phrase, else the one sent, else the number alone.
  std::string status_text() const;
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct DownloadResult {
  unsigned status = 0;
  std::string reason;
  std::uint64_t bytes = 0;
  std::optional<std::string> content_type;
};

struct ClientOptions {
  // Connect to last body byte, per request; zero (or less) means no limit.
  std::chrono::milliseconds timeout{30'000};
  std::string user_agent = "vontari-ro-rirado/" + std::string(kProgramVersion);
  // Extra trusted certificate (PEM file), added to the system store; tests use it.
  std::optional<std::filesystem::path> extra_ca_file;
  int max_redirects = 5;
  // Asked for each redirect with a target, with the URL left and the one to go to (also for one
  // the client will not follow); an error ends the request with that error (for example a
  // refused move from https to http).
  std::function<Status(const std::string& from, const std::string& to)> redirect_check;
  // A larger response body makes send() fail instead of filling memory.
  std::uint64_t max_body_bytes = 64ull * 1024 * 1024;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});
  // The client, or the error that makes it unusable (an extra CA file that cannot be loaded).
  // A client made by the constructor reports that error from every request instead.
  static Result<Client> create(ClientOptions options = {});
  ~Client();
  Client(const Client&);  // copies share the TLS context
  Client& operator=(const Client&);

  // Any status is a response; transport failures (refused, reset, time-out, TLS) are errors
  // whose cause carries the transport error. Redirects are followed (see redirect.hpp);
  // HTTPS_PROXY / HTTP_PROXY / NO_PROXY are honoured for hosts other than loopback.
  // Error kinds: TimedOut for the time limit, Cancelled when the caller cancels,
  // InvalidData for a bad URL or a body over the limit, Io for the rest.
  Task<Result<Response>> send(Request request);

  // Streams a successful response body into `destination`. A body announced or found to be
  // larger than `max_bytes`, a failed status or a broken transfer is an error and leaves no
  // file behind. The body goes to a temporary file beside `destination` that replaces it only
  // once complete, so an existing file is never half overwritten.
  // Errors: a failed status has kind Http and the status as its message ("404 Not Found");
  // "File exceeds max allowed size of {max} bytes ({announced} bytes)" and
  // "File download exceeded max allowed size of {max} bytes" have kind InvalidData.
  Task<Result<DownloadResult>> download(Request request, std::filesystem::path destination,
                                        std::uint64_t max_bytes);

  const ClientOptions& options() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// application/x-www-form-urlencoded encoding of the fields, in order.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);
// Percent-encoding of one component (unreserved characters kept).
std::string percent_encode(std::string_view text);

// Whether a send() error happened after the response's status and headers had arrived, while
// its body was being read (a broken transfer, a body over the limit, the time limit).
bool is_body_read_error(const Error& error);

// Whether a download() error is its size limit: `announced` is the refused announced length,
// nothing when the body grew past the limit while it was received.
struct DownloadTooLarge {
  std::optional<std::uint64_t> announced;
};
std::optional<DownloadTooLarge> download_too_large(const Error& error);

// Whether a send() or download() error is the connection breaking (or timing out) after the
// response's head, while its body was being read.
bool is_broken_transfer(const Error& error);

// The standard reason phrase of a status ("Not Found"), or empty when the status has none.
std::string standard_reason(unsigned status);
// The body as UTF-8 text, decoded from the charset named by Content-Type (UTF-8 when none is
// named; invalid sequences become U+FFFD).
std::string body_text(const Response& response);

}  // namespace vrr::http
