#include "signalr/upload_links.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <stdlib.h>

namespace vrr::signalr {
namespace {

using Paths = std::vector<std::string>;

TEST(UploadLinks, LinkPathsEndAtDelimiters) {
  // The slash before a drive letter goes, whereas "/tmp" paths keep theirs.
  EXPECT_EQ(file_link_paths("See file:///C:/out/chart.PNG)."), Paths{"C:/out/chart.PNG"});
  EXPECT_EQ(file_link_paths("[x](file:///C:/My Files/a b.pdf) and <file:///tmp/r.csv>"),
            (Paths{"C:/My Files/a b.pdf", "/tmp/r.csv"}));
  EXPECT_EQ(file_link_paths("\"file:///tmp/a.png\" 'file:///tmp/b.png' [file:///tmp/c.png]"),
            (Paths{"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}));
  // A "#" fragment and trailing blanks, including the carriage return, are not part of the path.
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
  // Just the last extension of the file name counts, so "a.png.sh" and ".png/x" both fail.
  for (const char* p : {"a.exe", "a", "png", "a.png.sh", "a.tar.gz", ".png/x", ""}) {
    EXPECT_FALSE(has_uploadable_extension(p)) << p;
  }
}

TEST(UploadLinks, KeepsExistingFilesOnceInOrder) {
  // The .exe is listed as existing, so only its extension can rule it out; missing.png is the
  // reverse case.
  std::set<std::string> existing = {"C:/out/chart.PNG", "/tmp/b.pdf", "C:/out/a.exe"};
  auto is_file = [&](const std::string& p) { return existing.count(p) != 0; };
  const std::string answer =
      "Here: file:///tmp/b.pdf\nSee file:///C:/out/chart.PNG). Again file:///C:/out/chart.PNG\n"
      "and file:///C:/out/a.exe\nfile:///tmp/missing.png";
  EXPECT_EQ(extract_uploadable_local_files(answer, is_file),
            (Paths{"/tmp/b.pdf", "C:/out/chart.PNG"}));
}

TEST(UploadLinks, RealFileSystem) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vrr-links-XXXXXX").string();
  const std::filesystem::path dir(::mkdtemp(tmpl.data()));
  // A folder with an image's name passes the extension test, so it must be dropped for not being a
  // file.
  std::filesystem::create_directories(dir / "folder.png");
  std::ofstream(dir / "out.png") << "png";
  // Spaces belong to a path: the links are on lines of their own.
  const std::string text =
      "file://" + (dir / "out.png").string() + "\nfile://" + (dir / "folder.png").string() + "\n";
  EXPECT_EQ(extract_uploadable_local_files(text), Paths{(dir / "out.png").string()});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vrr::signalr
