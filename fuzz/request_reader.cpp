// One dashboard request read from the socket in arbitrary pieces. The first bytes choose
// how the rest is cut into reads; the request must come out the same however it was cut.
#include "fuzz_check.hpp"

#include "util/strings.hpp"
#include "web/request_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

using vrr::web::HttpRequest;
using vrr::web::RequestReader;

namespace {

bool same(const std::optional<HttpRequest>& a, const std::optional<HttpRequest>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->method == b->method && a->target == b->target && a->path == b->path &&
                a->query == b->query && a->origin == b->origin && a->headers == b->headers &&
                a->body == b->body);
}

bool has_space(std::string_view s) {
  for (char c : s) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  }
  return false;
}

void check_request(const HttpRequest& req) {
  FUZZ_CHECK(!req.method.empty() && !has_space(req.method));
  FUZZ_CHECK(!req.target.empty() && !has_space(req.target));
  // The target is the path, then "?" and the query when there is one.
  FUZZ_CHECK(req.target.starts_with(req.path));
  FUZZ_CHECK(req.path.find('?') == std::string::npos);
  if (req.path.size() < req.target.size()) {
    FUZZ_CHECK(req.target == req.path + "?" + req.query);
  } else {
    FUZZ_CHECK(req.query.empty());
  }
  FUZZ_CHECK(vrr::is_valid_utf8(req.method) && vrr::is_valid_utf8(req.target));
  FUZZ_CHECK(vrr::is_valid_utf8(req.body));
  for (const auto& [name, value] : req.headers) {
    FUZZ_CHECK(vrr::trim(name) == name && vrr::trim(value) == value);
    FUZZ_CHECK(vrr::is_valid_utf8(name) && vrr::is_valid_utf8(value));
    const auto values = req.header_values(name);
    FUZZ_CHECK(!values.empty() && req.header(name) == values.back());
  }
  if (req.origin) FUZZ_CHECK(!req.origin->empty() && req.header("origin").has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t first_read = data[0], later_reads = data[1] % 64 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  RequestReader whole;
  (void)whole.feed(input);
  const auto expected = whole.finish();

  RequestReader pieces;
  std::size_t pos = 0;
  bool complete = false;
  for (std::size_t n = first_read; pos < input.size(); n = later_reads) {
    const std::string_view chunk = input.substr(pos, n);
    pos += chunk.size();
    if (pieces.feed(chunk) == RequestReader::Progress::Complete) {
      complete = true;
      break;
    }
  }
  const auto got = pieces.finish();
  FUZZ_CHECK(same(expected, got));
  // Reading stops early only once the announced body is there, which needs the whole head.
  if (complete && input.size() <= RequestReader::kMaxBuffer) {
    FUZZ_CHECK(input.find("\r\n\r\n") != std::string_view::npos);
  }
  if (got) check_request(*got);

  const auto length = vrr::web::parse_content_length(input.substr(0, 24));
  (void)length;
  return 0;
}
