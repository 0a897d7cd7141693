/*
 * Writes each message through a private spdlog logger to stderr and, if a path is given, to a
 * file, then hands it to the registered listeners. The console sink is always the first one, which
 * lets SetConsole silence it without touching the file. LogCapture is such a listener: it collects
 * lines for as long as it lives and lets them be searched.
 */
#include "engine/core/Log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>

namespace engine {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

Log::Log() : Log(Options{}) {}

Log::Log(Options options) : console_(options.console) {
  std::vector<spdlog::sink_ptr> sinks;
  auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  sinks.push_back(console);
  if (!options.filePath.empty()) {
    try {
      sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(options.filePath));
    } catch (const std::exception& e) {
      // The logger does not exist yet, so the warning goes straight to the console sink. Its level
      // is not set until SetConsole below, so the warning appears even with the console option
      // off. Logging then carries on without a file.
      console->log(spdlog::details::log_msg(options.name, spdlog::level::warn,
                                            std::string("log file not opened: ") + e.what()));
    }
  }
  // Not registered with spdlog's global registry: each App keeps its own.
  logger_ = std::make_shared<spdlog::logger>(options.name, sinks.begin(), sinks.end());
  logger_->set_pattern("[%H:%M:%S.%e] [%n] [%l] %v");
  logger_->set_level(spdlog::level::info);
  // Warnings and errors reach the file at once; info lines may stay buffered until a later flush.
  logger_->flush_on(spdlog::level::warn);
  SetConsole(console_);
}

Log::~Log() {
  if (logger_) logger_->flush();
}

void Log::SetConsole(bool on) {
  console_ = on;
  if (!logger_->sinks().empty()) {
    logger_->sinks()[0]->set_level(on ? spdlog::level::trace : spdlog::level::off);
  }
}

void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
  Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
  Write(LogLevel::Error, text);
}

void Log::Write(LogLevel level, std::string_view text) {
  // Indexed by the value of LogLevel, so the order must match Info, Warning, Error.
  static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::info, spdlog::level::warn,
                                                          spdlog::level::err};
  // The text is passed as an argument, not as the format, so braces in a message are printed as
  // they are.
  logger_->log(kLevels[static_cast<int>(level)], "{}", text);
  if (listeners_.empty()) return;
  LogLine line{level, std::string(text)};
  // A listener may remove itself while being called: iterate over a copy.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener(line);
}

int Log::AddListener(Listener listener) {
  int id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void Log::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Log::Flush() {
  logger_->flush();
}

LogCapture::LogCapture(Log& log) : log_(log) {
  // The callback holds this object's address, which is why the destructor must remove it; the Log
  // has to outlive the capture.
  id_ = log_.AddListener([this](const LogLine& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() {
  log_.RemoveListener(id_);
}

bool LogCapture::Contains(std::string_view fragment) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.text.find(fragment) != std::string::npos;
  });
}

// Level and fragment must match on the same line: an info "disk full" does not satisfy a search
// for an error containing "disk".
bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.level == level && line.text.find(fragment) != std::string::npos;
  });
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  for (const auto& line : lines_) texts.push_back(line.text);
  return texts;
}

}  // namespace engine
