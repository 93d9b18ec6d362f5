#include "bridge/chat_command.hpp"

#include "i18n/unicode_text.hpp"
#include "util/strings.hpp"

#include <array>
#include <cstdint>

namespace vrr::bridge {
namespace {

// The text up to the first white space, and the trimmed rest.
std::pair<std::string_view, std::string_view> split_first_word(std::string_view s) {
  std::size_t cut = find_unicode_space(s);
  if (cut == std::string_view::npos) return {s, {}};
  return {s.substr(0, cut), trim_unicode(s.substr(cut))};
}

bool has_space(std::string_view s) {
  return find_unicode_space(s) != std::string_view::npos;
}

template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  for (auto w : words) {
    if (word == w) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 3> kLanguageWords{"/lang", "/language", "/dil"};
constexpr std::array<std::string_view, 4> kEngineListWords{"/engines", "/motors", "/motorlar",
                                                           "/providers"};
constexpr std::array<std::string_view, 4> kEngineWords{"/engine", "/motor", "/provider", "/ai"};
constexpr std::array<std::string_view, 2> kModelListWords{"/models", "/modeller"};
constexpr std::array<std::string_view, 5> kWorkspaceWords{"/workspace", "/dir", "/cwd", "/klasor",
                                                          "/klasör"};

}  // namespace

std::string strip_leading_mention_for_slash(std::string_view text) {
  std::string_view t = trim_unicode(text);
  if (t.size() > 1 && t.front() == '@') {
    std::size_t cut = find_unicode_space(t, 1);
    if (cut != std::string_view::npos) {
      std::string_view rest = trim_unicode_start(t.substr(cut));
      if (!rest.empty() && rest.front() == '/') return std::string(rest);
    }
  }
  return std::string(t);
}

bool is_reset_keyword(std::string_view text) {
  static constexpr std::array<std::string_view, 8> kWords{
      "reset", "clear", "sifirla", "sıfırla", "default", "temizle", "varsayilan", "varsayılan"};
  return one_of(lower_unicode(trim_unicode(text)), kWords);
}

std::optional<ChatCommand> parse_model_motor_command(std::string_view text) {
  std::string stripped = strip_leading_mention_for_slash(text);
  if (stripped.empty() || stripped.front() != '/') return std::nullopt;
  auto [head, args] = split_first_word(stripped);
  std::string command = lower_unicode(head);
  std::string_view word = split_first_word(args).first;

  if (one_of(command, kLanguageWords)) {
    if (args.empty()) return cmd::LanguageShow{};
    if (is_reset_keyword(word) || iequals_ascii(word, "otomatik") || iequals_ascii(word, "auto")) {
      return cmd::LanguageReset{};
    }
    return cmd::LanguageSet{std::string(word)};
  }
  if (one_of(command, kEngineListWords)) return cmd::ListEngines{};
  if (one_of(command, kEngineWords)) {
    if (args.empty()) return cmd::ListEngines{};
    if (is_reset_keyword(word)) return cmd::EngineReset{};
    return cmd::EngineSet{std::string(word)};
  }
  if (one_of(command, kModelListWords)) {
    if (args.empty()) return cmd::ListModels{};
    return cmd::ListModels{std::string(word)};
  }
  if (command == "/model") {
    if (args.empty()) return cmd::ModelShow{};
    if (has_space(args)) {
      auto [model, message] = split_first_word(args);
      return cmd::ModelOneShot{std::string(model), std::string(message)};
    }
    if (is_reset_keyword(args)) return cmd::ModelReset{};
    return cmd::ModelSet{std::string(args)};
  }
  if (one_of(command, kWorkspaceWords)) {
    if (args.empty()) return cmd::WorkspaceShow{};
    if (is_reset_keyword(args)) return cmd::WorkspaceReset{};
    return cmd::WorkspaceSet{std::string(args)};
  }
  return std::nullopt;
}

std::optional<BuiltinCommand> parse_builtin_command(std::string_view command_text) {
  static constexpr std::array<std::string_view, 4> kStop{"/dur", "/stop", "/iptal", "durdur"};
  static constexpr std::array<std::string_view, 4> kClear{"/yeni", "/clear", "/reset",
                                                          "sohbeti temizle"};
  static constexpr std::array<std::string_view, 3> kHelp{"/help", "/yardim", "/yardım"};
  static constexpr std::array<std::string_view, 3> kSummary{"/ozet", "/özet", "/summary"};
  if (one_of(command_text, kStop)) return BuiltinCommand::stop;
  if (one_of(command_text, kClear)) return BuiltinCommand::clear;
  if (one_of(command_text, kHelp)) return BuiltinCommand::help;
  if (one_of(command_text, kSummary)) return BuiltinCommand::summary;
  if (command_text == "/session" || command_text == "/oturum") return BuiltinCommand::session;
  return std::nullopt;
}

}  // namespace vrr::bridge
