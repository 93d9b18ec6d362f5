// `service ...`: autostart registration and control of background instances.

#include "main/commands.hpp"
#include "service/service_manager.hpp"

namespace vrr::app {

// The configuration is left unnamed because it is not used: provider and model come from the
// options alone.
Task<Status> cmd_service_install(AppConfig, ServiceInstallOptions options) {
  service::ServiceManager manager;
  co_return manager.install(options.provider, options.model);
}

Task<Status> cmd_service(AppConfig, ServiceAction action) {
  service::ServiceManager manager;
  // Each ServiceAction value returns from its own case, so the final co_return is reached only for
  // a value outside the enumeration.
  switch (action) {
    case ServiceAction::Uninstall:
      co_return manager.uninstall();
    case ServiceAction::Status:
      co_return manager.status();
    case ServiceAction::Start:
      co_return manager.start();
    case ServiceAction::Stop:
      co_return manager.stop();
    case ServiceAction::Restart:
      co_return manager.restart();
  }
  co_return Status{};
}

}  // namespace vrr::app
