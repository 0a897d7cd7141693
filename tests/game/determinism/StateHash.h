#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "engine/core/Math.h"

namespace determinism_testing {

// FNV-1a over 64 bits, fed value by value in little-endian byte order, so the same state gives
// the same number on any machine and in any build. Floats go in by their bits: a change in the
// last place is a change.
class StateHash {
 public:
  void Add(uint64_t value) {
    for (int i = 0; i < 8; ++i) AddByte(static_cast<uint8_t>(value >> (8 * i)));
  }
  void Add(int64_t value) { Add(static_cast<uint64_t>(value)); }
  void Add(int32_t value) { Add(static_cast<uint64_t>(static_cast<uint32_t>(value))); }
  void Add(bool value) { AddByte(value ? 1 : 0); }
  void Add(float value) { Add(static_cast<uint64_t>(std::bit_cast<uint32_t>(value))); }
  void Add(engine::Vec3 v) {
    Add(v.x);
    Add(v.y);
    Add(v.z);
  }
  void Add(engine::Quat q) {
    Add(q.w);
    Add(q.x);
    Add(q.y);
    Add(q.z);
  }
  // The length first, so ("ab", "c") and ("a", "bc") differ.
  void Add(std::string_view text) {
    Add(static_cast<uint64_t>(text.size()));
    for (char c : text) AddByte(static_cast<uint8_t>(c));
  }

  uint64_t value() const { return value_; }

 private:
  void AddByte(uint8_t byte) {
    value_ ^= byte;
    value_ *= 0x100000001b3ull;
  }

  uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace determinism_testing
