/*
 * Finds the nearest `.env` file, checks who owns it and who may write to it, and merges its
 * variables into the process environment. merge_dotenv_once() starts from the current folder, and
 * merge_dotenv() then searches, opens, checks, reads and parses in that order. The environment is
 * touched only after the whole file has been read, so a failed read leaves no partial merge.
 */
#include "config/dotenv.hpp"

#include "config/app_config.hpp"
#include "platform/posix_fd.hpp"
#include "util/env.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/strings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>

namespace vrr {

namespace fs = std::filesystem;

namespace {

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  auto first = static_cast<unsigned char>(name.front());
  if (!(std::isalpha(first) || first == '_')) return false;
  for (char c : name) {
    // The character tests need a non-negative argument, and a plain char above 0x7f may be
    // negative.
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || u == '_' || u == '.')) return false;
  }
  return true;
}

// The value part of a line; nothing when a quote is left open or text follows it.
std::optional<std::string> parse_value(std::string_view raw) {
  std::string_view v = trim(raw);
  if (v.empty()) return std::string();
  char q = v.front();
  if (q == '\'' || q == '"') {
    std::string out;
    size_t i = 1;
    for (; i < v.size(); ++i) {
      char c = v[i];
      if (c == q) break;
      // Escapes count only inside double quotes. Taking the next character here keeps an escaped
      // quote from ending the value: "a\"b" gives a"b.
      if (q == '"' && c == '\\' && i + 1 < v.size()) {
        char n = v[++i];
        switch (n) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case 'r':
            out += '\r';
            break;
          default:
            out += n;
            break;
        }
        continue;
      }
      out += c;
    }
    if (i >= v.size()) return std::nullopt;  // unterminated
    std::string_view rest = trim(v.substr(i + 1));
    if (!rest.empty() && rest.front() != '#') return std::nullopt;
    return out;
  }
  // The blank before # is required, so a#b stays whole while a #b becomes a. The tab cut works on
  // what the first cut left, so the earlier of the two comments decides.
  if (auto hash = v.find(" #"); hash != std::string_view::npos) v = v.substr(0, hash);
  if (auto hash = v.find("\t#"); hash != std::string_view::npos) v = v.substr(0, hash);
  return std::string(trim(v));
}

}  // namespace

// Entries keep file order, and repeated names are all returned. Splitting into lines comes first,
// so a quoted value cannot span two lines.
std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& raw_line : split(content, '\n')) {
    std::string_view line = trim(raw_line);
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, 7) == "export " || line.substr(0, 7) == "export\t") {
      line = trim(line.substr(7));
    }
    // The first = splits the line, so A=b=c gives A the value b=c.
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, eq));
    if (!valid_name(name)) continue;
    auto value = parse_value(line.substr(eq + 1));
    if (!value) continue;
    out.emplace_back(std::string(name), std::move(*value));
  }
  return out;
}

std::vector<fs::path> dotenv_search_dirs(const fs::path& start, const fs::path& home) {
  const fs::path from = real_folder(start);
  const fs::path top = real_folder(home);
  std::vector<fs::path> dirs{from};
  if (!path_is_within(top, from)) return dirs;
  // From /home/u/a/b with home /home/u this adds /home/u/a and then /home/u. The
  // has_relative_path() test ends the walk at the root, whose parent is itself.
  for (fs::path dir = from; dir != top && dir.has_relative_path();) {
    dir = dir.parent_path();
    dirs.push_back(dir);
  }
  return dirs;
}

bool dotenv_trusted(unsigned owner, unsigned mode, unsigned user) {
  // 022 covers the write bits of group and others: 0644 passes, 0664 does not. File type bits in
  // the mode do not affect the test.
  return (owner == user || owner == 0) && (mode & 022) == 0;
}

std::optional<fs::path> find_dotenv(const fs::path& start, const fs::path& home) {
  for (const fs::path& dir : dotenv_search_dirs(start, home)) {
    std::error_code ec;
    auto candidate = dir / ".env";
    // The error code form makes a folder that cannot be examined count as having no file, instead
    // of throwing.
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

DotenvMerge merge_dotenv(const fs::path& start, const fs::path& home) {
  DotenvMerge done;
  done.file = find_dotenv(start, home);
  if (!done.file) return done;
  // The checks look at the file that is read, not at the name, which may be swapped between.
  platform::Fd fd(::open(done.file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  // O_NONBLOCK keeps the open from waiting on a pipe, and S_ISREG then turns it away. In this case
  // `file` is set but `refused` stays empty.
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return done;
  if (!dotenv_trusted(st.st_uid, st.st_mode, static_cast<unsigned>(::geteuid()))) {
    done.refused = st.st_mode & 022 ? "others can change it" : "it belongs to another user";
    log::get("vontari_ro_rirado::config")
        ->warn("⚠️ Ignoring {}: {}", done.file->string(), *done.refused);
    return done;
  }
  std::string content;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done;
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  for (const auto& [name, value] : parse_dotenv(content)) {
    // The lookup runs again for each entry, so with A=1 and then A=2 in the file, A ends up as 1.
    if (!get_env(name)) set_env(name, value);
  }
  return done;
}

void merge_dotenv_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    // When the current folder cannot be determined nothing is merged, and the flag is still used
    // up, so later calls do not try again.
    if (!ec) merge_dotenv(cwd, AppConfig::user_home_dir());
  });
}

}  // namespace vrr
