/*
 * Serves the account endpoints: registering, signing in, checking a session, signing out and
 * asking for a reset mail. RegisterAccountApi binds each route to one shared AccountHandlers,
 * whose methods read the form or refuse a query, apply limits and rules, then work on the store
 * and sessions reached through ApiContext. A refusal ends the method at once, so the order of the
 * checks decides which message a client sees and what has been recorded by then. Failed sign-ins
 * and reset requests are counted per client address and per account, over a window that ends at
 * the current time.
 */
#include <httplib.h>
#include <sodium.h>

#include <array>

#include "backend/api/AccountRules.h"
#include "backend/api/ApiContext.h"
#include "backend/api/ApiForm.h"
#include "backend/http/JsonReply.h"
#include "backend/http/Text.h"

namespace backend {
namespace {

using nlohmann::json;

constexpr const char* kBanned = "This account is banned";
constexpr const char* kNotSignedIn = "Not signed in";
constexpr const char* kWrongPassword = "Wrong user name or password";

// A registration answers its complaint inside `message`, as the game's RegisterMessage reads it.
void RegisterReply(httplib::Response& res, bool success, std::string_view text) {
  json body{{"success", success}, {"message", {{"username", text}}}};
  // The text can quote a field name the client sent, so bytes that are not valid UTF-8 are
  // replaced; with the default handler dump() would throw on them.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

json ProfileJson(const UserRecord& user) {
  return {
      {"email", user.email}, {"avatar_id", ""}, {"user_id", user.id}, {"username", user.username}};
}

void SetCookies(httplib::Response& res, const std::vector<std::string>& cookies) {
  // set_header adds a line and keeps earlier ones of the same name, so several cookies each get
  // their own Set-Cookie header.
  for (const auto& cookie : cookies) res.set_header("Set-Cookie", cookie);
}

// The client's address: the peer's, or behind a trusted proxy the last hop it names.
std::string ClientAddress(const ApiContext& context, const httplib::Request& req) {
  if (context.settings.trustForwardedFor) {
    std::string forwarded = req.get_header_value("X-Forwarded-For");
    // A proxy appends the address it saw, so only the entry after the last comma comes from the
    // nearest one; the entries before it are the sender's own claim. "a, b" gives " b", trimmed to
    // "b".
    size_t comma = forwarded.rfind(',');
    std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    size_t begin = last.find_first_not_of(' ');
    size_t end = last.find_last_not_of(' ');
    // A missing or blank header leaves `begin` at npos and falls through to the peer's address.
    if (begin != std::string::npos) return last.substr(begin, end - begin + 1);
  }
  return req.remote_addr;
}

// Draws each character independently with libsodium's generator, which picks an index below the
// alphabet's size without modulo bias. The alphabet must not be empty, since index 0 would then be
// read past its end.
std::string RandomText(std::string_view alphabet, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))];
  }
  return text;
}

std::string Minutes(int64_t seconds) {
  // Rounds up, so a wait is not announced shorter than it is: 60 seconds give 1 minute, 61 give
  // (61 + 59) / 60 = 2.
  int64_t minutes = (seconds + 59) / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// The account endpoints, sharing the decoy hash made at start.
class AccountHandlers {
 public:
  // Hashing is slow by design, so the decoy is made once here and only read afterwards. It comes
  // from the same hasher as real passwords, which keeps the cost of checking against it the same.
  explicit AccountHandlers(ApiContext& context)
      : context_(context),
        // Unknown names are checked against this, so they cost as long as known ones.
        decoyHash_(context.hasher.Hash(RandomText("abcdefghijklmnopqrstuvwxyz", 24))) {}

  void Register(const httplib::Request& req, httplib::Response& res) {
    std::string error;
    auto form = ReadRequestForm(req, {"username", "email", "password", "pass_confirm"}, error);
    if (!form) return RegisterReply(res, false, error);
    // Every field must be present before the dereferences below; a field that is there but empty
    // passes this loop and is left to the rules.
    for (const char* field : {"username", "email", "password", "pass_confirm"}) {
      if (!form->Find(field)) return RegisterReply(res, false, std::string("Missing ") + field);
    }
    const std::string& username = *form->Find("username");
    const std::string& email = *form->Find("email");
    const std::string& password = *form->Find("password");
    if (auto complaint = AccountRules::CheckUsername(username)) {
      return RegisterReply(res, false, *complaint);
    }
    if (auto complaint = AccountRules::CheckEmail(email)) {
      return RegisterReply(res, false, *complaint);
    }
    if (auto complaint = AccountRules::CheckPassword(password)) {
      return RegisterReply(res, false, *complaint);
    }
    // The cheap checks all come before the password is hashed, so a rejected form does not cost a
    // hash.
    if (password != *form->Find("pass_confirm")) {
      return RegisterReply(res, false, "The passwords do not match");
    }
    const AccountSettings& accounts = context_.settings.accounts;
    // The random text is eight characters from 32 symbols, 32^8 or 2^40 possibilities; I, O, 0 and
    // 1 are left out because they are easily misread.
    NewAccount account{username,
                       email,
                       context_.hasher.Hash(password),
                       RandomText("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", 8),
                       accounts.defaultItems,
                       accounts.startingBalances};
    // No lookup for a taken name or address precedes this call: the store decides while creating
    // the account and reports a clash as an outcome.
    auto created = context_.store.Users().CreateAccount(account, context_.now());
    using Outcome = CreateAccountResult::Outcome;
    if (created.outcome == Outcome::NameTaken) {
      return RegisterReply(res, false, "The user name is already taken");
    }
    if (created.outcome == Outcome::EmailTaken) {
      return RegisterReply(res, false, "The e-mail address is already in use");
    }
    context_.log.Info("account " + std::to_string(created.id) + " registered");
    RegisterReply(res, true, "Account created");
  }

  void Login(const httplib::Request& req, httplib::Response& res) {
    std::string error;
    auto form = ReadRequestForm(req, {"login", "password"}, error);
    if (!form) return Refuse(res, error);
    const std::string* login = form->Find("login");
    const std::string* password = form->Find("password");
    if (!login || !password) return Refuse(res, "Missing login or password");
    const AccountSettings& accounts = context_.settings.accounts;
    AttemptStore& attempts = context_.store.Attempts();
    int64_t now = context_.now();
    int64_t since = now - accounts.windowSeconds;
    std::string address = ClientAddress(context_, req);
    // Checked before the account lookup and the password hash, so an address over its limit costs
    // neither. With a limit of 10, ten recorded failures in the window refuse the eleventh try.
    if (attempts.Count(AttemptStore::kAddressSignIn, address, since) >= accounts.addressFailures) {
      return Refuse(res, "Too many failed sign-ins from this address: try again in " +
                             Minutes(accounts.windowSeconds));
    }
    auto user = context_.store.Users().FindByName(*login);
    // The name is tried first. CheckUsername does not allow "@", so a login holding one can only
    // be meant as an e-mail address.
    if (!user && login->find('@') != std::string::npos) {
      user = context_.store.Users().FindByEmail(*login);
    }
    // Attempts are keyed by the account's id, so failures by name and by e-mail address add up in
    // one count.
    std::string account = user ? std::to_string(user->id) : std::string();
    int64_t failures = user ? attempts.Count(AttemptStore::kAccountSignIn, account, since) : 0;
    // Comes before the password check, so even the right password is refused while the account is
    // over its limit.
    if (failures >= accounts.accountFailures) {
      return Refuse(res, "Too many failed sign-ins: this account is locked for " +
                             Minutes(accounts.windowSeconds));
    }
    // Runs for unknown names too, against the decoy; returning early for them would show by the
    // reply time which names exist.
    bool verified = context_.hasher.Verify(user ? user->passwordHash : decoyHash_, *password);
    if (!user || !verified) {
      // An unknown name counts against the address only, as there is no account to charge. Both
      // cases get the same message.
      attempts.Record(AttemptStore::kAddressSignIn, address, now, since);
      if (user) attempts.Record(AttemptStore::kAccountSignIn, account, now, since);
      return Refuse(res, kWrongPassword);
    }
    // Told only after the password has matched, so others cannot find out that an account is
    // banned.
    if (user->banned) return Refuse(res, kBanned);
    // Only the account's count is cleared; failures from this address stay until they leave the
    // window, so signing in to one account does not reset the limit for guessing at others.
    if (failures > 0) attempts.Clear(AttemptStore::kAccountSignIn, account);
    // The plain password is at hand only during a sign-in, so this is where a hash with outdated
    // parameters can be replaced.
    if (context_.hasher.NeedsRehash(user->passwordHash)) {
      context_.store.Users().SetPasswordHash(user->id, context_.hasher.Hash(*password));
    }
    auto issued = context_.sessions.Issue(user->id, now, context_.server.IsSecure(req));
    SetCookies(res, issued.setCookies);
    JsonReply(res, true, "Signed in", {{"input_username", false}, {"profile", ProfileJson(*user)}});
  }

  void CheckLogin(const httplib::Request& req, httplib::Response& res) {
    if (auto unexpected = UnexpectedQuery(req)) return Refuse(res, *unexpected);
    int64_t now = context_.now();
    auto signedIn = context_.sessions.Lookup(req, now);
    if (!signedIn) return Refuse(res, kNotSignedIn);
    if (signedIn->user.banned) return Refuse(res, kBanned);
    // A session resumed through the "remember" kind is exchanged for fresh cookies. Rotate can
    // still come back empty after a successful Lookup, and the client then counts as signed out.
    if (signedIn->kind == "remember") {
      auto issued =
          context_.sessions.Rotate(req, signedIn->user.id, now, context_.server.IsSecure(req));
      if (!issued) return Refuse(res, kNotSignedIn);
      SetCookies(res, issued->setCookies);
    }
    JsonReply(res, true, "Signed in", {{"profile", ProfileJson(signedIn->user)}});
  }

  void Logout(const httplib::Request& req, httplib::Response& res) {
    if (auto unexpected = UnexpectedQuery(req)) return Refuse(res, *unexpected);
    int64_t ended = context_.sessions.Revoke(req);
    // The clearing cookies are set before the count is looked at, so a browser holding a stale
    // cookie is told to drop it even when no session ended.
    SetCookies(res, Sessions::ClearingCookies(context_.server.IsSecure(req)));
    if (ended == 0) return Refuse(res, kNotSignedIn);
    JsonReply(res, true, "Signed out");
  }

  void Forgot(const httplib::Request& req, httplib::Response& res) {
    std::string error;
    auto form = ReadRequestForm(req, {"email"}, error);
    if (!form) return Refuse(res, error);
    const std::string* email = form->Find("email");
    if (!email) return Refuse(res, "Missing email");
    // Checked before anything is counted, so a server without mail does not use up a client's
    // allowance.
    if (!context_.mailer.Configured()) {
      return Refuse(res,
                    "Password reset by e-mail is not available: this server has no mail "
                    "server configured");
    }
    if (!AccountRules::LooksLikeEmail(*email)) return Refuse(res, "Invalid e-mail address");
    const AccountSettings& accounts = context_.settings.accounts;
    AttemptStore& attempts = context_.store.Attempts();
    int64_t now = context_.now();
    int64_t since = now - accounts.windowSeconds;
    std::string address = ClientAddress(context_, req);
    std::string tryLater = "try again in " + Minutes(accounts.windowSeconds);
    if (attempts.Count(AttemptStore::kAddressReset, address, since) >=
        accounts.resetMailsPerAddress) {
      return Refuse(res, "Too many reset requests from this address: " + tryLater);
    }
    // Recorded before the lookup, so requests for addresses without an account count as well and
    // the limit also slows down probing for known addresses.
    attempts.Record(AttemptStore::kAddressReset, address, now, since);
    auto user = context_.store.Users().FindByEmail(*email);
    if (!user) return Refuse(res, "No account uses this e-mail address");
    std::string account = std::to_string(user->id);
    if (attempts.Count(AttemptStore::kAccountReset, account, since) >=
        accounts.resetMailsPerAccount) {
      return Refuse(res, "Too many reset mails were sent for this account: " + tryLater);
    }
    // Recorded before the mail goes out, so a mail that fails to send still counts against the
    // account.
    attempts.Record(AttemptStore::kAccountReset, account, now, since);
    std::string token = Sessions::NewToken();
    // The store gets only the token's hash; the token itself leaves in the mail alone. The reset
    // page has to apply the same HashToken to find the entry again.
    context_.store.PasswordResets().Create(Sessions::HashToken(token), user->id, now,
                                           now + accounts.resetTokenSeconds);
    // The configured base suits a server reached under another address than the one it listens on.
    // The path added below starts with "/", so the base should not end with one.
    const std::string& base = context_.settings.mail.linkBaseUrl.empty()
                                  ? context_.selfUrl
                                  : context_.settings.mail.linkBaseUrl;
    MailMessage message{
        user->email, "Partyrun: set a new password",
        "Hello " + user->username + ",\n\n" +
            "someone (we hope you) asked to set a new password for your Partyrun account.\n" +
            "Open this link within " + Minutes(accounts.resetTokenSeconds) +
            " to choose one; it works once:\n\n" + base + "/account/reset?token=" + token +
            "\n\nSetting a new password signs the account out everywhere. If you did not ask "
            "for this, ignore this mail: your password stays as it is.\n"};
    if (!context_.mailer.Send(message, error)) {
      // The detailed error goes to the log, escaped, while the client gets a general message.
      context_.log.Warning("reset mail for account " + account +
                           " could not be sent: " + EscapeForLog(error));
      return Refuse(res, "The reset mail could not be sent: try again later");
    }
    context_.log.Info("reset mail sent for account " + account);
    JsonReply(res, true, "A link to set a new password was sent to " + user->email);
  }

 private:
  // A reference, so the context must outlive the handlers, and with them the routes.
  ApiContext& context_;
  std::string decoyHash_;
};

}  // namespace

void RegisterAccountApi(httplib::Server& routes, ApiContext& context) {
  // Each route's lambda holds a copy of this pointer, which keeps the handlers alive after this
  // function returns and lets all routes share one decoy hash.
  auto handlers = std::make_shared<AccountHandlers>(context);
  routes.Post("/api/user/attemptregister",
              [handlers](const httplib::Request& req, httplib::Response& res) {
                handlers->Register(req, res);
              });
  routes.Post("/api/user/attemptlogin",
              [handlers](const httplib::Request& req, httplib::Response& res) {
                handlers->Login(req, res);
              });
  routes.Get("/api/user/checklogin",
             [handlers](const httplib::Request& req, httplib::Response& res) {
               handlers->CheckLogin(req, res);
             });
  routes.Get("/api/user/logout", [handlers](const httplib::Request& req, httplib::Response& res) {
    handlers->Logout(req, res);
  });
  routes.Post("/api/user/attemptforgot",
              [handlers](const httplib::Request& req, httplib::Response& res) {
                handlers->Forgot(req, res);
              });
}

}  // namespace backend
