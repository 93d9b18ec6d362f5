#pragma once
// Reading one dashboard request: an incrementally fed parser with no I/O of its own, so that
// every rule (chunking, the size cap, Content-Length, the request line) is testable and
// fuzzable without sockets. The server feeds it what each read returns.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrr::web {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target up to the first "?"
  std::string query;   // after the first "?" (empty when none)
  std::optional<std::string> origin;
  // Header lines after the request line, split at the first ":" and trimmed, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The last value of the header (name compared without ASCII case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
  // Every value of the header, in order.
  std::vector<std::string> header_values(std::string_view name) const;
};

class RequestReader {
 public:
  static constexpr std::size_t kReadChunk = 4096;
  static constexpr std::size_t kMaxBuffer = 256 * 1024;

  enum class Progress { NeedMore, Complete };

  // Adds what one read returned; Complete when no further read is wanted (the announced body
  // has arrived, or the buffer went past the cap).
  Progress feed(std::string_view chunk);

  // The request once reading stopped, whether through Complete, end of input or a read that
  // timed out; nothing when the connection is to be closed without a reply (no complete
  // header block, or a request line without method and target).
  std::optional<HttpRequest> finish() const;

  // Whether the header block is complete.
  bool has_head() const { return header_end_.has_value(); }

 private:
  std::string buffer_;
  std::optional<std::size_t> header_end_;  // position after CR LF CR LF
  std::uint64_t content_length_ = 0;
};

// "Content-Length" as the reader takes it: unsigned decimal, anything else is 0.
std::uint64_t parse_content_length(std::string_view value);

}  // namespace vrr::web
