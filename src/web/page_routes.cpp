/*
 * Serves the page and its files from the embedded assets, without the token. The page goes out
 * with the security policy held in the context, while the other files are passed on as bytes with
 * a fitting content type. The root path also accepts a token in its query and answers a correct
 * one with a redirect instead of the page.
 */
#include "web/page_routes.hpp"

#include "web/access.hpp"
#include "web/assets.hpp"

namespace vrr::web {

namespace {

Task<Reply> get_page(const DashboardContext& ctx, const HttpRequest&) {
  co_return page_reply(as_text(asset_bytes("index.html")), ctx.page_policy);
}

// "/?token=<token>" moves the token into the fragment; any other query just gets the page.
Task<Reply> get_root(const DashboardContext& ctx, const HttpRequest& req) {
  auto given = query_param(req.query, "token");
  // The comparison takes constant time so that its duration does not tell how much of a guess
  // matched. A wrong token gets the plain page, not an error.
  if (given && constant_time_equals(*given, ctx.token)) co_return token_fragment_reply(ctx.token);
  co_return page_reply(as_text(asset_bytes("index.html")), ctx.page_policy);
}

Task<Reply> get_stylesheet(const DashboardContext&, const HttpRequest&) {
  co_return stylesheet_reply(asset_bytes("app.css"));
}

Task<Reply> get_script(const DashboardContext&, const HttpRequest&) {
  co_return script_reply(asset_bytes("app.js"));
}

Task<Reply> get_logo(const DashboardContext&, const HttpRequest&) {
  co_return png_reply(asset_bytes("logo.png"));
}

Task<Reply> get_favicon(const DashboardContext&, const HttpRequest&) {
  co_return icon_reply(asset_bytes("favicon.ico"));
}

}  // namespace

void add_page_routes(RouteTable& table) {
  table.add({"GET", "/", Access::Open, get_root});
  table.add({"GET", "/index.html", Access::Open, get_page});
  table.add({"GET", "/app.css", Access::Open, get_stylesheet});
  table.add({"GET", "/app.js", Access::Open, get_script});
  table.add({"GET", "/logo.png", Access::Open, get_logo});
  table.add({"GET", "/favicon.ico", Access::Open, get_favicon});
}

}  // namespace vrr::web
