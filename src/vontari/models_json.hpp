#pragma once
// JSON reading for the service's records. The service sometimes repeats a member, and a plain
// parse keeps only the last value silently; the records must refuse such answers instead, so
// the parse here remembers which members of which object were given more than once.

#include "util/error.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::vontari {

using Json = nlohmann::json;

// JSON pointer of an object -> the member names that appeared more than once in it.
using DuplicateTable = std::map<std::string, std::set<std::string>>;

struct StrictJson {
  Json value;
  DuplicateTable duplicates;
};

// Parses `text`; a syntax error carries the reader's message.
Result<StrictJson> parse_strict_json(std::string_view text);

// A plain parse for answers whose members are read loosely; nothing when it is not JSON.
std::optional<Json> parse_json_loose(std::string_view text);

// "/item/labels/0" style pointers, with "~" and "/" escaped as in RFC 6901.
std::string json_pointer_child(const std::string& parent, std::string_view key);
std::string json_pointer_child(const std::string& parent, std::size_t index);

// One JSON value inside a parsed document, with what it takes to report repeated members.
class JsonNode {
 public:
  JsonNode(const Json& value, const DuplicateTable* duplicates, std::string pointer)
      : value_(&value), duplicates_(duplicates), pointer_(std::move(pointer)) {}

  const Json& value() const { return *value_; }
  JsonNode child(std::string_view key) const;
  JsonNode element(std::size_t index) const;

  // The member given under any of `spellings` (the first one names it in errors), or nothing
  // when absent. Two spellings present, or one of them repeated, is a duplicate-field error.
  Result<std::optional<JsonNode>> member(std::initializer_list<std::string_view> spellings) const;

 private:
  const Json* value_;
  const DuplicateTable* duplicates_;
  std::string pointer_;
};

// Readers of one member of a record object; `spellings` as for JsonNode::member.
using Spellings = std::initializer_list<std::string_view>;
Result<std::optional<std::string>> read_opt_string(const JsonNode& obj, Spellings spellings);
Result<std::string> read_required_string(const JsonNode& obj, Spellings spellings);
Result<std::optional<std::int32_t>> read_opt_i32(const JsonNode& obj, Spellings spellings);
// Absent gives `absent`; null is refused.
Result<std::int64_t> read_i64_or(const JsonNode& obj, Spellings spellings, std::int64_t absent);
// Absent gives an empty list; null is refused.
Result<std::vector<std::string>> read_string_list(const JsonNode& obj, Spellings spellings);

// Fails unless the node is an object; `record` names the record in the message.
Status expect_object(const JsonNode& node, std::string_view record);

// "a string", "null", "an integer" ... for type errors.
std::string json_type_phrase(const Json& value);

}  // namespace vrr::vontari
