#pragma once
// Where a response body goes: into memory for send(), into a file for download().

#include "http/exchange.hpp"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace vrr::http::detail {

// The message that marks an error met while the body of a response was being read.
inline constexpr std::string_view kBodyReadFailure = "Could not read the response body";

class MemorySink final : public BodySink {
 public:
  explicit MemorySink(std::uint64_t limit) : limit_(limit) {}
  Result<bool> on_head(const Head& head) override;
  Status on_data(const char* data, std::size_t size) override;

  std::string body;
  bool head_seen = false;

 private:
  std::uint64_t limit_;
};

// Writes into a temporary file beside the destination and renames it over the destination
// only when everything arrived; anything else removes the temporary file.
class FileSink final : public BodySink {
 public:
  FileSink(std::filesystem::path destination, std::uint64_t limit)
      : destination_(std::move(destination)), limit_(limit) {}
  ~FileSink() override { discard(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  Result<bool> on_head(const Head& head) override;
  Status on_data(const char* data, std::size_t size) override;
  Status commit();

  unsigned status = 0;
  std::string reason;
  std::optional<std::string> content_type;
  std::uint64_t bytes = 0;

 private:
  void discard();

  std::filesystem::path destination_;
  std::uint64_t limit_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
};

}  // namespace vrr::http::detail
