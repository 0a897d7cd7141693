#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class App;
}

namespace partyrun {

// The headless game driven through its real screens by line commands, as a player's clicks and
// keys would drive them (the UI's hit testing and event routing), for end-to-end tests and as
// the ground a self-playing client grows from. It reads commands from a stream and reports, as
// one JSON line each, what the screens show whenever that changes.
//
// Commands (one a line; words split at blanks, the last argument takes the rest of the line):
//   click PATH            press the element at PATH ("Canvas/MainPanel/CreateButton")
//   type PATH TEXT        replace the text of the input field at PATH by TEXT, typed
//   key NAME              press a key (Escape, Return, Tab)
//   text PATH             report the text shown at PATH
//   create                create a private room (the lobby's CREATE ROOM)
//   join CODE             join the room with that code
//   bots on|off           the room's bots switch (the master client's)
//   size 10|20            the room's size switch
//   leave                 leave the room
//   logout                log out
//   signin USER PASSWORD  sign in on the "AuthUser" scene
//   quit                  end the program
// Reports: {"event":"state", "scene", "connected", "status", "room", "players", "bots", "count",
// "notice", "profile"}, {"event":"text", "path", "text"}, {"event":"error", "message"} and
// {"event":"done"} last.
class ScreenClient {
 public:
  explicit ScreenClient(engine::App& app, std::ostream& out) : app_(app), out_(out) {}

  // Runs one command; false when it was "quit".
  bool Run(const std::string& line);
  // The state line, when it changed since the last one.
  void ReportChanges();
  nlohmann::json State() const;
  void Report(nlohmann::json line);

 private:
  bool Click(const std::string& path);
  bool Type(const std::string& path, const std::string& text);
  void SetSwitch(const std::string& path, bool on);
  std::string TextAt(const std::string& path) const;
  void Error(const std::string& message);

  engine::App& app_;
  std::ostream& out_;
  nlohmann::json last_;
};

}  // namespace partyrun
