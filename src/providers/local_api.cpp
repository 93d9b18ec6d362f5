#include "providers/local_api.hpp"

#include "i18n/unicode_text.hpp"
#include "providers/cli_engine_common.hpp"
#include "providers/local_api_texts.hpp"
#include "util/json_depth.hpp"
#include "util/redact.hpp"
#include "util/strings.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vrr::providers {

namespace {

using json = nlohmann::json;

// The "name" of an Ollama entry, or its "id" when it has no name.
const json* ollama_model_name(const json& entry) {
  // The checks come before operator[], which on a const object requires the key to exist. A "name"
  // of the wrong type is still returned and does not fall back to "id"; the callers test for a
  // string.
  if (!entry.is_object()) return nullptr;
  if (entry.contains("name")) return &entry["name"];
  if (entry.contains("id")) return &entry["id"];
  return nullptr;
}

// Posted into the room: a user name and password in the server's address stay out of it.
std::string unreachable_text(Lang lang, const std::string& base_url, const Error& error) {
  return strip_url_credentials(texts::local_api_unreachable(lang, base_url, error.full_text()));
}

}  // namespace

std::string normalize_local_api_url(std::string_view base_url) {
  std::string_view url = trim(base_url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (url.empty()) return std::string(kDefaultLocalApiUrl);
  return std::string(url);
}

std::vector<std::string> parse_model_ids(std::string_view body) {
  // The order matters: nesting is limited before the parser builds a document from it.
  if (!json_depth_within(body)) return {};
  // The `false` turns off exceptions; invalid text gives a discarded value, and the caller then
  // sees an empty list.
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return {};
  std::vector<std::string> ids;
  // Skips missing, non-string and blank ids as well as repeats, and keeps the order of first
  // appearance. The linear search is adequate for short model lists.
  auto add = [&](const json* value) {
    if (value == nullptr || !value->is_string()) return;
    std::string id(trim_unicode(value->get_ref<const std::string&>()));
    if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    ids.push_back(std::move(id));
  };
  if (auto data = doc.find("data"); data != doc.end() && data->is_array()) {
    for (const auto& entry : *data) {
      if (entry.is_object() && entry.contains("id")) add(&entry["id"]);
    }
  }
  // "models" is consulted only when "data" gave no usable id, so the two lists are never merged.
  if (!ids.empty()) return ids;
  if (auto models = doc.find("models"); models != doc.end() && models->is_array()) {
    for (const auto& entry : *models) add(ollama_model_name(entry));
  }
  return ids;
}

// Looks at the first entry of each list and no further, and returns the id exactly as the server
// wrote it. parse_model_ids, by contrast, trims ids and walks the whole list. If the first "data"
// entry has no string id, the first "models" entry is tried.
std::optional<std::string> parse_first_model(std::string_view body) {
  if (!json_depth_within(body)) return {};
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  if (auto data = doc.find("data"); data != doc.end() && data->is_array() && !data->empty()) {
    const json& first = (*data)[0];
    if (first.is_object() && first.contains("id") && first["id"].is_string()) {
      return first["id"].get<std::string>();
    }
  }
  if (auto models = doc.find("models");
      models != doc.end() && models->is_array() && !models->empty()) {
    const json* name = ollama_model_name((*models)[0]);
    if (name != nullptr && name->is_string()) return name->get<std::string>();
  }
  return std::nullopt;
}

std::string build_chat_request(std::string_view model, std::string_view prompt, Lang lang) {
  nlohmann::ordered_json body;
  body["model"] = std::string(model);
  body["messages"] = nlohmann::ordered_json::array(
      {{{"role", "system"}, {"content", texts::local_api_system_prompt(lang)}},
       {{"role", "user"}, {"content", std::string(prompt)}}});
  body["stream"] = false;
  // A prompt with broken UTF-8 (from a pasted file) is sent with replacement characters.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The client-wide timeout is set to zero here; requests that need a limit carry their own, as in
// is_available, list_models and execute.
http::ClientOptions LocalApiProvider::default_client_options() {
  http::ClientOptions options;
  options.timeout = std::chrono::milliseconds(0);
  return options;
}

// Settings are normalised once here, so the other methods can rely on an address without a
// trailing slash and on a key and model that are either absent or not blank. The language is a
// starting value that set_language can replace.
LocalApiProvider::LocalApiProvider(std::string_view base_url, std::optional<std::string> api_key,
                                   std::optional<std::string> model,
                                   http::ClientOptions client_options)
    : base_url_(normalize_local_api_url(base_url)),
      api_key_(non_blank(api_key)),
      model_(non_blank(model)),
      lang_(detect_system_lang()),
      client_options_(std::move(client_options)) {}

// `path` must begin with "/", since it is joined to the address without a separator. The bearer
// header is added only when there is a key.
http::Request LocalApiProvider::request(std::string method, std::string_view path) const {
  http::Request r;
  r.method = std::move(method);
  r.url = base_url_ + std::string(path);
  if (api_key_) r.bearer(*api_key_);
  return r;
}

std::string LocalApiProvider::output_name() const {
  return texts::local_api_name(lang_);
}

// A client that cannot be created, a transport error and a non-success status all give false; the
// caller does not learn which one it was.
Task<bool> LocalApiProvider::is_available() {
  auto client = http::Client::create(client_options_);
  if (!client) co_return false;
  http::Request r = request("GET", "/models");
  r.timeout = kAvailabilityTimeout;
  auto response = co_await client->send(std::move(r));
  co_return response && response->is_success();
}

Task<std::vector<std::string>> LocalApiProvider::list_models() {
  auto client = http::Client::create(client_options_);
  if (!client) co_return std::vector<std::string>{};
  http::Request r = request("GET", "/models");
  r.timeout = kListTimeout;
  auto response = co_await client->send(std::move(r));
  // Failures look the same as a server without models: an empty list.
  if (!response || !response->is_success()) co_return std::vector<std::string>{};
  co_return parse_model_ids(http::body_text(*response));
}

// Always yields a name to send: every failure, including a reply without a usable first entry,
// ends in kFallbackLocalModel.
Task<std::string> LocalApiProvider::fetch_first_model() {
  std::string fallback(kFallbackLocalModel);
  auto client = http::Client::create(client_options_);
  if (!client) co_return fallback;
  auto response = co_await client->send(request("GET", "/models"));
  if (!response || !response->is_success()) co_return fallback;
  co_return parse_first_model(http::body_text(*response)).value_or(fallback);
}

Result<ProviderOutput> chat_answer(const http::Response& response, std::string model, Lang lang) {
  ProviderOutput out;
  out.provider_name = texts::local_api_name(lang);
  out.model_name = std::move(model);

  std::string text = http::body_text(response);
  if (!response.is_success()) {
    out.content = texts::local_api_error(lang, response.status, text);
    return out;
  }

  // A server's answer nested without end is refused before it is worked on.
  if (!json_depth_within(text)) {
    return Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                 ErrorKind::InvalidData)
        .context(texts::invalid_json_response(lang, utf8_prefix(text, 200)));
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    return Error(e.what(), ErrorKind::InvalidData)
        .context(texts::invalid_json_response(lang, text));
  }
  std::string content;
  if (doc.is_object()) {
    // Servers that count report the OpenAI shape; there is no cost.
    if (auto usage = doc.find("usage"); usage != doc.end() && usage->is_object()) {
      out.usage =
          non_empty({usage_token_count(json_member(*usage, "prompt_tokens")),
                     usage_token_count(json_member(*usage, "completion_tokens")), std::nullopt});
    }
    auto choices = doc.find("choices");
    if (choices != doc.end() && choices->is_array() && !choices->empty() &&
        (*choices)[0].is_object()) {
      auto message = (*choices)[0].find("message");
      if (message != (*choices)[0].end() && message->is_object()) {
        auto c = message->find("content");
        if (c != message->end() && c->is_string())
          content = std::string(trim_unicode(c->get_ref<const std::string&>()));
      }
    }
  }
  if (content.empty()) {
    out.content = texts::local_api_empty_answer(lang);
    return out;
  }
  out.success = true;
  out.content = std::move(content);
  return out;
}

Task<Result<ProviderOutput>> LocalApiProvider::execute(const ExecutionContext& ctx) {
  auto client = http::Client::create(client_options_);
  if (!client) co_return std::move(client).error();
  // Copied before the first suspension: the caller's context need not outlive it.
  std::string prompt = ctx.prompt;

  // (Not a conditional expression: GCC 12 miscompiles co_await inside one.)
  std::string model;
  if (model_) {
    model = *model_;
  } else {
    model = co_await fetch_first_model();
  }

  http::Request r = request("POST", "/chat/completions");
  r.json(build_chat_request(model, prompt, lang_));
  // The same overall limit as an AI tool's run: a server that never answers must not hold an
  // execution slot for good.
  if (auto limit = ai_run_timeout()) {
    r.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(*limit);
  }
  auto response = co_await client->send(std::move(r));
  if (response) co_return chat_answer(*response, std::move(model), lang_);
  if (http::is_body_read_error(response.error())) {
    co_return response.error().context(texts::local_api_unreadable(lang_));
  }
  ProviderOutput out;
  out.provider_name = output_name();
  out.model_name = std::move(model);
  out.content = unreachable_text(lang_, base_url_, response.error());
  co_return out;
}

}  // namespace vrr::providers
