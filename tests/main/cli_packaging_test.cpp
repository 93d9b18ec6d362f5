// The files the package installs beside the program say what the program does: the shell
// completion offers the commands and options of its help, and the packaged user unit is the one
// `service install` writes.

#include "main/cli.hpp"
#include "service/autostart_text.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

const fs::path kPackaging = fs::path(VRR_TEST_FAKES_DIR) / ".." / ".." / "packaging";

std::string help_of(std::vector<std::string> args) {
  args.push_back("--help");
  std::ostringstream out, err;
  parse_cli(args, out, err);
  return out.str();
}

// The names in a section of the help ("Options:" or "Subcommands:"): each entry's first word,
// split at commas ("-p,--port PORT" gives -p and --port).
Words help_section(const std::string& help, std::string_view title) {
  Words names;
  std::istringstream in(help);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.starts_with(" ")) {
      inside = line == title;
      continue;
    }
    if (!inside) continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    for (const std::string& name : split(first, ',')) names.insert(name);
  }
  return names;
}

Words words_of(const std::string& text) {
  Words out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

struct Completion {
  Words commands, service_commands;
  std::map<std::string, Words> options;  // by case label; "" before any command
};

Completion read_completion() {
  auto text = read_file(kPackaging / "bash-completion");
  EXPECT_TRUE(text);
  Completion c;
  std::smatch m;
  const std::string t = text.value_or("");
  if (std::regex_search(t, m, std::regex("local commands=\"([^\"]*)\""))) {
    c.commands = words_of(m[1]);
  }
  if (std::regex_search(t, m, std::regex("local service_commands=\"([^\"]*)\""))) {
    c.service_commands = words_of(m[1]);
  }
  const std::regex option_case("\\n\\s*([^\\n()]*)\\) options=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(t.begin(), t.end(), option_case);
       it != std::sregex_iterator(); ++it) {
    for (std::string label : split((*it)[1].str(), '|')) {
      label = std::string(trim(label));
      if (label == "\"\"") label.clear();
      c.options[label] = words_of((*it)[2]);
    }
  }
  return c;
}

TEST(PackagedCompletion, OffersTheCommandsAndOptionsOfTheHelp) {
  const Completion c = read_completion();
  EXPECT_EQ(c.commands, help_section(help_of({}), "Subcommands:"));
  EXPECT_EQ(c.service_commands, help_section(help_of({"service"}), "Subcommands:"));
  EXPECT_EQ(c.options.at(""), help_section(help_of({}), "Options:"));
  for (const std::string& command : c.commands) {
    // The service's own options are those of its sub-commands' default case.
    const std::string label = command == "service" ? "*" : command;
    ASSERT_TRUE(c.options.contains(label)) << command;
    EXPECT_EQ(c.options.at(label), help_section(help_of({command}), "Options:")) << command;
  }
  for (const std::string& sub : c.service_commands) {
    const std::string label = c.options.contains(sub) ? sub : "*";
    EXPECT_EQ(c.options.at(label), help_section(help_of({"service", sub}), "Options:")) << sub;
  }
}

// The text without the lines that start with one of `prefixes`.
std::string without_lines(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  std::string out;
  for (const std::string& line : split(text, '\n')) {
    bool drop = false;
    for (auto p : prefixes) drop = drop || line.starts_with(p);
    if (!drop) out += line + "\n";
  }
  return out;
}

TEST(PackagedUserUnit, IsTheUnitServiceInstallWritesForTheInstalledProgram) {
  auto packaged = read_file(kPackaging / "vontari-ro-rirado.service");
  ASSERT_TRUE(packaged);
  auto written = service::systemd_unit("/usr/bin/vontari-ro-rirado", "/home/someone/.vontari");
  ASSERT_TRUE(written);
  // The packaged unit leaves the output to the journal: the log folder may not exist yet.
  EXPECT_EQ(without_lines(*packaged, {"#"}),
            without_lines(*written, {"StandardOutput=", "StandardError="}));
}

}  // namespace
}  // namespace vrr::app
