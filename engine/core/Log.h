#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

// One log per App or per server: lines go to the console, an optional file, and any listeners
// (tests read what was logged, several lines are observable behaviour of the game).
class Log {
 public:
  struct Options {
    std::string name = "partyrun";
    bool console = true;
    std::string filePath;  // empty: no file
  };

  Log();
  explicit Log(Options options);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void Info(std::string_view text);
  void Warning(std::string_view text);
  void Error(std::string_view text);
  void Write(LogLevel level, std::string_view text);

  using Listener = std::function<void(const LogLine&)>;
  // Returns an id for RemoveListener.
  int AddListener(Listener listener);
  void RemoveListener(int id);

  void SetConsole(bool on);
  void Flush();

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 1;
  bool console_ = true;
};

// Collects every line written while it lives; tests assert on the sequence.
class LogCapture {
 public:
  explicit LogCapture(Log& log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(std::string_view fragment) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  std::vector<std::string> Texts() const;
  void Clear() { lines_.clear(); }

 private:
  Log& log_;
  int id_;
  std::vector<LogLine> lines_;
};

}  // namespace engine
