#pragma once

#include <deque>
#include <functional>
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
// A command becomes steps (press this, type that); each step waits, as a player would, until its
// element is on the screen, and gives up with an error after kStepWaitSeconds, dropping the steps
// after it.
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
//   register USER EMAIL PASSWORD   register there (the password typed twice)
//   loginpanel            back from registration to the sign-in panel
//   screenshot FILE       in a window: save the next drawn frame as a PNG
//   quit                  end the program
// Reports: {"event":"state", "scene", "connected", "status", "warning", "room", "players", "bots",
// "count", "notice", "profile"}, {"event":"text", "path", "text"}, {"event":"error", "message"} and
// {"event":"done"} last.
class ScreenClient {
 public:
  static constexpr double kStepWaitSeconds = 15.0;

  explicit ScreenClient(engine::App& app, std::ostream& out) : app_(app), out_(out) {}

  // Queues one command's steps; false when it was "quit".
  bool Run(const std::string& line);
  // Runs the steps whose elements are there; called once a frame.
  void Pump();
  bool Idle() const { return steps_.empty(); }
  // Saves the next drawn frame to a file; unset without a window.
  std::function<void(const std::string& path)> takePicture;
  // Told of every error as it is reported (a step that found nothing to use, a bad command).
  std::function<void(const std::string& message)> errorSeen;
  // The text shown at PATH, or empty when nothing active shows text there.
  std::string TextAt(const std::string& path) const;
  // The state line, when it changed since the last one.
  void ReportChanges();
  nlohmann::json State() const;
  void Report(nlohmann::json line);

 private:
  struct Step {
    // OpenPanel presses `path` until `text` (a panel's path) shows: a button can be on the
    // screen a few frames before its screen listens to it.
    enum class Kind { Click, OpenPanel, Type, Switch, Key, Text, Picture };
    Kind kind;
    std::string path;
    std::string text;  // typed text, or the key's name
    bool on = false;
  };
  void Add(Step step) { steps_.push_back(std::move(step)); }
  // False while the step's element is not on the screen yet.
  bool Ready(const Step& step) const;
  void Do(const Step& step);
  void Error(const std::string& message);

  engine::App& app_;
  std::ostream& out_;
  nlohmann::json last_;
  std::deque<Step> steps_;
  double stepSince_ = -1.0;  // when the head step began to wait
  double lastPress_ = -1.0;  // an OpenPanel step's last press
  std::string scene_;        // the scene open, and since when
  double sceneSince_ = 0.0;
};

}  // namespace partyrun
