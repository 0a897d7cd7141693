/*
 * Holds SMTP conversations on a loopback socket from one background thread. The thread accepts a
 * connection, answers its commands until QUIT or end of input, then accepts the next. Finished
 * messages are appended to a list under a mutex, and a condition variable wakes a test waiting in
 * Take.
 */
#include "tests/backend/support/SmtpSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace backend::testing {
namespace {

bool SendLine(int fd, const std::string& line) {
  std::string out = line + "\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would end
  // the whole test program.
  return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

// Reads one CRLF-ended line (without the CRLF) into `line`; false at end of input.
bool ReadLine(int fd, std::string& buffer, std::string& line) {
  // One recv may bring several lines or part of one, so whatever follows the CRLF stays in the
  // caller's buffer for the next call.
  for (;;) {
    size_t end = buffer.find("\r\n");
    if (end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      return true;
    }
    char chunk[1024];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// Only the text is raised to upper case, so the prefix must already be: "mail from:" matches "MAIL
// FROM:".
bool StartsWith(const std::string& text, const char* prefix) {
  std::string upper = text.substr(0, std::char_traits<char>::length(prefix));
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return upper == prefix;
}

}  // namespace

SmtpSink::SmtpSink() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("SmtpSink: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("SmtpSink: cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  // Started last, once the listener and port are set and the mutex and list that Serve uses are
  // constructed.
  thread_ = std::thread([this] { Serve(); });
}

SmtpSink::~SmtpSink() {
  // Shutting the listener down wakes the accept that the thread waits in.
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

void SmtpSink::Serve() {
  for (;;) {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    Converse(fd);
    ::close(fd);
  }
}

void SmtpSink::Converse(int fd) {
  std::string buffer;
  std::string line;
  Message message;
  if (!SendLine(fd, "220 sink ESMTP ready")) return;
  while (ReadLine(fd, buffer, line)) {
    if (StartsWith(line, "EHLO") || StartsWith(line, "HELO")) {
      SendLine(fd, "250 sink");
    } else if (StartsWith(line, "MAIL FROM:")) {
      // Starts afresh, dropping recipients left from an earlier message; 10 is the length of "MAIL
      // FROM:".
      message = Message{line.substr(10), {}, {}};
      SendLine(fd, "250 OK");
    } else if (StartsWith(line, "RCPT TO:")) {
      message.recipients.push_back(line.substr(8));
      SendLine(fd, "250 OK");
    } else if (StartsWith(line, "DATA")) {
      SendLine(fd, "354 End data with <CR><LF>.<CR><LF>");
      std::string data;
      while (ReadLine(fd, buffer, line) && line != ".") {
        // A client doubles a leading dot so that it can't be taken for the end mark: "..x" is
        // stored as ".x".
        data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
      }
      message.data = data;
      {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
      }
      arrived_.notify_all();
      // Sent after the message is stored, so a client that has seen this reply can rely on
      // Received() counting it.
      SendLine(fd, "250 OK queued");
    } else if (StartsWith(line, "QUIT")) {
      SendLine(fd, "221 Bye");
      return;
    } else if (StartsWith(line, "RSET") || StartsWith(line, "NOOP")) {
      SendLine(fd, "250 OK");
    } else {
      SendLine(fd, "502 Command not implemented");
    }
  }
}

std::optional<SmtpSink::Message> SmtpSink::Take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate also covers a message that arrived before the wait began, and spurious wake-ups.
  if (!arrived_.wait_for(lock, timeout, [this] { return messages_.size() > taken_; })) {
    return std::nullopt;
  }
  // Only the index moves; the message stays in the list, so Received() keeps counting it.
  return messages_[taken_++];
}

size_t SmtpSink::Received() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

}  // namespace backend::testing
