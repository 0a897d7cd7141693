#pragma once

#include <string>

namespace backend {

// Where the service's mail goes: an SMTP server the operator names ("smtp://host:25",
// "smtps://host:465"; "smtp://" upgrades with STARTTLS when the server offers it, and must when
// requireTls is set). Empty smtpUrl: the service sends no mail.
struct MailSettings {
  std::string smtpUrl;
  std::string from = "no-reply@partyrun.invalid";
  std::string username;  // with password: log in to the server
  std::string password;
  bool requireTls = false;
  long timeoutSeconds = 10;
  // The address the links in mails start with, e.g. "https://play.example.org"; empty: the
  // address the service listens on.
  std::string linkBaseUrl;
};

struct MailMessage {
  std::string to;  // one address, already checked to be one
  std::string subject;
  std::string text;  // plain text; lines end in "\n"
};

// Sends plain-text mail through libcurl's SMTP client, one connection per message. Safe to call
// from several request threads at once.
class SmtpMailer {
 public:
  explicit SmtpMailer(MailSettings settings);
  ~SmtpMailer();
  SmtpMailer(const SmtpMailer&) = delete;
  SmtpMailer& operator=(const SmtpMailer&) = delete;

  bool Configured() const { return !settings_.smtpUrl.empty(); }
  // False with `error` set when the server could not be reached or refused the message.
  bool Send(const MailMessage& message, std::string& error) const;

  // The whole message as sent: headers (the sender, recipient and subject stripped of line
  // breaks), a blank line, the text with CRLF line ends and leading dots doubled.
  static std::string Compose(const MailMessage& message, const std::string& from,
                             long long unixTime, const std::string& messageId);

 private:
  MailSettings settings_;
};

}  // namespace backend
