/*
 * Puts a new executable in place of the old one by way of a temporary file in the same folder.
 * apply_update writes the bytes to that file and hands it to install_update_file, which checks the
 * ELF header, copies the permissions, flushes and renames, in that order. Permissions, flush and
 * rename go through SwapSteps, so a caller can replace each of them. Until the rename succeeds,
 * the old executable is untouched.
 */
#include "updater/swap.hpp"

#include "platform/platform.hpp"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>

namespace vrr::updater {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

std::error_code fsync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code ec;
  // errno is taken here because close may overwrite it.
  if (::fsync(fd) != 0) ec = last_error();
  ::close(fd);
  return ec;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

constexpr std::uint16_t build_machine() {
#if defined(__x86_64__)
  return EM_X86_64;
#elif defined(__aarch64__)
  return EM_AARCH64;
#elif defined(__arm__)
  return EM_ARM;
#elif defined(__i386__)
  return EM_386;
#elif defined(__riscv)
  return EM_RISCV;
#else
  return EM_NONE;
#endif
}

}  // namespace

SwapSteps SwapSteps::real() {
  SwapSteps s;
  s.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  s.set_permissions = [](const fs::path& p, fs::perms perms) {
    std::error_code ec;
    fs::permissions(p, perms, fs::perm_options::replace, ec);
    return ec;
  };
  s.sync = [](const fs::path& p) { return fsync_path(p, O_RDONLY); };
  return s;
}

bool is_platform_executable(std::string_view head) {
  // The shorter header is enough: ELF32 has 52 bytes, and the fields read below end at byte 20.
  if (head.size() < sizeof(Elf64_Ehdr) && head.size() < sizeof(Elf32_Ehdr)) return false;
  if (std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) return false;
  const bool is64 = head[EI_CLASS] == ELFCLASS64;
  // A 64-bit build takes only 64-bit files, a 32-bit build only 32-bit ones.
  if (is64 != (sizeof(void*) == 8)) return false;
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
  // e_type and e_machine sit at the same offsets in both classes, in the file's byte order,
  // which is this machine's for a file it can run.
  if (head[EI_DATA] != (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB)) {
    return false;
  }
  std::memcpy(&type, head.data() + offsetof(Elf64_Ehdr, e_type), sizeof type);
  std::memcpy(&machine, head.data() + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
  // ET_DYN counts too, as position-independent executables carry that type.
  return (type == ET_EXEC || type == ET_DYN) && machine == build_machine();
}

fs::path update_temp_path(const fs::path& executable, long pid) {
  return executable.parent_path() / (".vontari_update_" + std::to_string(pid) + ".tmp");
}

Status apply_update(const fs::path& executable, std::string_view bytes, const SwapSteps& steps) {
  // A bare file name such as "runner" has no parent path and is refused before anything is
  // written.
  if (!executable.has_parent_path()) return Error("Çalıştırılabilir dosya dizini bulunamadı");
  const fs::path temp = update_temp_path(executable, platform::process_id());
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the stream state tested next.
    f.close();
    if (!f) {
      remove_quietly(temp);
      return Error::from(last_error()).context("Yeni binary geçici dosyaya yazılamadı");
    }
  }
  return install_update_file(executable, temp, steps);
}

// Takes charge of new_file: each failing return deletes it, so callers need no cleanup of their
// own.
Status install_update_file(const fs::path& executable, const fs::path& new_file,
                           const SwapSteps& steps) {
  if (!executable.has_parent_path()) {
    remove_quietly(new_file);
    return Error("Çalıştırılabilir dosya dizini bulunamadı");
  }
  auto fail = [&](Error e) -> Status {
    remove_quietly(new_file);
    return e;
  };

  std::string head(sizeof(Elf64_Ehdr), '\0');
  {
    std::ifstream f(new_file, std::ios::binary);
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Cut to the bytes really read, so a short or unreadable file fails the size test instead of
    // being judged by its zero padding.
    head.resize(static_cast<size_t>(std::max<std::streamsize>(f.gcount(), 0)));
  }
  if (!is_platform_executable(head)) {
    return fail(Error("İndirilen dosya bu sistem için çalıştırılabilir bir dosya değil",
                      ErrorKind::InvalidData));
  }

  std::error_code ec;
  fs::perms mode = fs::status(executable, ec).permissions();
  if (ec) return fail(Error::from(ec).context("Mevcut dosyanın izinleri okunamadı"));
  // Done before the rename, so the file already has its final mode when it appears under the
  // executable's name.
  if (auto e = steps.set_permissions(new_file, mode)) {
    return fail(Error::from(e).context("Yeni dosyanın izinleri ayarlanamadı"));
  }
  // The content must reach the disk before the name points to it; otherwise a crash after the
  // rename could leave a truncated executable.
  if (auto e = steps.sync(new_file)) {
    return fail(Error::from(e).context("Yeni binary geçici dosyaya yazılamadı"));
  }
  if (auto e = steps.rename(new_file, executable)) {
    return fail(Error::from(e).context("Yeni dosya asıl konuma taşınamadı"));
  }
  // The rename itself reaches the disk with the folder's entry.
  (void)fsync_path(executable.parent_path(), O_RDONLY | O_DIRECTORY);
  // A failed folder flush is not reported, since the new file is already in place by then.
  return {};
}

}  // namespace vrr::updater
