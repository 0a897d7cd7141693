#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace net {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quat&) const = default;
};

class Value;
using ValueMap = std::map<std::string, Value, std::less<>>;
using ValueList = std::vector<Value>;

// Wire tags: the order is part of the protocol (docs/protocol.md), append only.
enum class ValueType : uint8_t {
  None = 0,
  Bool,
  Int32,
  Int64,
  Float,
  Double,
  String,
  Vec3,
  Quat,
  IntArray,
  StringArray,
  Map,
};

const char* ValueTypeName(ValueType type);

// One typed value of a room property, an RPC argument or instantiation data. None stands for
// "absent": setting a property to None removes it, expecting None means "must not exist".
class Value {
 public:
  Value() = default;
  Value(bool v) : storage_(v) {}
  Value(int32_t v) : storage_(v) {}
  Value(int64_t v) : storage_(v) {}
  Value(float v) : storage_(v) {}
  Value(double v) : storage_(v) {}
  Value(std::string v) : storage_(std::move(v)) {}
  Value(const char* v) : storage_(std::string(v)) {}
  Value(Vec3 v) : storage_(v) {}
  Value(Quat v) : storage_(v) {}
  Value(std::vector<int32_t> v) : storage_(std::move(v)) {}
  Value(std::vector<std::string> v) : storage_(std::move(v)) {}
  Value(ValueMap v);

  ValueType Type() const { return static_cast<ValueType>(storage_.index()); }
  bool IsNone() const { return storage_.index() == 0; }

  // Null when the value holds another type.
  template <class T>
  const T* Get() const {
    return std::get_if<T>(&storage_);
  }
  const ValueMap* GetMap() const;

  // Readers with a fallback for game code that reads a property it expects to be of one type.
  bool AsBool(bool fallback = false) const;
  int64_t AsInt(int64_t fallback = 0) const;   // Int32 or Int64
  double AsNumber(double fallback = 0) const;  // any numeric type
  std::string AsString(std::string fallback = {}) const;

  bool operator==(const Value& other) const;
  std::string ToString() const;

 private:
  using Storage =
      std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, Vec3, Quat,
                   std::vector<int32_t>, std::vector<std::string>, std::shared_ptr<const ValueMap>>;
  Storage storage_;
};

// The filter of a random join: every expected key holds the same value in `have`, and a key
// expected as None is absent from it.
bool MatchesExpected(const ValueMap& have, const ValueMap& expected);

}  // namespace net
