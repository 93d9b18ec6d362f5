/*
 * Collects raw bytes until a request is whole, then turns them into fields. Feeding finds the end
 * of the head once, remembers that offset and the announced body length, and reports when reading
 * may stop; finishing parses the same buffer without changing it. Offsets always refer to the raw
 * bytes, since converting to valid UTF-8 can change the length of the text.
 */
#include "web/request_reader.hpp"

#include "util/strings.hpp"

#include <cctype>
#include <charconv>

namespace vrr::web {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

// Calls f(name, value) for every header line after the first, both trimmed.
template <class F>
void for_each_header(std::string_view block, F f) {
  // Starting at the first line feed skips the request line. The carriage return left on each line
  // goes with the trimming, and a line without a colon is passed over.
  std::size_t pos = block.find('\n');
  while (pos != std::string_view::npos && pos < block.size()) {
    std::size_t start = pos + 1;
    std::size_t end = block.find('\n', start);
    std::string_view line =
        block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (auto colon = line.find(':'); colon != std::string_view::npos) {
      f(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    pos = end;
  }
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto& [n, v] : headers) {
    if (iequals_ascii(n, name)) found = v;
  }
  return found;
}

std::vector<std::string> HttpRequest::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (iequals_ascii(n, name)) out.push_back(v);
  }
  return out;
}

std::uint64_t parse_content_length(std::string_view value) {
  value = trim(value);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // "12abc", "+5", an empty value and a number above 64 bits all give 0, so the request then
  // counts as having no body.
  if (ec != std::errc() || end != value.data() + value.size() || value.empty()) return 0;
  return n;
}

RequestReader::Progress RequestReader::feed(std::string_view chunk) {
  // Only the new bytes (and the end marker's possible start just before them) are searched:
  // a head dribbled in byte by byte must not be rescanned from the start each time.
  const std::size_t searched = buffer_.size();
  buffer_.append(chunk);
  if (!header_end_) {
    // Steps back three bytes, as the marker may straddle two reads: with 10 bytes ending in CR LF
    // CR, the search starts at 7 and finds the marker once LF arrives.
    const std::size_t from = searched >= kHeaderEnd.size() ? searched - kHeaderEnd.size() + 1 : 0;
    if (auto pos = buffer_.find(kHeaderEnd, from); pos != std::string::npos) {
      header_end_ = pos + kHeaderEnd.size();
      std::string head = utf8_lossy(std::string_view(buffer_).substr(0, pos));
      content_length_ = 0;
      for_each_header(head, [&](std::string_view n, std::string_view v) {
        // If the header is repeated, the last one counts.
        if (iequals_ascii(n, "content-length")) content_length_ = parse_content_length(v);
      });
    }
  }
  // Subtracting cannot wrap, as the head's end lies within the buffer; adding a huge announced
  // length to the offset could.
  if (header_end_ && buffer_.size() - *header_end_ >= content_length_) return Progress::Complete;
  // Checked after appending, so the buffer may exceed the cap by part of one chunk. A body cut off
  // here is still returned by finish().
  if (buffer_.size() > kMaxBuffer) return Progress::Complete;
  return Progress::NeedMore;
}

std::optional<HttpRequest> RequestReader::finish() const {
  if (!header_end_) return std::nullopt;
  std::string head =
      utf8_lossy(std::string_view(buffer_).substr(0, *header_end_ - kHeaderEnd.size()));

  std::string_view first = head;
  if (auto nl = first.find('\n'); nl != std::string_view::npos) first = first.substr(0, nl);
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Takes the first two words and ignores the rest: "GET /a?b=1 HTTP/1.1" gives "GET" and
  // "/a?b=1".
  while (i < first.size() && words.size() < 2) {
    while (i < first.size() && std::isspace(static_cast<unsigned char>(first[i]))) ++i;
    std::size_t start = i;
    while (i < first.size() && !std::isspace(static_cast<unsigned char>(first[i]))) ++i;
    if (i > start) words.push_back(first.substr(start, i - start));
  }
  if (words.size() < 2) return std::nullopt;

  HttpRequest req;
  req.method = std::string(words[0]);
  req.target = std::string(words[1]);
  auto q = req.target.find('?');
  // Without a "?" q is npos and the whole target is the path; "/a?x?y" gives path "/a" and query
  // "x?y".
  req.path = req.target.substr(0, q);
  if (q != std::string::npos) req.query = req.target.substr(q + 1);
  for_each_header(head, [&](std::string_view n, std::string_view v) {
    req.headers.emplace_back(n, v);
    // An empty Origin leaves the field unset or keeps an earlier value, unlike header(), which
    // would return the empty one.
    if (iequals_ascii(n, "origin") && !v.empty()) req.origin = std::string(v);
  });

  std::size_t available = buffer_.size() - *header_end_;
  // With 10 bytes announced, 4 received give a 4-byte body and 20 received give 10. Comparing
  // before the cast keeps a large length from being narrowed.
  std::size_t take =
      content_length_ < available ? static_cast<std::size_t>(content_length_) : available;
  req.body = utf8_lossy(std::string_view(buffer_).substr(*header_end_, take));
  return req;
}

}  // namespace vrr::web
