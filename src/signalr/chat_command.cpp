#include "signalr/chat_command.hpp"

#include "util/strings.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace vrr::signalr {
namespace {

// Byte length of the white-space code point starting at `pos`, or 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  auto i = static_cast<int32_t>(pos);
  auto n = static_cast<int32_t>(s.size());
  UChar32 c = 0;
  U8_NEXT(s.data(), i, n, c);
  if (c < 0 || !u_isUWhiteSpace(c)) return 0;
  return static_cast<std::size_t>(i) - pos;
}

// Position of the first white-space code point at or after `from`, or npos.
std::size_t find_space(std::string_view s, std::size_t from) {
  std::size_t pos = from;
  while (pos < s.size()) {
    if (space_at(s, pos) != 0) return pos;
    auto i = static_cast<int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
    pos = static_cast<std::size_t>(i);
  }
  return std::string_view::npos;
}

std::string_view skip_spaces(std::string_view s) {
  std::size_t pos = 0;
  while (std::size_t len = space_at(s, pos)) pos += len;
  return s.substr(pos);
}

// The text up to the first white space, and the trimmed rest.
std::pair<std::string_view, std::string_view> split_first_word(std::string_view s) {
  std::size_t cut = find_space(s, 0);
  if (cut == std::string_view::npos) return {s, {}};
  return {s.substr(0, cut), trim_unicode(s.substr(cut))};
}

bool has_space(std::string_view s) {
  return find_space(s, 0) != std::string_view::npos;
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

std::string_view trim_unicode(std::string_view text) {
  text = skip_spaces(text);
  // Walk forward remembering where the last non-space code point ended: UTF-8 cannot be
  // decoded backwards without knowing where a sequence starts.
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (std::size_t len = space_at(text, pos)) {
      pos += len;
      continue;
    }
    auto i = static_cast<int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    pos = static_cast<std::size_t>(i);
    end = pos;
  }
  return text.substr(0, end);
}

std::string lower_unicode(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string strip_leading_mention_for_slash(std::string_view text) {
  std::string_view t = trim_unicode(text);
  if (t.size() > 1 && t.front() == '@') {
    std::size_t cut = find_space(t, 1);
    if (cut != std::string_view::npos) {
      std::string_view rest = skip_spaces(t.substr(cut));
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
  // `head`, `args` and `word` below are views into this string, so it has to stay a named local
  // until the function returns. The commands copy their words out of it.
  std::string stripped = strip_leading_mention_for_slash(text);
  if (stripped.empty() || stripped.front() != '/') return std::nullopt;
  auto [head, args] = split_first_word(stripped);
  std::string command = lower_unicode(head);
  std::string_view word = split_first_word(args).first;

  if (one_of(command, kLanguageWords)) {
    if (args.empty()) return cmd::LanguageShow{};
    // Only the first word counts here, so "/lang reset please" still resets. The model and
    // workspace branches test the whole argument instead.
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
    // `args` is already trimmed, so a space inside it proves that a non-empty message follows the
    // model name. "/model m1 explain this" gives model "m1" and message "explain this". This test
    // runs before the reset check, so "/model reset now" is a one-shot for a model called "reset".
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
    // The whole argument is kept, not its first word, so a folder name with spaces arrives
    // complete.
    return cmd::WorkspaceSet{std::string(args)};
  }
  return std::nullopt;
}

// The text must match entirely: "/stop" is a command, "/stop now" is not. Two entries have no
// slash and work as plain words.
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
  return std::nullopt;
}

}  // namespace vrr::signalr
