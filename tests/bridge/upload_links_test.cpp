#include "bridge/upload_links.hpp"
#include "util/strings.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>

#include <stdlib.h>

namespace vrr::bridge {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

TEST(UploadLinks, LinkPathsEndAtDelimiters) {
  EXPECT_EQ(file_link_paths("See file:///C:/out/chart.PNG)."), Paths{"C:/out/chart.PNG"});
  EXPECT_EQ(file_link_paths("[x](file:///C:/My Files/a b.pdf) and <file:///tmp/r.csv>"),
            (Paths{"C:/My Files/a b.pdf", "/tmp/r.csv"}));
  EXPECT_EQ(file_link_paths("\"file:///tmp/a.png\" 'file:///tmp/b.png' [file:///tmp/c.png]"),
            (Paths{"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}));
  EXPECT_EQ(file_link_paths("file:///tmp/a.png#page=2\nfile:///tmp/b.png  \r\n"),
            (Paths{"/tmp/a.png", "/tmp/b.png"}));
  EXPECT_EQ(file_link_paths("no links here, only http://x/a.png"), Paths{});
  EXPECT_EQ(file_link_paths("file:///"), Paths{"/"});
}

TEST(UploadLinks, Extensions) {
  for (const char* p : {"a.png", "a.JPG", "a.jpeg", "a.webp", "a.gif", "a.svg", "a.pdf", "a.csv",
                        "a.xlsx", "a.docx", "a.pptx", "a.mp3", "a.wav", "a.Mp4", "d/a.zip"}) {
    EXPECT_TRUE(has_uploadable_extension(p)) << p;
  }
  for (const char* p : {"a.exe", "a", "png", "a.png.sh", "a.tar.gz", ".png/x", ""}) {
    EXPECT_FALSE(has_uploadable_extension(p)) << p;
  }
}

TEST(UploadLinks, KeepsExistingFilesOnceInOrder) {
  std::set<std::string> existing = {"C:/out/chart.PNG", "/tmp/b.pdf", "C:/out/a.exe"};
  auto is_file = [&](const std::string& p) { return existing.count(p) != 0; };
  const std::string answer =
      "Here: file:///tmp/b.pdf\nSee file:///C:/out/chart.PNG). Again file:///C:/out/chart.PNG\n"
      "and file:///C:/out/a.exe\nfile:///tmp/missing.png";
  EXPECT_EQ(extract_uploadable_local_files(answer, is_file),
            (Paths{"/tmp/b.pdf", "C:/out/chart.PNG"}));
}

TEST(UploadLinks, PercentEncodedLinksAreDecoded) {
  EXPECT_EQ(file_link_paths("file:///tmp/my%20chart.png"), Paths{"/tmp/my chart.png"});
  EXPECT_EQ(file_link_paths("file:///tmp/%2e%2E/etc/x.pdf"), Paths{"/tmp/../etc/x.pdf"});
  // An encoded "#" is part of the name, a stray "%" stays as written.
  EXPECT_EQ(file_link_paths("file:///tmp/a%23b.png#p"), Paths{"/tmp/a#b.png"});
  EXPECT_EQ(file_link_paths("file:///tmp/100%.png"), Paths{"/tmp/100%.png"});
  EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
}

TEST(UploadLinks, OverlongLinksAreSkippedWithoutCostingMemory) {
  const std::string at_limit = "/" + std::string(kMaxLinkPathBytes - 5, 'a') + ".png";
  const std::string over = "/" + at_limit;
  EXPECT_EQ(file_link_paths("file://" + at_limit + "\n"), Paths{at_limit});
  EXPECT_EQ(file_link_paths("file://" + over + "\nfile:///b.png"), Paths{"/b.png"});
  // Blanks before the end do not count against the limit.
  EXPECT_EQ(file_link_paths("file://" + at_limit + std::string(5000, ' ')), Paths{at_limit});

  // 100,000 links that all run to the same end: decoding each would take 40 GB.
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "file:///";
  text += "x.png";
  std::size_t expected = 0;
  for (std::size_t start = 7; start < text.size(); start += 8) {
    if (text.size() - start <= kMaxLinkPathBytes) ++expected;
  }
  const Paths links = file_link_paths(text);
  ASSERT_EQ(links.size(), expected);
  EXPECT_EQ(links.back(), "/x.png");
  for (const auto& path : links) EXPECT_LE(path.size(), kMaxLinkPathBytes);
  EXPECT_EQ(extract_uploadable_local_files(text, [](const std::string&) { return false; }),
            Paths{});
}

class RunUploads : public ::testing::Test {
 protected:
  RunUploads() {
    std::string tmpl = (fs::temp_directory_path() / "vrr-links-XXXXXX").string();
    dir_ = fs::path(::mkdtemp(tmpl.data()));
    // Everything written before this counts as the owner's, not the run's.
    old_ = dir_ / "old";
    fs::create_directories(old_);
    write(old_ / "contract.pdf", "secret");
    stamp(old_ / "contract.pdf", std::chrono::hours(1));
    policy_.run_started = upload_run_start(started_);
    policy_.work_dir = fs::canonical(dir_);
    policy_.temp_dir = fs::canonical(dir_) / "tmp";
    policy_.user = static_cast<unsigned>(::geteuid());
  }
  ~RunUploads() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string link(const fs::path& p) const { return "file://" + p.string() + "\n"; }
  // The paths collect_run_uploads accepts in `text`, each with its content.
  std::vector<std::pair<std::string, std::string>> accepted(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    for (RunUpload& f : collect_run_uploads(text, policy_)) {
      auto bytes = f.read(policy_.max_bytes);
      out.emplace_back(f.path(), bytes ? *bytes : "<unreadable>");
    }
    return out;
  }

  // Written to `p` `ago` before the run started, as the file system stamps it.
  void stamp(const fs::path& p, std::chrono::system_clock::duration ago) {
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(started_ - ago));
  }

  std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now();
  fs::path dir_;
  fs::path old_;
  UploadPolicy policy_;
};

TEST_F(RunUploads, OnlyWhatTheRunWroteLeavesTheComputer) {
  const fs::path made = dir_ / "out" / "chart.png";
  write(made, "PNG");
  fs::create_symlink(old_ / "contract.pdf", dir_ / "link-to-old.pdf");
  fs::create_symlink(made, dir_ / "link-to-new.png");
  fs::create_directories(dir_ / "folder.png");
  fs::create_symlink(dir_ / "folder.png", dir_ / "link-to-folder.png");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  write(dir_ / "my chart.png", "SPACED");

  struct Case {
    std::string link;
    std::optional<std::string> content;  // none: refused
  } cases[] = {
      {link(made), "PNG"},
      {link(old_ / "contract.pdf"), std::nullopt},
      {link(dir_ / "link-to-old.pdf"), std::nullopt},
      {link(dir_ / "link-to-new.png"), "PNG"},
      {link(dir_ / "link-to-folder.png"), std::nullopt},
      {link(dir_ / "folder.png"), std::nullopt},
      {link(dir_ / "pipe.png"), std::nullopt},
      {link(dir_ / "missing.png"), std::nullopt},
      {link(dir_ / "out" / ".." / "old" / "contract.pdf"), std::nullopt},
      {link(dir_ / "old" / ".." / "out" / "chart.png"), "PNG"},
      {"file://" + (dir_ / "my%20chart.png").string() + "\n", "SPACED"},
      {"file://" + (dir_ / "old").string() + "/%63ontract.pdf\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = accepted(c.link);
    if (c.content) {
      ASSERT_EQ(got.size(), 1u) << c.link;
      EXPECT_EQ(got[0].second, *c.content) << c.link;
    } else {
      EXPECT_TRUE(got.empty()) << c.link;
    }
  }
}

// File times come from a clock that lags the real one by a tick, and FAT keeps even seconds:
// a file the run wrote can carry a time slightly before the run's start.
TEST_F(RunUploads, CoarseFileTimesStillCountAsTheRuns) {
  const fs::path p = dir_ / "report.csv";
  write(p, "x");
  for (auto ago : {std::chrono::milliseconds(10), std::chrono::milliseconds(1999)}) {
    stamp(p, ago);
    EXPECT_EQ(accepted(link(p)).size(), 1u) << ago.count() << " ms";
  }
  stamp(p, std::chrono::seconds(3));
  EXPECT_TRUE(accepted(link(p)).empty());
}

// Other programs write files during a run too (another program's payroll.pdf): only the run's
// working folder and the user's own files in the temporary folder count.
TEST_F(RunUploads, OnlyFilesWhereTheRunWorksLeaveTheComputer) {
  policy_.work_dir = fs::canonical(dir_) / "work";
  const fs::path work = policy_.work_dir, tmp = policy_.temp_dir, elsewhere = dir_ / "elsewhere";
  write(work / "chart.png", "CHART");
  write(work / "sub" / "plot.png", "PLOT");
  write(tmp / "tmp-made.png", "TMP");
  write(elsewhere / "payroll.pdf", "PAYROLL");
  write(dir_ / "work-2" / "x.png", "SIBLING");
  fs::create_symlink(elsewhere / "payroll.pdf", work / "payroll-link.pdf");
  fs::create_symlink(work / "chart.png", elsewhere / "chart-link.png");
  write(tmp / "others.png", "OTHERS");
  const bool can_chown = ::chown((tmp / "others.png").c_str(), 65534, 65534) == 0;

  struct Case {
    fs::path file;
    std::optional<std::string> content;  // none: refused
  } cases[] = {
      {work / "chart.png", "CHART"},
      {work / "sub" / "plot.png", "PLOT"},
      {tmp / "tmp-made.png", "TMP"},
      {elsewhere / "payroll.pdf", std::nullopt},
      {dir_ / "work-2" / "x.png", std::nullopt},
      {work / "payroll-link.pdf", std::nullopt},
      {elsewhere / "chart-link.png", "CHART"},
      {work / ".." / "elsewhere" / "payroll.pdf", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto got = accepted(link(c.file));
    ASSERT_EQ(got.size(), c.content ? 1u : 0u);
    if (c.content) {
      EXPECT_EQ(got[0].second, *c.content);
    }
  }
  if (can_chown) {
    EXPECT_TRUE(accepted(link(tmp / "others.png")).empty());
  }

  // Without a working folder only the temporary folder is left.
  policy_.work_dir.clear();
  EXPECT_TRUE(accepted(link(work / "chart.png")).empty());
  EXPECT_EQ(accepted(link(tmp / "tmp-made.png")).size(), 1u);
}

TEST(UploadLinks, OnlyEnginesWhoseToolsWriteFilesUpload) {
  for (Engine engine : {Engine::Shell, Engine::ClaudeCode, Engine::Codex, Engine::Antigravity}) {
    EXPECT_TRUE(engine_writes_files(engine)) << engine_id(engine);
  }
  EXPECT_FALSE(engine_writes_files(Engine::LocalApi));
}

TEST_F(RunUploads, SizeAndCountAreBounded) {
  write(dir_ / "big.zip", std::string(100, 'z'));
  policy_.max_bytes = 99;
  EXPECT_TRUE(accepted(link(dir_ / "big.zip")).empty());
  policy_.max_bytes = 100;
  EXPECT_EQ(accepted(link(dir_ / "big.zip")).size(), 1u);

  std::string text;
  for (int i = 0; i < 12; ++i) {
    const fs::path p = dir_ / ("f" + std::to_string(i) + ".csv");
    write(p, std::to_string(i));
    text += link(p) + link(p);  // a repeat counts once
  }
  auto got = accepted(text);
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got.front().second, "0");
  EXPECT_EQ(got.back().second, "9");
}

}  // namespace
}  // namespace vrr::bridge
