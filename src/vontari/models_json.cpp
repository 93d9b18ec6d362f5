#include "vontari/models_json.hpp"

#include "lib_src/fmt.hpp"
#include "util/json_depth.hpp"

#include <limits>

namespace vrr::vontari {

namespace {

// Follows the parser's events to know where each object sits and which of its members were
// repeated; the table is filled when the object closes.
class DuplicateTracker {
 public:
  // The table is borrowed and must outlive the tracker.
  explicit DuplicateTracker(DuplicateTable* table) : table_(table) {}

  bool on_event(nlohmann::json::parse_event_t event, const Json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
        frames_.emplace_back().is_array = false;
        break;
      case E::array_start:
        frames_.emplace_back().is_array = true;
        break;
      case E::key: {
        Frame& f = frames_.back();
        // A key event only comes inside an object, so the last frame is that object's. Every later
        // value is located by the key stored here.
        f.key = parsed.get<std::string>();
        // insert() reports false from the second sighting on: {"a":1,"a":2,"a":3} puts "a" into
        // repeated once.
        if (!f.seen.insert(f.key).second) f.repeated.insert(f.key);
        break;
      }
      case E::object_end: {
        Frame done = std::move(frames_.back());
        // The frame goes before the pointer is built, because an object's place is given by its
        // enclosing frames: in {"item":{"id":1,"id":2}} the root frame's key alone yields "/item".
        // The parent may advance only afterwards, or an array element would be filed under the
        // next index.
        frames_.pop_back();
        if (!done.repeated.empty()) (*table_)[current_pointer()] = std::move(done.repeated);
        advance_parent();
        break;
      }
      case E::array_end:
        frames_.pop_back();
        advance_parent();
        break;
      case E::value:
        advance_parent();
        break;
    }
    // True keeps the value in the parsed result; the tracker only watches.
    return true;
  }

 private:
  // One open object or array. Arrays use index and objects use key for the position being read;
  // seen and repeated stay empty for arrays.
  struct Frame {
    bool is_array = false;
    std::size_t index = 0;
    std::string key;
    std::set<std::string> seen;
    std::set<std::string> repeated;
  };

  // A finished value moves its array on to the next index.
  void advance_parent() {
    // The outermost value has no parent frame, and in an object the next key event sets the
    // position instead.
    if (!frames_.empty() && frames_.back().is_array) ++frames_.back().index;
  }

  std::string current_pointer() const {
    std::string p;
    for (const Frame& f : frames_) {
      p = f.is_array ? json_pointer_child(p, f.index) : json_pointer_child(p, f.key);
    }
    return p;
  }

  DuplicateTable* table_;
  std::vector<Frame> frames_;
};

Error type_error(std::string_view member, std::string_view expected, const Json& found) {
  return Error(fmt::format("invalid type for field `{}`: expected {}, found {}", member, expected,
                           json_type_phrase(found)),
               ErrorKind::InvalidData);
}

}  // namespace

Result<StrictJson> parse_strict_json(std::string_view text) {
  // Tested on the raw text, so a document nested too deeply is refused before any value is built.
  if (!json_depth_within(text)) {
    return Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                 ErrorKind::InvalidData);
  }
  StrictJson out;
  DuplicateTracker tracker(&out.duplicates);
  try {
    out.value = Json::parse(text.begin(), text.end(),
                            [&tracker](int, nlohmann::json::parse_event_t event, Json& parsed) {
                              return tracker.on_event(event, parsed);
                            });
  } catch (const nlohmann::json::exception& e) {
    return Error(e.what(), ErrorKind::InvalidData);
  }
  return out;
}

// Text that is nested too deeply and text that is malformed both give nothing, while the valid
// text "null" gives a JSON null.
std::optional<Json> parse_json_loose(std::string_view text) {
  if (!json_depth_within(text)) return std::nullopt;
  // No callback and no exceptions: a syntax error comes back as a discarded value.
  Json v = Json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

std::string json_pointer_child(const std::string& parent, std::string_view key) {
  std::string out = parent;
  out += '/';
  // Without escaping, a member named "a/b" would share its pointer with member "b" of object "a".
  // Working character by character keeps the results from being escaped again: "a/b~c" becomes
  // "/a~1b~0c".
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string json_pointer_child(const std::string& parent, std::size_t index) {
  return parent + "/" + std::to_string(index);
}

// The pointer only serves to look up repeated members: without a table it stays empty, which
// spares building one string per member read.
JsonNode JsonNode::child(std::string_view key) const {
  // at() throws when the key is absent or the value is no object, so the key must be known to
  // exist; member() is for those that may be missing.
  return JsonNode(value_->at(std::string(key)), duplicates_,
                  duplicates_ ? json_pointer_child(pointer_, key) : std::string());
}

JsonNode JsonNode::element(std::size_t index) const {
  return JsonNode(value_->at(index), duplicates_,
                  duplicates_ ? json_pointer_child(pointer_, index) : std::string());
}

Result<std::optional<JsonNode>> JsonNode::member(Spellings spellings) const {
  const std::string_view name = *spellings.begin();
  const std::set<std::string>* repeated = nullptr;
  if (duplicates_ != nullptr) {
    // Objects without repeats have no entry, so repeated stays null for them.
    auto it = duplicates_->find(pointer_);
    if (it != duplicates_->end()) repeated = &it->second;
  }
  std::optional<JsonNode> found;
  for (std::string_view spelling : spellings) {
    auto it = value_->find(spelling);
    if (it == value_->end()) continue;
    // The first test catches a second spelling, the second one a spelling given twice. Values play
    // no part, so two nulls are a duplicate too.
    if (found || (repeated != nullptr && repeated->count(std::string(spelling)) != 0)) {
      return Error(fmt::format("duplicate field `{}`", name), ErrorKind::InvalidData);
    }
    // The pointer takes the spelling found in the document, not the first one listed, because the
    // tracker filed nested repeats under that key.
    found = JsonNode(*it, duplicates_,
                     duplicates_ ? json_pointer_child(pointer_, spelling) : std::string());
  }
  return found;
}

Result<std::optional<std::string>> read_opt_string(const JsonNode& obj, Spellings spellings) {
  VRR_TRY(auto m, obj.member(spellings));
  if (!m || m->value().is_null()) return std::optional<std::string>();
  if (!m->value().is_string()) return type_error(*spellings.begin(), "a string", m->value());
  return std::optional<std::string>(m->value().get<std::string>());
}

Result<std::string> read_required_string(const JsonNode& obj, Spellings spellings) {
  VRR_TRY(auto m, obj.member(spellings));
  if (!m) {
    return Error(fmt::format("missing field `{}`", *spellings.begin()), ErrorKind::InvalidData);
  }
  // A null ends up here, reported as a wrong type and not as a missing field.
  if (!m->value().is_string()) return type_error(*spellings.begin(), "a string", m->value());
  return m->value().get<std::string>();
}

Result<std::optional<std::int32_t>> read_opt_i32(const JsonNode& obj, Spellings spellings) {
  VRR_TRY(auto m, obj.member(spellings));
  if (!m || m->value().is_null()) return std::optional<std::int32_t>();
  const Json& v = m->value();
  // The library stores non-negative integers as unsigned and is_number_integer() is true for them
  // as well, so this test has to come first. 2147483647 passes, 2147483648 falls through to the
  // error, and 1.0 is refused as a floating point number.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::optional<std::int32_t>(static_cast<std::int32_t>(u));
    }
  } else if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i >= std::numeric_limits<std::int32_t>::min() &&
        i <= std::numeric_limits<std::int32_t>::max()) {
      return std::optional<std::int32_t>(static_cast<std::int32_t>(i));
    }
  }
  return type_error(*spellings.begin(), "a 32-bit integer", v);
}

Result<std::int64_t> read_i64_or(const JsonNode& obj, Spellings spellings, std::int64_t absent) {
  VRR_TRY(auto m, obj.member(spellings));
  if (!m) return absent;
  const Json& v = m->value();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // 9223372036854775808, one past the largest signed value, would turn negative in the cast, so
    // it is refused.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
  } else if (v.is_number_integer()) {
    return v.get<std::int64_t>();
  }
  return type_error(*spellings.begin(), "a 64-bit integer", v);
}

Result<std::vector<std::string>> read_string_list(const JsonNode& obj, Spellings spellings) {
  VRR_TRY(auto m, obj.member(spellings));
  std::vector<std::string> out;
  if (!m) return out;
  if (!m->value().is_array()) {
    return type_error(*spellings.begin(), "an array of strings", m->value());
  }
  for (const Json& e : m->value()) {
    // One element of another type, null included, fails the whole list.
    if (!e.is_string()) return type_error(*spellings.begin(), "an array of strings", e);
    out.push_back(e.get<std::string>());
  }
  return out;
}

Status expect_object(const JsonNode& node, std::string_view record) {
  if (node.value().is_object()) return {};
  return Error(fmt::format("invalid type: {}, expected {}", json_type_phrase(node.value()), record),
               ErrorKind::InvalidData);
}

std::string json_type_phrase(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::string:
      // Numbers and booleans are quoted with their value, but the text of a string is left out of
      // the message.
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

}  // namespace vrr::vontari
