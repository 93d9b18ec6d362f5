#pragma once
// Errors as values: a readable message, a kind for the few callers that branch on it, and a
// chain of causes that callers extend with context as the error travels up.

#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace vrr {

enum class ErrorKind {
  Other,
  Io,
  TimedOut,
  NotFound,
  InvalidData,
  Cancelled,
  Http,
  // The peer could not be reached, or answered that it cannot serve now (5xx): the request
  // was not carried out, and trying again later is safe.
  Unavailable,
  // The peer refused the credentials (401).
  Unauthorized,
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other)
      : message_(std::move(message)), kind_(kind) {}

  // An error from the system or a library, keeping its text as the message.
  static Error from(const std::error_code& ec, ErrorKind kind = ErrorKind::Io);

  // Returns a new error with `message` on top and this error as its cause.
  [[nodiscard]] Error context(std::string message) const&;
  [[nodiscard]] Error context(std::string message) &&;
  // Returns a copy of this error whose innermost cause is extended by `cause`.
  [[nodiscard]] Error caused_by(Error cause) const;

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }
  // The innermost cause's kind, or this one's when there is no cause.
  ErrorKind root_kind() const;

  // Outermost message first, then each cause.
  std::vector<std::string> chain() const;
  // "outer: cause: cause" for log lines.
  std::string full_text() const;
  // The terminal report: message, then "Caused by:" and the causes indented.
  std::string report() const;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::Other;
  std::shared_ptr<const Error> cause_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // An empty result is a failure; it exists because Asio's completion machinery needs a
  // default-constructible value type (co_spawn, use_future).
  Result() : v_(std::in_place_index<1>, Error("no result")) {}
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

  // Adds a context message to a failure; a success passes through.
  Result context(std::string message) && {
    if (ok()) return std::move(*this);
    return std::move(*this).error().context(std::move(message));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

  Result context(std::string message) && {
    if (ok()) return {};
    return std::move(error_).context(std::move(message));
  }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace vrr

#define VRR_CONCAT_INNER(a, b) a##b
#define VRR_CONCAT(a, b) VRR_CONCAT_INNER(a, b)

// VRR_TRY(auto x, expr): binds the value of a successful Result, or returns its error.
#define VRR_TRY(decl, expr)                                                 \
  auto VRR_CONCAT(vrr_try_, __LINE__) = (expr);                             \
  if (!VRR_CONCAT(vrr_try_, __LINE__)) {                                    \
    return std::move(VRR_CONCAT(vrr_try_, __LINE__)).error();               \
  }                                                                         \
  decl = std::move(*VRR_CONCAT(vrr_try_, __LINE__))

// The same inside a coroutine.
#define VRR_CO_TRY(decl, expr)                                              \
  auto VRR_CONCAT(vrr_try_, __LINE__) = (expr);                             \
  if (!VRR_CONCAT(vrr_try_, __LINE__)) {                                    \
    co_return std::move(VRR_CONCAT(vrr_try_, __LINE__)).error();            \
  }                                                                         \
  decl = std::move(*VRR_CONCAT(vrr_try_, __LINE__))
