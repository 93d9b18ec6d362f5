#include "util/log.hpp"

#include "util/redact.hpp"
#include "util/strings.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace vrr::log {
namespace {

using Console = spdlog::sinks::stdout_color_sink_mt;
// Every logger writes to this one; what it forwards to can change while they log.
using Target = spdlog::sinks::dist_sink_mt;

std::mutex g_mutex;
std::shared_ptr<Console> g_console;
std::shared_ptr<Target> g_sink;
Filter g_filter;

spdlog::color_mode color_mode_from_env() {
  const char* no_color = std::getenv("NO_COLOR");
  return (no_color != nullptr && *no_color != '\0') ? spdlog::color_mode::never
                                                    : spdlog::color_mode::automatic;
}

// The message as the log shows it: one line, no terminal control from chat text, no URL
// credentials.
class SafeMessage final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    const std::string safe = escape_control_chars(strip_url_credentials(payload));
    dest.append(safe.data(), safe.data() + safe.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<SafeMessage>();
  }
};

std::unique_ptr<spdlog::formatter> line_format() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<SafeMessage>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %n: %*");
  return formatter;
}

// Callers hold g_mutex.
std::shared_ptr<Target> shared_sink() {
  if (!g_sink) {
    g_console = std::make_shared<Console>(color_mode_from_env());
    g_console->set_formatter(line_format());
    g_sink = std::make_shared<Target>();
    g_sink->add_sink(g_console);
  }
  return g_sink;
}

std::optional<spdlog::level::level_enum> level_from_name(std::string_view name) {
  std::string n = to_lower_ascii(trim(name));
  using L = spdlog::level::level_enum;
  if (n == "trace") return L::trace;
  if (n == "debug") return L::debug;
  if (n == "info") return L::info;
  if (n == "warn" || n == "warning") return L::warn;
  if (n == "error" || n == "err") return L::err;
  if (n == "critical") return L::critical;
  if (n == "off") return L::off;
  return std::nullopt;
}

}  // namespace

std::optional<Filter> parse_filter(std::string_view text) {
  Filter f;
  bool any = false;
  for (const std::string& piece : split(text, ',')) {
    std::string_view d = trim(piece);
    if (d.empty()) continue;
    auto eq = d.find('=');
    if (eq == std::string_view::npos) {
      auto level = level_from_name(d);
      if (!level) return std::nullopt;
      f.global = level;
    } else {
      std::string module(trim(d.substr(0, eq)));
      auto level = level_from_name(d.substr(eq + 1));
      if (module.empty() || !level) return std::nullopt;
      f.modules.emplace_back(std::move(module), *level);
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return f;
}

spdlog::level::level_enum level_for(const Filter& filter, std::string_view module) {
  size_t best = 0;
  std::optional<spdlog::level::level_enum> found;
  for (const auto& [prefix, level] : filter.modules) {
    bool covers =
        module == prefix || (module.size() > prefix.size() && module.starts_with(prefix) &&
                             module.substr(prefix.size(), 2) == "::");
    if (covers && prefix.size() >= best) {
      best = prefix.size();
      found = level;
    }
  }
  if (found) return *found;
  return filter.global.value_or(spdlog::level::info);
}

void init() {
  std::lock_guard g(g_mutex);
  shared_sink();
  g_console->set_color_mode(color_mode_from_env());
  g_filter = Filter{};
  if (const char* text = std::getenv("VONTARI_LOG"); text != nullptr) {
    if (auto f = parse_filter(text)) g_filter = std::move(*f);
  }
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) {
    logger->set_level(level_for(g_filter, logger->name()));
  });
}

std::shared_ptr<spdlog::logger> get(std::string_view module) {
  std::string name(module);
  if (auto existing = spdlog::get(name)) return existing;
  std::lock_guard g(g_mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
  logger->set_level(level_for(g_filter, name));
  spdlog::register_logger(logger);
  return logger;
}

void set_target(std::shared_ptr<spdlog::sinks::sink> sink) {
  std::lock_guard g(g_mutex);
  auto target = shared_sink();
  if (!sink) {
    target->set_sinks({g_console});
    return;
  }
  sink->set_formatter(line_format());
  target->set_sinks({std::move(sink)});
}

std::string debug_opt(const std::optional<std::string>& value) {
  if (!value) return "None";
  return "Some(\"" + *value + "\")";
}

}  // namespace vrr::log
