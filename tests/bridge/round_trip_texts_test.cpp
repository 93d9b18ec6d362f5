#include "bridge/round_trip_texts.hpp"
#include "platform/processes.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

RoomOverride room(std::optional<std::string> provider, std::optional<std::string> model = {},
                  std::optional<std::string> workspace = {}) {
  RoomOverride r;
  r.provider = std::move(provider);
  r.model = std::move(model);
  r.workspace_dir = std::move(workspace);
  return r;
}

TEST(RoundTripTexts, EngineModelAndWorkspaceChoice) {
  AppConfig cfg;
  cfg.provider = "codex";
  cfg.model = "cfg-model";
  cfg.workspace_dir = "/cfg";
  EXPECT_EQ(room_engine(false, std::nullopt, cfg), Engine::Codex);
  EXPECT_EQ(room_engine(false, room("claude"), cfg), Engine::ClaudeCode);
  EXPECT_EQ(room_engine(true, room("claude"), cfg), Engine::Shell);
  cfg.provider = "nonsense";
  EXPECT_EQ(room_engine(false, std::nullopt, cfg), Engine::Antigravity);
  EXPECT_EQ(room_engine(false, room("ollama"), cfg), Engine::LocalApi);

  EXPECT_EQ(choose_model(std::nullopt, std::nullopt, cfg), "cfg-model");
  EXPECT_EQ(choose_model(std::nullopt, room(std::nullopt, "room-model"), cfg), "room-model");
  EXPECT_EQ(choose_model(std::string("gpt-5"), room(std::nullopt, "room-model"), cfg), "gpt-5");
  cfg.model.reset();
  EXPECT_EQ(choose_model(std::nullopt, std::nullopt, cfg), std::nullopt);

  EXPECT_EQ(choose_workspace(std::nullopt, cfg), "/cfg");
  EXPECT_EQ(choose_workspace(room(std::nullopt, std::nullopt, "/room"), cfg), "/room");
}

TEST(RoundTripTexts, ShellPermission) {
  using Id = std::optional<std::string>;
  const Id none;
  struct Case {
    bool approve;
    std::vector<std::string> allowed;
    Id event_author;
    Id text_author;
    bool permitted;
  } cases[] = {
      {false, {}, "u1", "u1", false},  // no auto-approval
      {true, {}, "u1", "u1", true},
      {true, {}, "u1", "u2", true},   // no list: every known member
      {true, {}, none, "u1", false},  // an unknown author is refused
      {true, {}, "u1", none, false},
      {true, {}, "", "u1", false},
      {true, {"u1"}, "u1", "u1", true},
      {true, {"u1"}, "u2", "u2", false},
      {true, {"u1"}, "U1", "U1", false},
      // A permitted editor of a stranger's text, and a stranger editing a permitted text.
      {true, {"u1"}, "u1", "stranger", false},
      {true, {"u1"}, "stranger", "u1", false},
      {true, {"u1"}, "u1", none, false},
      {true, {"u1", "u2"}, "u1", "u2", true},
      {false, {"u1"}, "u1", "u1", false},
  };
  for (const auto& c : cases) {
    AppConfig cfg;
    cfg.auto_approve_shell = c.approve;
    cfg.allowed_shell_user_ids = c.allowed;
    EXPECT_EQ(shell_permitted(cfg, c.event_author, c.text_author), c.permitted)
        << c.event_author.value_or("-") << " / " << c.text_author.value_or("-");
  }
}

TEST(RoundTripTexts, ShellRefusal) {
  EXPECT_EQ(shell_refusal_text(Lang::En),
            "🔒 **Security Block:** Direct local `shell` commands are disabled by default for "
            "security, or your account is not authorized.\n\n*To enable, start the bridge with "
            "`--auto-approve` (`AUTO_APPROVE_SHELL=true`) and configure "
            "`VONTARI_ALLOWED_SHELL_USERS`.*");
  EXPECT_TRUE(shell_refusal_text(Lang::Tr).starts_with("🔒 **Güvenlik Engeli:** Doğrudan yerel"));
}

TEST(RoundTripTexts, NotReadyTexts) {
  EXPECT_EQ(not_ready_text("local-api", Lang::En, "http://127.0.0.1:11434/v1", std::nullopt),
            "⚠️ **AI Provider Not Ready!**\n\nCannot reach Local AI API server "
            "(`http://127.0.0.1:11434/v1`). Is Ollama or LM Studio running?");
  EXPECT_EQ(not_ready_text("local-api", Lang::Tr, "http://h:1/v1", std::nullopt),
            "⚠️ **Yapay Zekâ Sağlayıcısı Hazır Değil!**\n\nYerel AI API sunucusuna "
            "(`http://h:1/v1`) erişilemiyor. Ollama veya LM Studio çalışıyor mu?");
  EXPECT_EQ(not_ready_text("mystery", Lang::En, "", std::nullopt),
            "⚠️ **AI Provider Not Ready!**\n\n`mystery` CLI was not found on `PATH`.");

  providers::CliInstallSpec spec;
  spec.label = "Claude Code";
  spec.binary = "claude";
  spec.unix_guide_command = "npm i -g claude";
  spec.windows_guide_command = "npm i -g claude";
  spec.login_hint_en = "Run claude once to sign in.";
  spec.login_hint_tr = "Giriş için claude komutunu bir kez çalıştırın.";
  EXPECT_EQ(not_ready_text("claude-code", Lang::En, "", spec),
            "⚠️ **AI Provider Not Ready!**\n\n`Claude Code` CLI (`claude`) is not installed on "
            "this computer.\n\n**Installation options:**\n- Install with 1 click from the local "
            "dashboard (`http://127.0.0.1:3721`)\n- Run `vontari-ro-rirado setup` in your "
            "terminal\n- Direct install:\n```\nnpm i -g claude\n```\n\n_Run claude once to sign "
            "in._");
  EXPECT_EQ(not_ready_text("claude-code", Lang::Tr, "", spec),
            "⚠️ **Yapay Zekâ Sağlayıcısı Hazır Değil!**\n\n`Claude Code` CLI aracı "
            "(`claude`) "
            "bu "
            "bilgisayarda kurulu değil.\n\n**Kurulum seçenekleri:**\n- Yerel panelden "
            "(`http://127.0.0.1:3721`) tek tıkla kurabilirsiniz\n- Terminalde `vontari-ro-rirado "
            "setup` çalıştırabilirsiniz\n- Doğrudan kurulum:\n```\nnpm i -g claude\n```\n\n_Giriş "
            "için claude komutunu bir kez çalıştırın._");
}

TEST(RoundTripTexts, AttachmentBlock) {
  // A prompt that sh runs gets each path as one quoted word.
  EXPECT_EQ(platform::sh_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(attachment_content("ls", {"/d/$(touch x);`id`.png", "/d/a'b.pdf"}, true),
            "ls\n\n[Kullanıcının Gönderdiği Ekli Dosyalar]:\n- '/d/$(touch x);`id`.png'\n"
            "- '/d/a'\\''b.pdf'\n");
  EXPECT_EQ(attachment_content("look", {}), "look");
  EXPECT_EQ(attachment_content("look", {"/h/.vontari/downloads/f1/a.png"}),
            "look\n\n[Kullanıcının Gönderdiği Ekli Dosyalar]:\n- /h/.vontari/downloads/f1/a.png\n");
  EXPECT_EQ(attachment_content("", {"/x/a.png", "/x/b.pdf"}),
            "Kullanıcı aşağıdaki dosya/görsel ek(ler)ini gönderdi. Lütfen içeriğini inceleyip "
            "yanıtla:\n\n[Kullanıcının Gönderdiği Ekli Dosyalar]:\n- /x/a.png\n- /x/b.pdf\n");
}

TEST(RoundTripTexts, PromptWithoutHistoryIsTheContent) {
  EXPECT_EQ(prompt_with_history("hi", "Room", "r1", 3, std::nullopt, {}), "hi");
}

TEST(RoundTripTexts, PromptCarriesTheLastEightEntriesCut) {
  ConversationHistory h;
  for (int i = 0; i < 10; ++i) {
    h.push_turns("r1", "Ayşe", "q" + std::to_string(i), std::string(500, 'a' + i));
  }
  const auto& entries = *h.get("r1");
  ASSERT_EQ(entries.size(), 20u);
  std::string expected =
      "Sen Vontari RO Rirado üzerinden çalışan yapay zekâ asistanısın. Konu/Oda: 'Standup' (ID: "
      "r1, Tip: 2). Konuşma geçmişini dikkate alarak yanıt ver.\n\n---\n[Konuşma Geçmişi]:\n";
  for (int i = 6; i < 10; ++i) {
    expected += "Ayşe: q" + std::to_string(i) + "\n";
    expected += "Vontari RO Rirado: " + std::string(400, 'a' + i) + "\n";
  }
  expected += "\n[Yeni Kullanıcı Mesajı - Ayşe]:\nnext\n---";
  EXPECT_EQ(prompt_with_history("next", "Standup", "r1", 2, std::string("Ayşe"), entries),
            expected);
  // Without a sender name the default speaker is used; cuts count characters, not bytes.
  std::vector<HistoryEntry> one = {{"Ali", std::string(399, 'x') + "şşş"}};
  auto p = prompt_with_history("n", "T", "r", 3, std::nullopt, one);
  EXPECT_NE(p.find("Ali: " + std::string(399, 'x') + "ş\n"), std::string::npos);
  EXPECT_NE(p.find("[Yeni Kullanıcı Mesajı - Kullanıcı]:\nn\n---"), std::string::npos);
}

TEST(RoundTripTexts, EnginesThatKeepTheConversation) {
  EXPECT_TRUE(engine_keeps_conversation(Engine::Antigravity, false));
  EXPECT_TRUE(engine_keeps_conversation(Engine::ClaudeCode, true));
  EXPECT_TRUE(engine_keeps_conversation(Engine::Codex, true));
  EXPECT_FALSE(engine_keeps_conversation(Engine::ClaudeCode, false));
  EXPECT_FALSE(engine_keeps_conversation(Engine::Codex, false));
  EXPECT_FALSE(engine_keeps_conversation(Engine::LocalApi, true));
  // A preamble would be run as part of the command line.
  EXPECT_TRUE(engine_keeps_conversation(Engine::Shell, false));
}

TEST(RoundTripTexts, ErrorTexts) {
  EXPECT_EQ(engine_error_content(Lang::En, "boom"),
            "An error occurred or the connection was lost while running the AI engine:\nboom");
  EXPECT_EQ(engine_error_content(Lang::Tr, "boom"),
            "Yapay zekâ aracı çalıştırılırken hata oluştu veya bağlantı koptu:\nboom");
  EXPECT_EQ(error_comment_text(Lang::En, "Claude Code", "  failed badly \n"),
            "⚠️ **Vontari RO Rirado Error** (`Claude Code`)\n\n---\n\nfailed badly");
  EXPECT_EQ(error_comment_text(Lang::Tr, "Local Shell", "x"),
            "⚠️ **Vontari RO Rirado Hatası** (`Local Shell`)\n\n---\n\nx");
}

}  // namespace
}  // namespace vrr::bridge
