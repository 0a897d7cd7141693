/*
 * Tests the parts behind the account endpoints by calling them directly, without a server, a
 * database or a network. The rules for names, addresses, passwords and items are run over tables
 * or lists of inputs, and a failing row prints its input. The checks for user names and passwords
 * return a reason when they refuse and nothing when they accept, so a true result means a refusal.
 * The other tests compare composed mail text, parsed settings and password hashes with exact
 * values. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/api/AccountRules.h"
#include "backend/api/ItemName.h"
#include "backend/api/ServiceSettings.h"
#include "backend/http/PasswordHasher.h"
#include "backend/mail/SmtpMailer.h"

namespace backend {
namespace {

using nlohmann::json;

TEST(AccountRules, UserNames) {
  // The rows mark the borders: 3 and 20 characters pass, 2 and 21 do not, and a name may not begin
  // with an underscore or a dot. Letters outside ASCII are refused, which also stops look-alikes.
  // That literal is split before "dmin" because the d would otherwise be read as one more digit of
  // the \x escape.
  const std::pair<const char*, bool> cases[] = {
      {"Runner", true},
      {"run_ner-1.x", true},
      {"abc", true},
      {"12345678901234567890", true},
      {"ab", false},
      {"123456789012345678901", false},
      {"<b>Big</b>", false},
      {"<sprite=1>", false},
      {"two words", false},
      {"_leading", false},
      {".dot", false},
      {"caf\xc3\xa9", false},
      {"\xd0\xb0"
       "dmin",
       false},  // a Cyrillic a
      {"", false},
  };
  for (const auto& [name, ok] : cases) {
    EXPECT_EQ(!AccountRules::CheckUsername(name), ok) << name;
  }
}

TEST(AccountRules, EmailAddresses) {
  // The row with a line break matters because the address ends up in a mail header. The last two
  // rows are too long: a local part of 65 characters, and an address of 256 characters whose
  // domain has a single label of 250.
  const std::pair<std::string, bool> cases[] = {
      {"a@example.org", true},
      {"First.Last+tag@mail.example.co.uk", true},
      {"o'brien@example.org", true},
      {"a@localhost", false},
      {"@example.org", false},
      {"a@", false},
      {"a@example..org", false},
      {"a@-example.org", false},
      {"a.@example.org", false},
      {"a..b@example.org", false},
      {"a b@example.org", false},
      {"a@exa mple.org", false},
      {"a@example.org\r\nBcc: x@y.org", false},
      {"<a@example.org>", false},
      {std::string(65, 'a') + "@example.org", false},
      {"a@" + std::string(250, 'b') + ".org", false},
  };
  for (const auto& [email, ok] : cases) {
    EXPECT_EQ(AccountRules::LooksLikeEmail(email), ok) << email;
  }
}

TEST(AccountRules, PasswordsCountCharactersNotBytes) {
  // The accepted range is 8 to 128 characters, both ends included.
  EXPECT_TRUE(AccountRules::CheckPassword("12345678") == std::nullopt);
  EXPECT_TRUE(AccountRules::CheckPassword("1234567"));
  // Seven characters of two bytes each are still seven characters.
  EXPECT_TRUE(
      AccountRules::CheckPassword("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
  EXPECT_FALSE(AccountRules::CheckPassword(std::string(128, 'x')));
  EXPECT_TRUE(AccountRules::CheckPassword(std::string(129, 'x')));
  // Eight bytes would be enough if bytes were counted, but they cannot be decoded into characters.
  EXPECT_TRUE(AccountRules::CheckPassword("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8"));  // not UTF-8
}

TEST(ItemName, ReadsAndWritesTheGamesNames) {
  // The first number chooses the word and the second follows the underscore: 0 is Skin, 1
  // Accessory, 2 Emote, 3 Animation and 4 Effect.
  EXPECT_EQ(ItemName({2, 3}), "Emote_3");
  EXPECT_EQ(ItemName({0, 6}), "Skin_6");
  EXPECT_EQ(ItemName({4, 0}), "Effect_0");
  EXPECT_EQ(ParseItemName("Accessory_12"), (OwnedItem{1, 12}));
  EXPECT_EQ(ParseItemName("Animation_0"), (OwnedItem{3, 0}));
  // Parsing takes one exact form: a known word in its exact case, one underscore and a decimal
  // number. The longest number here does not fit in 32 bits.
  for (const char* bad :
       {"Hat_4", "skin_6", "Skin", "Skin_", "Skin_x", "Skin_6_1", "Skin_99999999999", "_6", ""}) {
    EXPECT_FALSE(ParseItemName(bad)) << bad;
  }
}

TEST(SmtpMailer, ComposesHeadersWithoutInjectedLinesAndStuffsDots) {
  MailMessage message{"to@example.org\r\nBcc: spy@example.org", "Hello\nBcc: spy@example.org",
                      "line one\n.\n..two\nend"};
  // The time 0 and a fixed id make the text the same on each run, so the Date and Message-ID
  // headers can be compared exactly.
  std::string mail = SmtpMailer::Compose(message, "Partyrun <no-reply@partyrun.test>", 0, "id1");
  EXPECT_NE(mail.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
  // The line break is removed and the rest stays in the same header, so "Bcc:" never starts a line
  // of its own.
  EXPECT_NE(mail.find("To: <to@example.orgBcc: spy@example.org>\r\n"), std::string::npos);
  EXPECT_NE(mail.find("Subject: HelloBcc: spy@example.org\r\n"), std::string::npos);
  EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos);
  // The part after the @ is the domain of the sender's address.
  EXPECT_NE(mail.find("Message-ID: <id1@partyrun.test>\r\n"), std::string::npos);
  // SMTP ends a message at a line holding a single dot, so a line that begins with a dot gets one
  // more: "." becomes ".." and "..two" becomes "...two". Bare line feeds become CR LF, and the
  // last line gets one too.
  EXPECT_NE(mail.find("\r\n\r\nline one\r\n..\r\n...two\r\nend\r\n"), std::string::npos) << mail;
  EXPECT_FALSE(SmtpMailer(MailSettings{}).Configured());
}

TEST(ServiceSettings, ReadsAccountsAndMail) {
  json root = json::parse(R"({
    "backend": {"seedSeparator": "::"},
    "server": {
      "trustForwardedFor": true,
      "accounts": {"startingBalances": {"crown": 1, "zumCoin": 2, "goldCoin": 3},
                   "defaultItems": ["Skin_6", "Emote_1"], "passwordOpsLimit": 2,
                   "passwordMemKiB": 8192, "accountFailures": 3, "windowSeconds": 60},
      "mail": {"smtpUrl": "smtps://mail.example.org:465", "from": "a@example.org",
               "requireTls": true, "linkBaseUrl": "https://play.example.org"}}})");
  ServiceSettings settings = ServiceSettings::FromJson(root, ".");
  EXPECT_TRUE(settings.trustForwardedFor);
  EXPECT_EQ(settings.accounts.startingBalances.zumCoin, 2);
  EXPECT_EQ(settings.accounts.defaultItems, (std::vector<OwnedItem>{{0, 6}, {2, 1}}));
  EXPECT_EQ(settings.accounts.passwordLimits.opsLimit, 2u);
  // The setting is in KiB and the hasher wants bytes: 8192 * 1024 = 8388608.
  EXPECT_EQ(settings.accounts.passwordLimits.memLimitBytes, 8192u * 1024);
  EXPECT_EQ(settings.accounts.accountFailures, 3);
  EXPECT_EQ(settings.accounts.windowSeconds, 60);
  EXPECT_EQ(settings.mail.smtpUrl, "smtps://mail.example.org:465");
  EXPECT_TRUE(settings.mail.requireTls);
  EXPECT_EQ(settings.mail.linkBaseUrl, "https://play.example.org");

  // Only the seed separator is given here, so the other values must come from the defaults.
  ServiceSettings defaults =
      ServiceSettings::FromJson(json::parse(R"({"backend": {"seedSeparator": "::"}})"), ".");
  EXPECT_EQ(defaults.accounts.accountFailures, 5);
  EXPECT_EQ(defaults.accounts.windowSeconds, 900);
  EXPECT_EQ(defaults.accounts.resetTokenSeconds, 1800);
  EXPECT_EQ(defaults.accounts.defaultItems.size(), 7u);
  EXPECT_TRUE(defaults.mail.smtpUrl.empty());

  // Each entry has one fault: an unknown item word, a negative balance, a limit of zero, a mail
  // URL with another scheme and text in place of a number.
  for (const char* server :
       {R"({"accounts": {"defaultItems": ["Hat_1"]}})",
        R"({"accounts": {"startingBalances": {"crown": -1}}})",
        R"({"accounts": {"accountFailures": 0}})", R"({"mail": {"smtpUrl": "http://x"}})",
        R"({"accounts": {"passwordOpsLimit": "three"}})"}) {
    json bad = {{"backend", {{"seedSeparator", "::"}}}, {"server", json::parse(server)}};
    // The type errors of nlohmann::json do not derive from std::runtime_error, so a value of the
    // wrong type must be reported by the settings reader itself.
    EXPECT_THROW(ServiceSettings::FromJson(bad, "."), std::runtime_error) << server;
  }
}

TEST(PasswordHasher, UsesItsLimitsAndTellsWhenAHashIsOld) {
  PasswordHasher hasher(PasswordHasher::Limits{3, 12 * 1024 * 1024});
  std::string hash = hasher.Hash("correct horse");
  // rfind with position 0 compares only the beginning, as the salt and hash after it differ on
  // each call. 12 MiB appear as m=12288 because the format counts in KiB.
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=12288,t=3,p=1$", 0), 0u) << hash;
  EXPECT_TRUE(hasher.Verify(hash, "correct horse"));
  EXPECT_FALSE(hasher.NeedsRehash(hash));
  // A hash made under other limits is valid but old. A text that is no hash at all also asks for
  // renewal instead of throwing.
  EXPECT_TRUE(hasher.NeedsRehash(PasswordHasher().Hash("correct horse")));
  EXPECT_TRUE(hasher.NeedsRehash("not a hash"));
  EXPECT_THROW(PasswordHasher(PasswordHasher::Limits{0, 12 * 1024 * 1024}), std::runtime_error);
}

}  // namespace
}  // namespace backend
