#pragma once
// The dashboard's routes as one table. A row names a method, an exact path, whether the
// dashboard token is required, and the handler; the server finds the row, checks the token,
// then calls the handler. Each route group adds its own rows (see dashboard_routes.hpp).

#include "util/async.hpp"
#include "web/dashboard_context.hpp"
#include "web/replies.hpp"
#include "web/request_reader.hpp"

#include <string_view>
#include <vector>

namespace vrr::web {

using RouteHandler = Task<Reply> (*)(const DashboardContext& ctx, const HttpRequest& request);

enum class Access {
  Open,   // anyone who passes the Host and Origin rules
  Token,  // only with "Authorization: Bearer <token>"
};

struct Route {
  std::string_view method;
  std::string_view path;
  Access access;
  RouteHandler handler;
};

class RouteTable {
 public:
  // A second row for the same method and path is a programming error: it would never be
  // reached.
  void add(Route route);
  // The row for exactly this method and path (both compared as sent), or none.
  const Route* find(std::string_view method, std::string_view path) const;
  const std::vector<Route>& rows() const { return rows_; }

 private:
  std::vector<Route> rows_;
};

}  // namespace vrr::web
