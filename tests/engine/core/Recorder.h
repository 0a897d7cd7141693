/*
 * Provides the probe component with which tests observe lifecycle order and field loading. Each
 * hook goes through Note, which appends one line to a journal that the test and any number of
 * Recorders share, so calls of different objects end up in one sequence.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"

namespace testing_support {

// A shared list of "who:what" lines that components append to.
using Journal = std::shared_ptr<std::vector<std::string>>;

// Writes every lifecycle call it receives into the journal.
class Recorder : public engine::Component {
 public:
  // Used where nobody passes arguments, as in a scene file; the journal is then null and Note
  // writes nothing.
  Recorder() = default;
  Recorder(Journal journal, std::string label)
      : journal(std::move(journal)), label(std::move(label)) {}

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

  void DescribeFields(engine::Fields& f) override {
    f("label", label)("speed", speed)("target", target)("peer", peer);
  }

  void Note(const std::string& what) {
    // An empty label falls back to name(), so label "r" gives "r:Update".
    if (journal) journal->push_back((label.empty() ? name() : label) + ":" + what);
  }

  Journal journal;
  std::string label;
  float speed = 1.0f;
  engine::ObjectRef target;
  engine::ComponentRef<Recorder> peer;
};

}  // namespace testing_support
