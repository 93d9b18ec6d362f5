#include "main/cli.hpp"

#include "util/strings.hpp"
#include "util/version.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

namespace vrr::app {
namespace {

// A text option whose absence matters: kept as text while parsing, read back by count.
struct OptText {
  // CLI11 keeps a reference to this string, so the object must stay where it is between add() and
  // the end of parsing.
  std::string value;
  CLI::Option* opt = nullptr;

  void add(CLI::App* app, const std::string& names, const std::string& value_name,
           const std::string& help = "") {
    opt = app->add_option(names, value, help)->type_name(value_name);
  }
  std::optional<std::string> get() const {
    // The count shows whether the option was on the command line; the text cannot, because it
    // starts out empty.
    if (opt == nullptr || opt->count() == 0) return std::nullopt;
    return value;
  }
};

struct Grammar {
  CLI::App app{std::string(kAbout), std::string(kProgramName)};

  CLI::App* ui = nullptr;
  // Also the result when no sub-command is given, so its defaults describe a bare start of the
  // program.
  UiOptions ui_opts;

  CLI::App* login = nullptr;
  OptText login_email, login_password, login_api_key, login_api_secret;

  CLI::App* setup = nullptr;
  CLI::App* mcp = nullptr;

  CLI::App* bridge = nullptr;
  OptText bridge_provider, bridge_model;
  BridgeOptions bridge_opts;

  CLI::App* run = nullptr;
  RunOptions run_opts;
  OptText run_provider, run_model;

  CLI::App* status = nullptr;

  CLI::App* history = nullptr;
  HistoryOptions history_opts;
  OptText history_room, history_search;

  CLI::App* update = nullptr;
  UpdateOptions update_opts;
  OptText update_url;

  CLI::App* service = nullptr;
  CLI::App* svc_install = nullptr;
  OptText svc_provider, svc_model;
  CLI::App* svc_uninstall = nullptr;
  CLI::App* svc_status = nullptr;
  CLI::App* svc_start = nullptr;
  CLI::App* svc_stop = nullptr;
  CLI::App* svc_restart = nullptr;

  Grammar() {
    app.set_version_flag("-V,--version",
                         std::string(kProgramName) + " " + std::string(kProgramVersion),
                         "Print version");
    app.require_subcommand(0, 1);

    ui = app.add_subcommand(
        "ui", "Open the modern graphical desktop interface in your browser (GUI Dashboard)");
    ui->add_option("-p,--port", ui_opts.port, "Port to listen on [default: 3721]")
        ->type_name("PORT");
    ui->add_flag("--no-open", ui_opts.no_open, "Do not open browser automatically");
    ui->add_flag("--background", ui_opts.background,
                 "Detach console window on Windows for background autostart");

    login = app.add_subcommand("login", "Login to Vontari account with email/password or API Key");
    login_email.add(login, "-e,--email", "EMAIL");
    login_password.add(login, "-p,--password", "PASSWORD");
    login_api_key.add(login, "--api-key", "API_KEY");
    login_api_secret.add(login, "--api-secret", "API_SECRET");

    setup = app.add_subcommand("setup",
                               "Interactive setup wizard to choose and install missing AI CLIs");
    mcp = app.add_subcommand(
        "mcp", "Sync and configure Vontari MCP Server across Antigravity, Claude Code & Codex");

    bridge = app.add_subcommand(
        "bridge", "Start the real-time SignalR bridge to listen for tasks and route to AI CLI");
    bridge_provider.add(bridge, "-p,--provider", "PROVIDER");
    bridge_model.add(bridge, "-m,--model", "MODEL");
    bridge->add_option("-l,--label", bridge_opts.label)->type_name("LABEL");
    bridge->add_flag("--auto-approve", bridge_opts.auto_approve);

    run = app.add_subcommand("run", "Run a direct one-off prompt or shell command");
    run->add_option("PROMPT", run_opts.prompt)->type_name("PROMPT")->required();
    run_provider.add(run, "-p,--provider", "PROVIDER");
    run_model.add(run, "-m,--model", "MODEL");

    status = app.add_subcommand(
        "status", "Check system status, credentials, and availability of AI CLI tools");

    history = app.add_subcommand(
        "history", "Show answered messages from the local journal, newest first, or search them");
    history_room.add(history, "--room", "ID", "Only messages of this room");
    history_search.add(history, "--search", "TEXT",
                       "Only messages whose prompt or answer has these words");
    history
        ->add_option("--limit", history_opts.limit, "How many messages [default: 50, at most 200]")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    history->add_flag("--json", history_opts.json, "Print the messages as JSON");

    update = app.add_subcommand("update",
                                "Update Vontari RO Rirado to the latest version (self-update)");
    update->add_flag("-c,--check", update_opts.check, "Only check for updates without installing");
    update_url.add(update, "--url", "URL", "Custom download URL or binary file");

    service = app.add_subcommand(
        "service",
        "Manage Vontari RO Rirado as a background service/daemon (autostart on boot/login)");
    service->require_subcommand(1);
    svc_install = service->add_subcommand(
        "install", "Install Vontari Bridge as a background autostart service/daemon");
    svc_provider.add(svc_install, "-p,--provider", "PROVIDER");
    svc_model.add(svc_install, "-m,--model", "MODEL");
    svc_uninstall =
        service->add_subcommand("uninstall", "Uninstall/remove Vontari Bridge autostart service");
    svc_status = service->add_subcommand(
        "status", "Check background service status and autostart registration");
    svc_start = service->add_subcommand("start", "Start the background service now");
    svc_stop = service->add_subcommand("stop", "Stop the running background service");
    svc_restart = service->add_subcommand("restart", "Restart the background service");
  }

  Command chosen() const {
    if (*login) {
      return LoginOptions{login_email.get(), login_password.get(), login_api_key.get(),
                          login_api_secret.get()};
    }
    if (*setup) return SetupCommand{};
    if (*mcp) return McpCommand{};
    if (*bridge) {
      BridgeOptions b = bridge_opts;
      b.provider = bridge_provider.get();
      b.model = bridge_model.get();
      return b;
    }
    if (*run) {
      RunOptions r = run_opts;
      r.provider = run_provider.get();
      r.model = run_model.get();
      return r;
    }
    if (*status) return StatusCommand{};
    if (*history) {
      HistoryOptions h = history_opts;
      h.room = history_room.get();
      h.search = history_search.get();
      return h;
    }
    if (*update) {
      UpdateOptions u = update_opts;
      u.url = update_url.get();
      return u;
    }
    if (*service) {
      if (*svc_install) return ServiceInstallOptions{svc_provider.get(), svc_model.get()};
      if (*svc_uninstall) return ServiceAction::Uninstall;
      if (*svc_status) return ServiceAction::Status;
      if (*svc_start) return ServiceAction::Start;
      if (*svc_stop) return ServiceAction::Stop;
      return ServiceAction::Restart;
    }
    return ui_opts;  // `ui`, or no sub-command at all
  }
};

}  // namespace

ParsedCli parse_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Lives only for this call; the Command returned below holds its own copies of the values.
  Grammar g;
  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    g.app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as exceptions, with code 0, and are printed to `out`;
    // mistakes go to `err`. CLI11 has a separate code for each kind of mistake, such as 106 for a
    // missing required option, and all of them become 2 here.
    int code = g.app.exit(e, out, err);
    return ParsedCli{std::nullopt, code == 0 ? 0 : 2};
  }
  return ParsedCli{g.chosen(), 0};
}

// macOS may add an argument such as "-psn_0_12345" when it launches an application. The grammar
// has no such option, so it must be dropped before parse_cli or the start would end with status 2.
std::vector<std::string> drop_process_serial_args(std::vector<std::string> args) {
  std::erase_if(args, [](const std::string& a) {
    // Arguments may hold invalid UTF-8, so the test works on a repaired copy while the arguments
    // that stay keep their original bytes.
    std::string text = utf8_lossy(a);
    return utf8_length(text) >= 5 && text.starts_with("-psn_");
  });
  return args;
}

bool wants_background(const std::vector<std::string>& args) {
  // Looks at the raw arguments without the grammar, so main can ask before it moves them into the
  // parser.
  return std::find(args.begin(), args.end(), "--background") != args.end();
}

namespace {

struct Dispatcher {
  AppConfig config;
  Task<Status> operator()(UiOptions o) { return cmd_ui(std::move(config), o); }
  Task<Status> operator()(LoginOptions o) { return cmd_login(std::move(config), std::move(o)); }
  Task<Status> operator()(SetupCommand) { return cmd_setup(std::move(config)); }
  Task<Status> operator()(McpCommand) { return cmd_mcp(std::move(config)); }
  Task<Status> operator()(BridgeOptions o) { return cmd_bridge(std::move(config), std::move(o)); }
  Task<Status> operator()(RunOptions o) { return cmd_run(std::move(config), std::move(o)); }
  Task<Status> operator()(StatusCommand) { return cmd_status(std::move(config)); }
  Task<Status> operator()(HistoryOptions o) { return cmd_history(std::move(config), std::move(o)); }
  Task<Status> operator()(UpdateOptions o) { return cmd_update(std::move(config), std::move(o)); }
  Task<Status> operator()(ServiceInstallOptions o) {
    return cmd_service_install(std::move(config), std::move(o));
  }
  Task<Status> operator()(ServiceAction a) { return cmd_service(std::move(config), a); }
};

}  // namespace

Task<Status> dispatch(AppConfig config, Command command) {
  // Not a coroutine itself: it hands back the chosen command's task for the caller to run.
  return std::visit(Dispatcher{std::move(config)}, std::move(command));
}

}  // namespace vrr::app
