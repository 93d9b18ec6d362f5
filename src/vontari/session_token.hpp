#pragma once
// News of the session token: what a listener hears when the token changes hands, and the
// listeners the copies of one client share.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vrr::vontari {

enum class TokenChange {
  // This session signed in again (the token was about to expire, the service refused it,
  // a connection failed with it).
  Renewed,
  // Another token was put in place from outside the session (credentials.json rewritten by
  // another process, the dashboard's sign-in).
  Replaced,
};

struct TokenNews {
  TokenChange change = TokenChange::Renewed;
  std::string token;
};

using TokenListener = std::function<void(const TokenNews&)>;

// The listeners of one session. Thread-safe. A listener is called on the thread that changed
// the token, after the change, and must not block; a call already under way when its watch
// ends still runs, so it owns what it uses.
class TokenListeners {
  struct Shared;

 public:
  // A listener's place: it hears the news until the watch goes.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&&) noexcept = default;
    Watch& operator=(Watch&& o) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { reset(); }
    void reset();

   private:
    friend class TokenListeners;
    Watch(std::shared_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
    std::shared_ptr<Shared> shared_;
    std::uint64_t id_ = 0;
  };

  TokenListeners();
  [[nodiscard]] Watch add(TokenListener listener);
  void tell(const TokenNews& news) const;

 private:
  std::shared_ptr<Shared> shared_;
};

using TokenWatch = TokenListeners::Watch;

}  // namespace vrr::vontari
