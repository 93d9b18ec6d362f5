#pragma once
// The program's one HTTP client: http:// and https:// URLs, TLS verified against the system's
// certificate store, per-client and per-request time limits, form, JSON and multipart bodies,
// and streamed downloads with a size limit.

#include "util/async.hpp"
#include "util/error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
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
  // "404 Not Found".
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
  std::chrono::milliseconds timeout{30'000};
  std::string user_agent = "vontari-ro-rirado/0.1.1";
  // Extra trusted certificate (PEM file), added to the system store; tests use it.
  std::optional<std::filesystem::path> extra_ca_file;
  int max_redirects = 5;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});
  ~Client();
  Client(const Client&);  // copies share the TLS context
  Client& operator=(const Client&);

  // Any status is a response; transport failures (refused, reset, time-out, TLS) are errors
  // whose cause carries the transport error.
  Task<Result<Response>> send(Request request);

  // Streams a successful response body into `destination`. A body announced or found to be
  // larger than `max_bytes`, a failed status or a broken transfer is an error and leaves no
  // file behind.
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

}  // namespace vrr::http
