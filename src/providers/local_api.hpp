#pragma once
// The local AI API engine: answers a prompt through an OpenAI-compatible chat-completions
// server (Ollama, LM Studio) with one non-streaming request and a short system prompt in the
// user's language. It keeps no conversation, and offers the server's model list to the model
// catalog.

#include "http/client.hpp"
#include "i18n/lang.hpp"
#include "providers/engine.hpp"
#include "providers/provider.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

inline constexpr std::string_view kDefaultLocalApiUrl = "http://127.0.0.1:11434/v1";
inline constexpr std::string_view kFallbackLocalModel = "llama3.2";

// Trimmed, every trailing "/" removed; blank gives the default address.
std::string normalize_local_api_url(std::string_view base_url);

// The ids of a /models answer: "data"[].id (OpenAI shape), else "models"[].name or .id
// (Ollama shape); trimmed, blanks and repeats skipped. Not JSON: empty.
std::vector<std::string> parse_model_ids(std::string_view body);
// The model a request without one uses: data[0].id, else models[0].name (or .id when there is
// no name), as listed; nothing when neither is a string or the body is not JSON.
std::optional<std::string> parse_first_model(std::string_view body);

// {"model", "messages": [system, user], "stream": false}, in that order; the system message is
// texts::local_api_system_prompt.
std::string build_chat_request(std::string_view model, std::string_view prompt, Lang lang);

// The engine's output for a chat answer that arrived: a failed status or an empty answer is a
// failed output; a success body that is not JSON is an error.
Result<ProviderOutput> chat_answer(const http::Response& response, std::string model, Lang lang);

class LocalApiProvider : public AiProvider {
 public:
  static constexpr std::chrono::milliseconds kAvailabilityTimeout{900};
  static constexpr std::chrono::milliseconds kListTimeout{3000};

  // The chat request has no time limit of its own: a local model may take minutes, and the
  // user can stop a run from the chat.
  static http::ClientOptions default_client_options();

  // The language starts as the system language; the factory sets the configured one.
  LocalApiProvider(std::string_view base_url, std::optional<std::string> api_key,
                   std::optional<std::string> model,
                   http::ClientOptions client_options = default_client_options());

  LocalApiProvider& set_language(Lang lang) {
    lang_ = lang;
    return *this;
  }
  Lang language() const { return lang_; }
  const std::string& base_url() const { return base_url_; }
  const std::optional<std::string>& api_key() const { return api_key_; }
  const std::optional<std::string>& model() const { return model_; }

  std::string name() const override { return std::string(engine_id(Engine::LocalApi)); }
  // GET /models answers with a success status within 900 ms.
  Task<bool> is_available() override;
  Task<Result<ProviderOutput>> execute(const ExecutionContext& ctx) override;

  // The server's model ids (3-second limit); empty on any failure.
  Task<std::vector<std::string>> list_models();
  // The server's first model, or "llama3.2" on any failure.
  Task<std::string> fetch_first_model();

 private:
  http::Request request(std::string method, std::string_view path) const;
  std::string output_name() const;

  std::string base_url_;
  std::optional<std::string> api_key_;
  std::optional<std::string> model_;
  Lang lang_;
  http::ClientOptions client_options_;
};

}  // namespace vrr::providers
