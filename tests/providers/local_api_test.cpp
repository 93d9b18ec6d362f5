#include "providers/local_api.hpp"

#include "fakes/fake_openai_server.hpp"
#include "fakes/test_tls.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

namespace vrr::providers {
namespace {

using namespace std::chrono_literals;
using test::FakeOpenAiServer;
using test::HttpReply;
using Shape = FakeOpenAiServer::ModelsShape;
namespace fs = std::filesystem;

TEST(LocalApiParsing, BaseUrlNormalisation) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const auto& c :
       std::vector<Case>{{" http://127.0.0.1:1234/v1/ ", "http://127.0.0.1:1234/v1"},
                         {"http://h/v1///", "http://h/v1"},
                         {"", "http://127.0.0.1:11434/v1"},
                         {"  \t", "http://127.0.0.1:11434/v1"},
                         {"///", "http://127.0.0.1:11434/v1"},
                         {"http://h:1/api", "http://h:1/api"}}) {
    EXPECT_EQ(normalize_local_api_url(c.in), c.out) << c.in;
  }
}

TEST(LocalApiParsing, ModelIdsInBothShapes) {
  using V = std::vector<std::string>;
  struct Case {
    const char* body;
    V ids;
  };
  for (
      const auto& c : std::vector<Case>{
          {R"({"data":[{"id":" a "},{"id":"b"},{"id":"a"},{"id":"  "},{"id":7},{"x":"c"},"d"]})",
           V{"a", "b"}},
          {R"({"models":[{"name":"m1","id":"x"},{"id":"m2"},{"name":null,"id":"m3"},{"name":"m1"}]})",
           V{"m1", "m2"}},
          {R"({"data":[{"id":"a"}],"models":[{"name":"m"}]})", V{"a"}},
          {R"({"data":[],"models":[{"name":"m"}]})", V{"m"}},
          {R"({"data":[{"id":""}],"models":[{"name":"m"}]})", V{"m"}},
          {R"({"data":{"id":"a"}})", V{}},
          {R"([{"id":"a"}])", V{}},
          {"not json", V{}},
          {"", V{}},
      }) {
    EXPECT_EQ(parse_model_ids(c.body), c.ids) << c.body;
  }
}

TEST(LocalApiParsing, FirstModel) {
  struct Case {
    const char* body;
    std::optional<std::string> model;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"data":[{"id":"qwen"},{"id":"b"}]})", "qwen"},
           {R"({"data":[{"id":5}],"models":[{"name":"m"}]})", "m"},
           {R"({"data":[],"models":[{"id":"only-id"}]})", "only-id"},
           {R"({"models":[{"name":7,"id":"x"}]})", std::nullopt},
           {R"({"models":[]})", std::nullopt},
           {"<html>", std::nullopt},
       }) {
    EXPECT_EQ(parse_first_model(c.body), c.model) << c.body;
  }
}

TEST(LocalApiParsing, ChatRequestBody) {
  EXPECT_EQ(build_chat_request("llama3.2", "Merhaba \"dünya\"", Lang::Tr),
            R"({"model":"llama3.2","messages":[{"role":"system","content":"Sen Vontari RO Rirado )"
            R"(üzerinden çalışan yardımcı bir yapay zekâ asistanısın. Net, kısa ve doğrudan yanıt )"
            R"(ver."},{"role":"user","content":"Merhaba \"dünya\""}],"stream":false})");
  auto en = nlohmann::json::parse(build_chat_request("m", "hi", Lang::En));
  EXPECT_EQ(en["messages"][0]["content"],
            "You are a helpful AI assistant running via Vontari RO Rirado. Provide clear, "
            "concise, and direct answers.");
}

TEST(LocalApiParsing, UsageOfTheAnswer) {
  struct Case {
    std::string name;
    std::string body;
    std::optional<Usage> usage;
  };
  const std::string choice = R"("choices":[{"message":{"content":"hi"}}])";
  const Case cases[] = {
      {"the OpenAI shape",
       "{" + choice + R"(,"usage":{"prompt_tokens":31,"completion_tokens":7,"total_tokens":38}})",
       Usage{31, 7, std::nullopt}},
      {"no usage", "{" + choice + "}", std::nullopt},
      {"null usage", "{" + choice + R"(,"usage":null})", std::nullopt},
      {"only the prompt counted", "{" + choice + R"(,"usage":{"prompt_tokens":31}})",
       Usage{31, std::nullopt, std::nullopt}},
      {"counts written as whole floats",
       "{" + choice + R"(,"usage":{"prompt_tokens":31.0,"completion_tokens":2}})",
       Usage{31, 2, std::nullopt}},
      {"negative and text counts",
       "{" + choice + R"(,"usage":{"prompt_tokens":-4,"completion_tokens":"7"}})", std::nullopt},
      {"an empty answer still used tokens",
       R"({"choices":[{"message":{"content":""}}],"usage":{"prompt_tokens":3,"completion_tokens":0}})",
       Usage{3, 0, std::nullopt}},
  };
  for (const auto& c : cases) {
    http::Response response;
    response.status = 200;
    response.body = c.body;
    auto out = chat_answer(response, "m", Lang::En);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->usage, c.usage) << c.name;
  }
}

TEST(LocalApiParsing, ConstructionTrimsAndDropsBlanks) {
  LocalApiProvider p(" http://h:1/v1/ ", std::string("  key "), std::string("   "));
  EXPECT_EQ(p.base_url(), "http://h:1/v1");
  EXPECT_EQ(p.api_key(), "key");
  EXPECT_FALSE(p.model());
  EXPECT_EQ(p.name(), "local-api");
  LocalApiProvider q("", std::string(""), std::string(" m "));
  EXPECT_EQ(q.base_url(), "http://127.0.0.1:11434/v1");
  EXPECT_FALSE(q.api_key());
  EXPECT_EQ(q.model(), "m");
}

class LocalApiTest : public ::testing::Test {
 protected:
  template <class T>
  T run(Task<T> task) {
    // block_on needs a default-constructible result, which Result is not.
    return *rt_.block_on([](Task<T> t) -> Task<std::optional<T>> {
      co_return co_await std::move(t);
    }(std::move(task)));
  }
  Result<ProviderOutput> execute(LocalApiProvider& p, std::string prompt = "Hello?") {
    ExecutionContext ctx;
    ctx.room_id = "local";
    ctx.prompt = std::move(prompt);
    return run(p.execute(ctx));
  }
  LocalApiProvider provider(std::optional<std::string> model = std::nullopt,
                            std::optional<std::string> key = std::nullopt, Lang lang = Lang::En) {
    LocalApiProvider p(server_.base_url(), std::move(key), std::move(model));
    p.set_language(lang);
    return p;
  }

  Runtime rt_{2};
  FakeOpenAiServer server_;
};

TEST_F(LocalApiTest, AnswersThroughChatCompletions) {
  server_.set_answer("  \n The answer\u00a0is 42. \u3000\n");
  auto p = provider(std::string("qwen2.5"), std::string("sk-local"));
  auto out = execute(p, "What is it?");
  ASSERT_TRUE(out) << out.error().report();
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->content, "The answer\u00a0is 42.");
  EXPECT_EQ(out->provider_name, "Local AI API");
  EXPECT_EQ(out->model_name, "qwen2.5");
  EXPECT_EQ(out->usage, (Usage{10, 5, std::nullopt}));

  EXPECT_TRUE(server_.model_requests().empty()) << "a set model needs no listing";
  auto chat = server_.chat_requests();
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].header("Authorization"), "Bearer sk-local");
  EXPECT_EQ(chat[0].header("Content-Type"), "application/json");
  EXPECT_EQ(chat[0].body, build_chat_request("qwen2.5", "What is it?", Lang::En));
}

TEST_F(LocalApiTest, TrailingSlashAndNoKey) {
  LocalApiProvider p(server_.base_url() + "/", std::nullopt, std::string("m"));
  p.set_language(Lang::Tr);
  auto out = execute(p);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->provider_name, "Yerel AI API");
  auto chat = server_.chat_requests();
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].path, "/v1/chat/completions");
  EXPECT_FALSE(chat[0].header("Authorization"));
  EXPECT_NE(chat[0].body.find("yapay zekâ asistanısın"), std::string::npos);
}

TEST_F(LocalApiTest, ModelComesFromTheServerWhenNoneIsSet) {
  struct Case {
    std::vector<std::string> ids;
    Shape shape;
    std::string model;
  };
  for (const auto& c : std::vector<Case>{{{"mistral", "llama3.2:latest"}, Shape::OpenAi, "mistral"},
                                         {{"gemma:2b"}, Shape::Ollama, "gemma:2b"},
                                         {{}, Shape::Both, "llama3.2"}}) {
    server_.set_models(c.ids, c.shape);
    auto p = provider(std::nullopt, std::string("k"));
    auto out = execute(p);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->model_name, c.model);
    auto body = nlohmann::json::parse(server_.chat_requests().back().body);
    EXPECT_EQ(body["model"], c.model);
    EXPECT_EQ(server_.model_requests().back().header("Authorization"), "Bearer k");
  }
  server_.set_models_reply(HttpReply::text(500, "boom"));
  auto p = provider();
  EXPECT_EQ(execute(p)->model_name, "llama3.2");
}

TEST_F(LocalApiTest, FailedAnswersAreReportedInTheOutput) {
  struct Case {
    HttpReply reply;
    Lang lang;
    std::string content;
  };
  std::string empty_en = "Local AI API returned an empty response.";
  for (const auto& c : std::vector<Case>{
           {HttpReply::text(500, "model not found"), Lang::En,
            "Local AI API error (HTTP 500): model not found"},
           {HttpReply::text(404, "yok"), Lang::Tr, "Yerel AI API hatası (HTTP 404): yok"},
           {HttpReply::json(FakeOpenAiServer::chat_body(" \n\t ", "m")), Lang::En, empty_en},
           {HttpReply::json(FakeOpenAiServer::chat_body("", "m")), Lang::Tr,
            "Yerel AI API boş yanıt döndürdü."},
           {HttpReply::json(R"({"choices":[]})"), Lang::En, empty_en},
           {HttpReply::json(R"({"object":"chat.completion"})"), Lang::En, empty_en},
           {HttpReply::json(R"({"choices":[{"message":{"content":null}}]})"), Lang::En, empty_en},
           {HttpReply::json(R"([1,2])"), Lang::En, empty_en},
       }) {
    server_.set_chat_reply(c.reply);
    auto p = provider(std::string("m"), std::nullopt, c.lang);
    auto out = execute(p);
    ASSERT_TRUE(out) << c.content;
    EXPECT_FALSE(out->success) << c.content;
    EXPECT_EQ(out->content, c.content);
    EXPECT_EQ(out->model_name, "m");
  }
}

TEST_F(LocalApiTest, BodyThatIsNotJsonIsAnError) {
  server_.set_chat_reply(HttpReply::text(200, "<html>proxy login</html>"));
  auto p = provider(std::string("m"));
  auto out = execute(p);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Invalid JSON response: <html>proxy login</html>");
  ASSERT_NE(out.error().cause(), nullptr);
  EXPECT_NE(out.error().cause()->message().find("parse error"), std::string::npos);

  p.set_language(Lang::Tr);
  out = execute(p);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Geçersiz JSON yanıtı: <html>proxy login</html>");
}

TEST_F(LocalApiTest, UnreachableServer) {
  auto base = server_.base_url();
  auto port = std::to_string(server_.server().port());
  server_.server().stop();
  LocalApiProvider p(base, std::nullopt, std::nullopt);
  p.set_language(Lang::En);
  auto out = execute(p);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->success);
  EXPECT_EQ(out->content, "Could not connect to Local AI API (" + base +
                              "): Could not connect to 127.0.0.1:" + port +
                              ": Connection refused\nMake sure Ollama or LM Studio is running.");
  EXPECT_EQ(out->model_name, "llama3.2");
  EXPECT_EQ(out->provider_name, "Local AI API");

  p.set_language(Lang::Tr);
  out = execute(p);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->content.rfind("Yerel AI API sunucusuna (" + base + ") bağlanılamadı: ", 0), 0u);
  EXPECT_TRUE(
      out->content.ends_with("\nOllama veya LM Studio sunucusunun çalıştığından emin olun."));

  EXPECT_FALSE(run(p.is_available()));
  EXPECT_TRUE(run(p.list_models()).empty());

  // The answer goes into a room: a password in the server's address stays out of it.
  LocalApiProvider with_password("http://user:pa55word@127.0.0.1:" + port + "/v1", std::nullopt,
                                 std::nullopt);
  with_password.set_language(Lang::En);
  out = execute(with_password);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->content.find("pa55word"), std::string::npos) << out->content;
  EXPECT_NE(out->content.find("http://***@127.0.0.1:" + port + "/v1"), std::string::npos)
      << out->content;
}

TEST_F(LocalApiTest, BrokenOrOversizedBodyIsAReadError) {
  HttpReply broken = HttpReply::json(FakeOpenAiServer::chat_body("cut", "m"));
  broken.content_length = broken.body.size() + 100;
  server_.set_chat_reply(broken);
  auto p = provider(std::string("m"));
  auto out = execute(p);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Could not read Local API response");
  ASSERT_NE(out.error().cause(), nullptr);

  // A large answer within the limit is read whole.
  std::string big(3 * 1024 * 1024, 'x');
  server_.set_chat_reply(HttpReply::json(FakeOpenAiServer::chat_body(big, "m")));
  out = execute(p);
  ASSERT_TRUE(out) << out.error().report();
  EXPECT_EQ(out->content.size(), big.size());

  auto options = LocalApiProvider::default_client_options();
  options.max_body_bytes = 1024 * 1024;
  LocalApiProvider limited(server_.base_url(), std::nullopt, std::string("m"), options);
  limited.set_language(Lang::Tr);
  out = execute(limited);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Yerel API yanıtı okunamadı");
}

TEST_F(LocalApiTest, BodyIsDecodedFromItsCharset) {
  auto reply = HttpReply::json("{\"choices\":[{\"message\":{\"content\":\"caf\xe9\"}}]}");
  reply.headers = {{"Content-Type", "application/json; charset=iso-8859-1"}};
  server_.set_chat_reply(reply);
  auto p = provider(std::string("m"));
  auto out = execute(p);
  ASSERT_TRUE(out) << out.error().report();
  EXPECT_EQ(out->content, "café");
}

TEST_F(LocalApiTest, AvailabilityAndListingWithinTheirLimits) {
  server_.set_models({"b", "a", "b"}, Shape::Both);
  auto p = provider(std::nullopt, std::string("k"));
  EXPECT_TRUE(run(p.is_available()));
  EXPECT_EQ(run(p.list_models()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(server_.model_requests().back().header("Authorization"), "Bearer k");

  server_.set_models_reply(HttpReply::text(404, "no"));
  EXPECT_FALSE(run(p.is_available()));
  EXPECT_TRUE(run(p.list_models()).empty());
  server_.set_models_reply(HttpReply::text(200, "not json"));
  EXPECT_TRUE(run(p.is_available()));
  EXPECT_TRUE(run(p.list_models()).empty());

  // A server that never answers in time: both give up at their limit instead of hanging.
  server_.set_models_reply(HttpReply::json(R"({"data":[{"id":"late"}]})").with_delay(10s));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(run(p.is_available()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(run(p.list_models()).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(LocalApiTls, VerifiesTheServerCertificate) {
  const auto& pki = test::TestPki::shared();
  FakeOpenAiServer server(pki.server);
  Runtime rt(2);
  auto dir = fs::temp_directory_path() / ("vrr-local-api-tls-" + std::to_string(::getpid()));
  auto options = LocalApiProvider::default_client_options();
  options.extra_ca_file = pki.write_ca_file(dir);
  auto run = [&](LocalApiProvider& p) {
    ExecutionContext ctx;
    ctx.prompt = "hi";
    return *rt.block_on(
        [](Task<Result<ProviderOutput>> t) -> Task<std::optional<Result<ProviderOutput>>> {
          co_return co_await std::move(t);
        }(p.execute(ctx)));
  };

  LocalApiProvider trusting(server.base_url(), std::nullopt, std::string("m"), options);
  auto out = run(trusting);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->success) << out->content;

  LocalApiProvider strict(server.base_url(), std::nullopt, std::string("m"));
  strict.set_language(Lang::En);
  out = run(strict);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->success);
  EXPECT_NE(out->content.find("certificate verify failed"), std::string::npos) << out->content;
  EXPECT_EQ(server.chat_requests().size(), 1u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vrr::providers
