/*
 * Builds a plain-text message and hands it to an SMTP server through libcurl. Send draws a random
 * message id, has Compose turn the message into one string, and libcurl pulls that string through
 * ReadUpload while curl_easy_perform runs. The envelope addresses are given to libcurl apart from
 * the headers, so sender and recipient are each prepared twice. The constructor must have
 * succeeded first, as it initialises libcurl and libsodium; after that Send only reads settings_
 * and keeps the handle, payload and progress in locals.
 */
#include "backend/mail/SmtpMailer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <array>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace backend {
namespace {

// Keeps a value on its own header line: a subject of "Hi\r\nBcc: x" becomes "HiBcc: x" instead of
// adding a header.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

std::string RfcDate(long long unixTime) {
  std::time_t time = static_cast<std::time_t>(unixTime);
  std::tm parts{};
  // gmtime_r fills the caller's struct, where gmtime would share one between threads. It yields
  // UTC, which is why the offset in the format is a fixed +0000; time 0 gives "Thu, 01 Jan 1970
  // 00:00:00 +0000".
  gmtime_r(&time, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts);
  return text;
}

// The domain of an address, for the Message-ID.
std::string DomainOf(const std::string& address) {
  size_t at = address.rfind('@');
  std::string domain = at == std::string::npos ? "localhost" : address.substr(at + 1);
  // With a display name the address ends in a bracket: "Name <user@host>" leaves "host>" after the
  // last @, and the cut here makes it "host".
  size_t end = domain.find('>');
  return end == std::string::npos ? domain : domain.substr(0, end);
}

// The envelope sender takes no display name: "Name <user@host>" becomes "<user@host>", and a bare
// "user@host" gains the brackets.
std::string Bracketed(const std::string& address) {
  size_t open = address.find('<');
  if (open != std::string::npos) return address.substr(open);
  return "<" + address + ">";
}

// Progress of one transfer. It refers to the payload without owning it, so the string must outlive
// curl_easy_perform.
struct Upload {
  const std::string& data;
  size_t sent = 0;
};

// Copies the smaller of what is left and what fits: with 100 bytes left and room for 64, the calls
// return 64, then 36, then 0, which tells libcurl that the upload is complete.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t room = size * count;
  size_t left = upload->data.size() - upload->sent;
  size_t n = left < room ? left : room;
  upload->data.copy(buffer, n, upload->sent);
  upload->sent += n;
  return n;
}

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

SmtpMailer::SmtpMailer(MailSettings settings) : settings_(std::move(settings)) {
  // Once per mailer, from the thread that builds the service, before request threads run.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw std::runtime_error("libcurl could not be initialised");
  }
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

SmtpMailer::~SmtpMailer() {
  curl_global_cleanup();
}

std::string SmtpMailer::Compose(const MailMessage& message, const std::string& from,
                                long long unixTime, const std::string& messageId) {
  std::string out;
  out += "Date: " + RfcDate(unixTime) + "\r\n";
  out += "From: " + OneLine(from) + "\r\n";
  out += "To: <" + OneLine(message.to) + ">\r\n";
  out += "Subject: " + OneLine(message.subject) + "\r\n";
  out += "Message-ID: <" + OneLine(messageId) + "@" + OneLine(DomainOf(from)) + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  bool lineStart = true;
  for (char c : message.text) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';  // a line of one dot would end the message
    out += c;
    lineStart = false;
  }
  // Text that already ends in a newline gets no second one, and empty text adds nothing.
  if (!lineStart) out += "\r\n";
  return out;
}

bool SmtpMailer::Send(const MailMessage& message, std::string& error) const {
  if (!Configured()) {
    error = "no mail server is configured";
    return false;
  }
  std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
  if (!curl) {
    error = "libcurl could not start a transfer";
    return false;
  }
  std::array<unsigned char, 16> random{};
  randombytes_buf(random.data(), random.size());
  // Sixteen bytes make 32 hex digits, and sodium_bin2hex also writes a terminating NUL, hence 33
  // characters and the pop_back that drops the last.
  std::string messageId(random.size() * 2 + 1, '\0');
  sodium_bin2hex(messageId.data(), messageId.size(), random.data(), random.size());
  messageId.pop_back();
  std::string payload = Compose(message, settings_.from, std::time(nullptr), messageId);
  Upload upload{payload};
  std::string rcpt = "<" + OneLine(message.to) + ">";
  std::unique_ptr<curl_slist, ListCleanup> recipients(curl_slist_append(nullptr, rcpt.c_str()));
  std::string mailFrom = OneLine(Bracketed(settings_.from));
  char curlError[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, settings_.smtpUrl.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for its timeouts, which would not work with several request
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings_.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
  // CURLUSESSL_ALL fails the transfer when TLS cannot be had; CURLUSESSL_TRY carries on without
  // it.
  curl_easy_setopt(c, CURLOPT_USE_SSL, settings_.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  if (!settings_.username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, settings_.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) {
    // libcurl does not fill the buffer for every failure; it starts out empty so that the general
    // text for the code can stand in.
    error = curlError[0] ? curlError : curl_easy_strerror(result);
    return false;
  }
  return true;
}

}  // namespace backend
