#include "vontari/session_token.hpp"

#include <map>
#include <mutex>
#include <vector>

namespace vrr::vontari {

struct TokenListeners::Shared {
  mutable std::mutex m;
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, TokenListener> listeners;
};

TokenListeners::TokenListeners() : shared_(std::make_shared<Shared>()) {}

TokenListeners::Watch TokenListeners::add(TokenListener listener) {
  std::lock_guard lock(shared_->m);
  const std::uint64_t id = shared_->next_id++;
  shared_->listeners.emplace(id, std::move(listener));
  return Watch(shared_, id);
}

void TokenListeners::tell(const TokenNews& news) const {
  // Called outside the lock: a listener may start or end watches of its own.
  std::vector<TokenListener> listeners;
  {
    std::lock_guard lock(shared_->m);
    for (const auto& [id, listener] : shared_->listeners) listeners.push_back(listener);
  }
  for (const TokenListener& listener : listeners) listener(news);
}

TokenListeners::Watch& TokenListeners::Watch::operator=(Watch&& o) noexcept {
  if (this != &o) {
    reset();
    shared_ = std::move(o.shared_);
    id_ = o.id_;
  }
  return *this;
}

void TokenListeners::Watch::reset() {
  const std::shared_ptr<Shared> shared = std::move(shared_);
  shared_.reset();
  if (!shared) return;
  std::lock_guard lock(shared->m);
  shared->listeners.erase(id_);
}

}  // namespace vrr::vontari
