/*
 * Serves the web page behind the link in a reset mail. GET shows a form when the token is live;
 * POST checks the token again, applies the password rules and has the store use the token up and
 * set the new hash. The token travels from the link into a hidden field and back, and each request
 * looks it up by its hash, so nothing is kept between the two. A token that fails at any step
 * leads to the same expired page.
 */
#include <httplib.h>

#include "backend/api/AccountRules.h"
#include "backend/api/ApiContext.h"
#include "backend/api/ApiForm.h"

namespace backend {
namespace {

constexpr const char* kExpired =
    "This link has expired or was already used. Ask the game for a new one.";

// Covers text content and quoted attribute values, hence both kinds of quote. It goes through the
// input once, so the ampersands it writes are not escaped again.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The exact form required, 64 lowercase hexadecimal digits, is also what allows FormPage to place
// a token in an attribute without escaping it.
bool IsToken(std::string_view token) {
  if (token.size() != 64) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A page of its own: no scripts, no outside resources, not framed, its address (which holds the
// token) never sent on as a referrer.
void Page(httplib::Response& res, std::string_view title, const std::string& body) {
  // style-src has to allow inline styles because the page's only stylesheet is the style element
  // below, and form-action 'self' lets the form post back to this server.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Partyrun: " +
      EscapeHtml(title) +
      "</title><style>body{font-family:sans-serif;background:#1d1f3a;color:#fff;"
      "display:flex;justify-content:center;padding-top:10vh}main{background:#2b2f5c;"
      "padding:2em;border-radius:12px;max-width:24em;width:90%}input{display:block;"
      "width:100%;box-sizing:border-box;margin:.3em 0 1em;padding:.6em;border-radius:6px;"
      "border:0;font-size:1em}button{padding:.7em 1.5em;border:0;border-radius:6px;"
      "background:#ffc83d;font-weight:bold;font-size:1em}.error{color:#ff8080}</style>"
      "</head><body><main><h1>" +
      EscapeHtml(title) + "</h1>" + body + "</main></body></html>\n";
  res.set_content(html, "text/html; charset=utf-8");
}

// The token must have passed IsToken. An empty `error` leaves out the error line, as on the first
// visit.
void FormPage(httplib::Response& res, const std::string& token, std::string_view error) {
  std::string body;
  if (!error.empty()) body += "<p class=\"error\">" + EscapeHtml(error) + "</p>";
  // minlength only helps the user in the browser; SetPassword applies the full rules again, since
  // a request need not come from this form.
  body +=
      "<form method=\"post\" action=\"/account/reset\">"
      "<input type=\"hidden\" name=\"token\" value=\"" +
      token +  // checked to be hexadecimal
      "\"><label>New password<input type=\"password\" name=\"password\" minlength=\"" +
      std::to_string(AccountRules::kMinPasswordLength) +
      "\" required autocomplete=\"new-password\"></label>"
      "<label>Repeat it<input type=\"password\" name=\"pass_confirm\" required "
      "autocomplete=\"new-password\"></label><button type=\"submit\">Set password</button>"
      "</form>";
  Page(res, "Set a new password", body);
}

void ExpiredPage(httplib::Response& res) {
  Page(res, "Link expired", std::string("<p>") + EscapeHtml(kExpired) + "</p>");
}

void ShowForm(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  std::string token = req.get_param_value("token");
  // The form test runs first, so a malformed token never reaches the store. Showing the form does
  // not use the token up, so the link can be opened again until a password is set.
  if (!IsToken(token) ||
      !context.store.PasswordResets().FindLive(Sessions::HashToken(token), context.now())) {
    return ExpiredPage(res);
  }
  FormPage(res, token, "");
}

void SetPassword(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  std::string error;
  auto form = ReadRequestForm(req, {"token", "password", "pass_confirm"}, error);
  const std::string* token = form ? form->Find("token") : nullptr;
  // The form's own error text is dropped: without a valid token there is no form to show again, so
  // a malformed body also ends on the expired page.
  if (!token || !IsToken(*token)) return ExpiredPage(res);
  std::string hash = Sessions::HashToken(*token);
  // An early look that spares a dead link the password hash and lets the complaints below show the
  // form again with a token that still works.
  if (!context.store.PasswordResets().FindLive(hash, context.now())) return ExpiredPage(res);
  const std::string* password = form->Find("password");
  const std::string* confirm = form->Find("pass_confirm");
  if (!password || !confirm) return FormPage(res, *token, "Fill in both fields");
  if (auto complaint = AccountRules::CheckPassword(*password)) {
    return FormPage(res, *token, *complaint);
  }
  if (*password != *confirm) return FormPage(res, *token, "The passwords do not match");
  // Hashed before the token is used up, so the transaction that uses it stays short.
  auto user =
      context.store.PasswordResets().Use(hash, context.hasher.Hash(*password), context.now());
  // The token can be used by another request, or expire, between FindLive and here while the
  // password is hashed, so the answer of Use is the one that counts.
  if (!user) return ExpiredPage(res);
  context.log.Info("account " + std::to_string(*user) + " set a new password by reset link");
  Page(res, "Password changed",
       "<p>Your new password is set, and every device that was signed in to your account has "
       "been signed out. Sign in with the new password in the game.</p>");
}

}  // namespace

void RegisterPasswordResetPage(httplib::Server& routes, ApiContext& context) {
  routes.Get("/account/reset", [&context](const httplib::Request& req, httplib::Response& res) {
    ShowForm(context, req, res);
  });
  routes.Post("/account/reset", [&context](const httplib::Request& req, httplib::Response& res) {
    SetPassword(context, req, res);
  });
}

}  // namespace backend
