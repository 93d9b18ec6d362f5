#include "util/log.hpp"

#include <spdlog/cfg/helpers.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace vrr::log {
namespace {

std::mutex g_mutex;
spdlog::sink_ptr g_sink;

spdlog::sink_ptr shared_sink() {
  if (!g_sink) {
    const char* no_color = std::getenv("NO_COLOR");
    auto mode = (no_color != nullptr && *no_color != '\0') ? spdlog::color_mode::never
                                                           : spdlog::color_mode::automatic;
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %n: %v", spdlog::pattern_time_type::utc));
    g_sink = sink;
  }
  return g_sink;
}

}  // namespace

void init() {
  {
    std::lock_guard g(g_mutex);
    g_sink.reset();
    shared_sink();
  }
  spdlog::drop_all();
  spdlog::set_level(spdlog::level::info);
  if (const char* filter = std::getenv("VONTARI_LOG"); filter != nullptr && *filter != '\0') {
    try {
      spdlog::cfg::helpers::load_levels(filter);
    } catch (...) {
      spdlog::set_level(spdlog::level::info);
    }
  }
}

std::shared_ptr<spdlog::logger> get(std::string_view module) {
  std::string name(module);
  if (auto existing = spdlog::get(name)) return existing;
  std::lock_guard g(g_mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
  spdlog::initialize_logger(logger);  // applies the levels loaded by init()
  return logger;
}

}  // namespace vrr::log
