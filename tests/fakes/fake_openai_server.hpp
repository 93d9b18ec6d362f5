#pragma once
// A stand-in for an OpenAI-compatible model server (Ollama, LM Studio) on 127.0.0.1:
// GET /v1/models in the OpenAI ("data") or Ollama ("models") shape, and
// POST /v1/chat/completions answering with one choice. Every answer can be steered per test
// (status, body, delay, dropped connection) and every request is recorded.

#include "fakes/http_server.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::test {

class FakeOpenAiServer {
 public:
  enum class ModelsShape {
    OpenAi,  // {"object":"list","data":[{"id":...}]}
    Ollama,  // {"models":[{"name":...,"model":...}]}
    Both,    // both arrays, the same ids
  };

  // Starts at once, listing "llama3.2:latest" and answering "Hello from the fake model.".
  explicit FakeOpenAiServer(std::optional<TlsIdentity> tls = std::nullopt);
  ~FakeOpenAiServer();

  // "http://127.0.0.1:PORT/v1".
  std::string base_url() const;
  HttpServer& server() { return server_; }

  void set_models(std::vector<std::string> ids, ModelsShape shape = ModelsShape::OpenAi);
  // Replaces the model listing with this exact reply (status, body, delay, drop...).
  void set_models_reply(HttpReply reply);
  void set_models_delay(std::chrono::milliseconds delay);

  // A 200 answer whose first choice carries `content`.
  void set_answer(std::string content);
  // Replaces the chat answer with this exact reply.
  void set_chat_reply(HttpReply reply);
  void set_chat_delay(std::chrono::milliseconds delay);

  std::vector<RecordedRequest> model_requests() const;
  std::vector<RecordedRequest> chat_requests() const;

  // The body of an OpenAI chat answer with one choice.
  static std::string chat_body(const std::string& content, const std::string& model);

 private:
  struct State;
  std::shared_ptr<State> state_;
  HttpServer server_;
};

}  // namespace vrr::test
