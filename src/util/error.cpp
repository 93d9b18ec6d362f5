#include "util/error.hpp"

namespace vrr {

Error Error::from(const std::error_code& ec, ErrorKind kind) {
  if (ec == std::errc::timed_out) kind = ErrorKind::TimedOut;
  if (ec == std::errc::no_such_file_or_directory) kind = ErrorKind::NotFound;
  if (ec == std::errc::operation_canceled) kind = ErrorKind::Cancelled;
  return Error(ec.message(), kind);
}

Error Error::context(std::string message) const& {
  Error outer(std::move(message), kind_);
  outer.cause_ = std::make_shared<const Error>(*this);
  return outer;
}

Error Error::context(std::string message) && {
  Error outer(std::move(message), kind_);
  outer.cause_ = std::make_shared<const Error>(std::move(*this));
  return outer;
}

Error Error::caused_by(Error cause) const {
  Error copy(message_, kind_);
  copy.cause_ = cause_ ? std::make_shared<const Error>(cause_->caused_by(std::move(cause)))
                       : std::make_shared<const Error>(std::move(cause));
  return copy;
}

ErrorKind Error::root_kind() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return e->kind_;
}

std::vector<std::string> Error::chain() const {
  std::vector<std::string> out;
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) out.push_back(e->message_);
  return out;
}

std::string Error::full_text() const {
  std::string out;
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (!out.empty()) out += ": ";
    out += e->message_;
  }
  return out;
}

namespace {

// Indents the continuation lines of a multi-line cause under its first line.
std::string indent_continuation(const std::string& text, size_t width) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(width, ' ');
  }
  return out;
}

}  // namespace

std::string Error::report() const {
  std::string out = message_;
  std::vector<std::string> causes;
  for (const Error* e = cause_.get(); e != nullptr; e = e->cause_.get()) {
    causes.push_back(e->message_);
  }
  if (causes.empty()) return out;
  out += "\n\nCaused by:";
  if (causes.size() == 1) return out + "\n    " + indent_continuation(causes[0], 4);
  for (size_t i = 0; i < causes.size(); ++i) {
    std::string prefix = std::to_string(i) + ": ";
    out += "\n    " + prefix + indent_continuation(causes[i], 4 + prefix.size());
  }
  return out;
}

}  // namespace vrr
