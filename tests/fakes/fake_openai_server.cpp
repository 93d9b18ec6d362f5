/*
 * Serves a models list and chat completions over a local HTTP server, so that a client can be
 * tested without a real model. Both routes read one State under its mutex at each request, so a
 * test can change settings while the server runs. A route sends the reply fixed by the test if
 * there is one, and otherwise builds a body from the stored models or answer.
 */
#include "fakes/fake_openai_server.hpp"

#include <nlohmann/json.hpp>

#include <mutex>

namespace vrr::test {

using json = nlohmann::ordered_json;

struct FakeOpenAiServer::State {
  std::mutex m;
  std::vector<std::string> models{"llama3.2:latest"};
  ModelsShape shape = ModelsShape::OpenAi;
  std::optional<HttpReply> models_reply;
  std::chrono::milliseconds models_delay{0};
  std::string answer = "Hello from the fake model.";
  std::optional<HttpReply> chat_reply;
  std::chrono::milliseconds chat_delay{0};
};

FakeOpenAiServer::FakeOpenAiServer(std::optional<TlsIdentity> tls)
    : state_(std::make_shared<State>()), server_(tls ? HttpServer(*tls) : HttpServer()) {
  // The routes hold the state itself rather than the object, so it lives as long as they do.
  auto state = state_;
  server_.route("GET", "/v1/models", [state](const RecordedRequest&) {
    std::lock_guard lock(state->m);
    if (state->models_reply) {
      HttpReply reply = *state->models_reply;
      // A delay of zero leaves the one in the fixed reply; any other replaces it: a reply with 50
      // ms and a set delay of 200 ms gets 200 ms.
      if (state->models_delay.count()) reply.delay = state->models_delay;
      return reply;
    }
    json body = json::object();
    // Two separate tests rather than a switch: OpenAi gives only data, Ollama only models, and a
    // shape that is neither gives both.
    if (state->shape != ModelsShape::Ollama) {
      body["object"] = "list";
      body["data"] = json::array();
      for (const auto& id : state->models) {
        body["data"].push_back({{"id", id}, {"object", "model"}, {"owned_by", "library"}});
      }
    }
    if (state->shape != ModelsShape::OpenAi) {
      body["models"] = json::array();
      for (const auto& id : state->models) {
        body["models"].push_back({{"name", id}, {"model", id}, {"size", 2019393189}});
      }
    }
    return HttpReply::json(body.dump()).with_delay(state->models_delay);
  });
  server_.route("POST", "/v1/chat/completions", [state](const RecordedRequest& r) {
    std::lock_guard lock(state->m);
    if (state->chat_reply) {
      HttpReply reply = *state->chat_reply;
      if (state->chat_delay.count()) reply.delay = state->chat_delay;
      return reply;
    }
    std::string model = "unknown";
    // Exceptions are off, so a damaged body gives a discarded value that is no object, and the
    // model stays "unknown".
    auto request = json::parse(r.body, nullptr, false);
    if (request.is_object() && request.contains("model") && request["model"].is_string()) {
      model = request["model"].get<std::string>();
    }
    return HttpReply::json(chat_body(state->answer, model)).with_delay(state->chat_delay);
  });
  // Started last, so no request can arrive before its route exists.
  server_.start();
}

FakeOpenAiServer::~FakeOpenAiServer() {
  server_.stop();
}

std::string FakeOpenAiServer::base_url() const {
  // Holds the /v1 part already; a client adds just /models or /chat/completions.
  return server_.base_url() + "/v1";
}

void FakeOpenAiServer::set_models(std::vector<std::string> ids, ModelsShape shape) {
  std::lock_guard lock(state_->m);
  state_->models = std::move(ids);
  state_->shape = shape;
  // A fixed reply would otherwise go on hiding the new list.
  state_->models_reply.reset();
}

void FakeOpenAiServer::set_models_reply(HttpReply reply) {
  std::lock_guard lock(state_->m);
  state_->models_reply = std::move(reply);
}

void FakeOpenAiServer::set_models_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->m);
  state_->models_delay = delay;
}

void FakeOpenAiServer::set_answer(std::string content) {
  std::lock_guard lock(state_->m);
  state_->answer = std::move(content);
  // Goes back to built answers; a chat delay set earlier stays in force.
  state_->chat_reply.reset();
}

void FakeOpenAiServer::set_chat_reply(HttpReply reply) {
  std::lock_guard lock(state_->m);
  state_->chat_reply = std::move(reply);
}

void FakeOpenAiServer::set_chat_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->m);
  state_->chat_delay = delay;
}

std::vector<RecordedRequest> FakeOpenAiServer::model_requests() const {
  return server_.requests_to("/v1/models");
}

std::vector<RecordedRequest> FakeOpenAiServer::chat_requests() const {
  return server_.requests_to("/v1/chat/completions");
}

std::string FakeOpenAiServer::chat_body(const std::string& content, const std::string& model) {
  // json::array keeps choices a list even with its single entry. The usage figures are fixed, not
  // counted from the content.
  json body = {{"id", "chatcmpl-1"},
               {"object", "chat.completion"},
               {"created", 1700000000},
               {"model", model},
               {"choices", json::array({{{"index", 0},
                                         {"message", {{"role", "assistant"}, {"content", content}}},
                                         {"finish_reason", "stop"}}})},
               {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}};
  return body.dump();
}

}  // namespace vrr::test
