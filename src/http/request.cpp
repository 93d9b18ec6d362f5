// Building requests and reading responses: the parts of the client that do no I/O.

#include "http/client.hpp"

#include "util/strings.hpp"

#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <random>

namespace vrr::http {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Replaces every header of that name, whatever its case, so a second json() or bearer() call
// leaves one value. The name is compared first and moved last, because the lambda still reads it.
void set_header(Headers& headers, std::string name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return iequals_ascii(h.first, name); });
  headers.emplace_back(std::move(name), std::move(value));
}

// Quotes and line breaks cannot appear in a quoted parameter of Content-Disposition; browsers
// send them percent-encoded.
std::string disposition_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// Two 64-bit draws give 32 hex digits, lowest four bits first. The parts are not searched for the
// boundary; its randomness is what keeps it from turning up inside them.
std::string random_boundary() {
  // One generator per thread, seeded on first use, so concurrent requests need no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string out = "----vrr-boundary-";
  for (int i = 0; i < 2; ++i) {
    std::uint64_t v = rng();
    for (int k = 0; k < 16; ++k) out += kHex[(v >> (k * 4)) & 0xF];
  }
  return out;
}

}  // namespace

Request Request::get(std::string url) {
  Request r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

Request Request::del(std::string url) {
  Request r;
  r.method = "DELETE";
  r.url = std::move(url);
  return r;
}

Request& Request::json(std::string json_text) {
  body = std::move(json_text);
  set_header(headers, "Content-Type", "application/json");
  return *this;
}

Request& Request::form(const std::vector<std::pair<std::string, std::string>>& fields) {
  body = form_encode(fields);
  set_header(headers, "Content-Type", "application/x-www-form-urlencoded");
  return *this;
}

// Builds the whole body in memory. Each part is a "--boundary" line, its headers, a blank line,
// the content and a line break; the last boundary ends in a further "--". An empty list gives that
// closing line alone.
Request& Request::multipart(const std::vector<MultipartPart>& parts) {
  std::string boundary = random_boundary();
  std::string out;
  for (const auto& p : parts) {
    out += "--" + boundary + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + disposition_value(p.name) + "\"";
    if (p.filename) out += "; filename=\"" + disposition_value(*p.filename) + "\"";
    out += "\r\n";
    if (p.content_type) out += "Content-Type: " + *p.content_type + "\r\n";
    out += "\r\n";
    out += p.content;
    out += "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  body = std::move(out);
  // The header names the boundary without the leading "--" that the body lines add.
  set_header(headers, "Content-Type", "multipart/form-data; boundary=" + boundary);
  return *this;
}

// Appends without looking for an earlier header of that name, unlike json() and bearer(), so
// calling it twice sends both values.
Request& Request::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Request& Request::bearer(const std::string& token) {
  set_header(headers, "Authorization", "Bearer " + token);
  return *this;
}

std::string standard_reason(unsigned status) {
  namespace bhttp = boost::beast::http;
  // The registered statuses only: Beast also names vendor codes such as nginx's 499.
  static constexpr unsigned kRegistered[] = {
      100, 101, 102, 103, 200, 201, 202, 203, 204, 205, 206, 207, 208, 226, 300, 301,
      302, 303, 304, 305, 307, 308, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409,
      410, 411, 412, 413, 414, 415, 416, 417, 418, 421, 422, 423, 424, 426, 428, 429,
      431, 451, 500, 501, 502, 503, 504, 505, 506, 507, 508, 510, 511};
  // An empty result tells status_text to fall back on the phrase the server sent.
  if (std::find(std::begin(kRegistered), std::end(kRegistered), status) == std::end(kRegistered)) {
    return {};
  }
  if (status == 103) return "Early Hints";
  if (status == 418) return "I'm a teapot";
  return std::string(bhttp::obsolete_reason(bhttp::int_to_status(status)));
}

// The standard phrase wins over the server's: 404 gives "404 Not Found" whatever the server wrote.
// 499 is not in the list, so it shows the server's phrase, or just "499" when there is none.
std::string Response::status_text() const {
  std::string phrase = standard_reason(status);
  if (phrase.empty()) phrase = reason;
  return phrase.empty() ? std::to_string(status) : std::to_string(status) + " " + phrase;
}

// The first match wins when a header is repeated.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals_ascii(k, name)) return v;
  }
  return std::nullopt;
}

// Turns "a b&c" into "a+b%26c": a space becomes "+", and other bytes outside the unreserved set
// become % and two hex digits. UTF-8 text is encoded byte by byte.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](std::string_view s, std::string& out) {
    for (char ch : s) {
      // Plain char may be signed; a negative value would index outside kHex after the shift.
      auto c = static_cast<unsigned char>(ch);
      if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += ch;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  };
  std::string out;
  for (const auto& [k, v] : fields) {
    // Even a first field with empty name and value leaves "=" in the output, so the separator is
    // not lost before the second one.
    if (!out.empty()) out += '&';
    encode(k, out);
    out += '=';
    encode(v, out);
  }
  return out;
}

// Differs from form_encode in that a space becomes %20, "~" stays and "*" is encoded. "/" becomes
// %2F, so pass single path segments or values, not a whole path.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

namespace {

// The charset parameter of a Content-Type value, lower-cased, without quotes.
std::string charset_of(std::string_view content_type) {
  std::string lower = to_lower_ascii(content_type);
  auto pos = lower.find("charset=");
  if (pos == std::string::npos) return {};
  // 8 is the length of "charset=". Without a following ";" the end is npos and substr takes the
  // rest.
  std::string_view v = std::string_view(lower).substr(pos + 8);
  auto end = v.find(';');
  v = trim(v.substr(0, end));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Writes one to three bytes, so the code point must be below 0x10000; the values from the table
// and from single bytes are. 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

// Only the Latin-1 and Windows-1252 names get a conversion; a missing or different charset is read
// as UTF-8. Byte 0x80 becomes U+20AC under Windows-1252 but U+0080 under Latin-1.
std::string body_text(const Response& response) {
  std::string charset = charset_of(response.header("Content-Type").value_or(""));
  bool latin1 =
      charset == "iso-8859-1" || charset == "latin1" || charset == "iso_8859-1" || charset == "l1";
  bool cp1252 = charset == "windows-1252" || charset == "cp1252";
  if (!latin1 && !cp1252) return utf8_lossy(response.body);
  std::string out;
  out.reserve(response.body.size());
  for (char ch : response.body) {
    auto c = static_cast<unsigned char>(ch);
    if (cp1252 && c >= 0x80 && c <= 0x9F) {
      append_utf8(out, kCp1252High[c - 0x80]);
    } else {
      // A Latin-1 byte value is its Unicode code point, so no table is needed.
      append_utf8(out, c);
    }
  }
  return out;
}

}  // namespace vrr::http
