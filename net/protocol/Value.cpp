/*
 * Reads, compares and prints the tagged values that property maps are made of. Each operation
 * picks its path from the alternative the variant holds, and maps recurse, since their entries are
 * values again. Type() casts the variant index to ValueType, so the alternatives in Storage and
 * the enumerators must keep the same order.
 */
#include "net/protocol/Value.h"

#include <sstream>

namespace net {

// A number outside the enumerators, cast from a byte for instance, falls out of the switch and
// gives "?".
const char* ValueTypeName(ValueType type) {
  switch (type) {
    case ValueType::None:
      return "none";
    case ValueType::Bool:
      return "bool";
    case ValueType::Int32:
      return "int32";
    case ValueType::Int64:
      return "int64";
    case ValueType::Float:
      return "float";
    case ValueType::Double:
      return "double";
    case ValueType::String:
      return "string";
    case ValueType::Vec3:
      return "vec3";
    case ValueType::Quat:
      return "quat";
    case ValueType::IntArray:
      return "int[]";
    case ValueType::StringArray:
      return "string[]";
    case ValueType::Map:
      return "map";
  }
  return "?";
}

// Maps are shared and never changed after construction, so copying a value is cheap.
Value::Value(ValueMap v) : storage_(std::make_shared<const ValueMap>(std::move(v))) {}

const ValueMap* Value::GetMap() const {
  auto* p = std::get_if<std::shared_ptr<const ValueMap>>(&storage_);
  return p ? p->get() : nullptr;
}

bool Value::AsBool(bool fallback) const {
  if (auto* b = Get<bool>()) return *b;
  return fallback;
}

// Int32 widens without loss. A Float or Double is not converted, so a property holding 3.0 gives
// the fallback.
int64_t Value::AsInt(int64_t fallback) const {
  if (auto* i = Get<int32_t>()) return *i;
  if (auto* l = Get<int64_t>()) return *l;
  return fallback;
}

double Value::AsNumber(double fallback) const {
  if (auto* i = Get<int32_t>()) return *i;
  // Above 2^53 a double cannot hold every int64, so large values may round.
  if (auto* l = Get<int64_t>()) return static_cast<double>(*l);
  if (auto* f = Get<float>()) return *f;
  if (auto* d = Get<double>()) return *d;
  return fallback;
}

std::string Value::AsString(std::string fallback) const {
  if (auto* s = Get<std::string>()) return *s;
  return fallback;
}

// Types must match as well as numbers: Int32 5 and Int64 5 differ. Maps are compared by content,
// because the variant's own comparison would compare the shared pointers. The index check ahead
// ensures that the other side holds a map too.
bool Value::operator==(const Value& other) const {
  if (storage_.index() != other.storage_.index()) return false;
  if (auto* m = GetMap()) return *m == *other.GetMap();
  return storage_ == other.storage_;
}

namespace {

struct Printer {
  std::ostringstream& out;
  void operator()(std::monostate) { out << "none"; }
  void operator()(bool v) { out << (v ? "true" : "false"); }
  void operator()(int32_t v) { out << v; }
  void operator()(int64_t v) { out << v << "L"; }
  void operator()(float v) { out << v << "f"; }
  void operator()(double v) { out << v; }
  void operator()(const std::string& v) { out << '"' << v << '"'; }
  void operator()(const Vec3& v) { out << "(" << v.x << "," << v.y << "," << v.z << ")"; }
  void operator()(const Quat& v) {
    out << "(" << v.x << "," << v.y << "," << v.z << "," << v.w << ")";
  }
  void operator()(const std::vector<int32_t>& v) {
    out << "[";
    for (size_t i = 0; i < v.size(); ++i) out << (i ? "," : "") << v[i];
    out << "]";
  }
  void operator()(const std::vector<std::string>& v) {
    out << "[";
    for (size_t i = 0; i < v.size(); ++i) out << (i ? "," : "") << '"' << v[i] << '"';
    out << "]";
  }
  void operator()(const std::shared_ptr<const ValueMap>& m) {
    out << "{";
    bool first = true;
    // The map iterates in key order, so the order of insertion does not show: {a:1,b:2L}.
    for (const auto& [key, value] : *m) {
      out << (first ? "" : ",") << key << ":" << value.ToString();
      first = false;
    }
    out << "}";
  }
};

}  // namespace

std::string Value::ToString() const {
  std::ostringstream out;
  std::visit(Printer{out}, storage_);
  return out.str();
}

// Keys in have that expected does not name are ignored, so an empty filter matches every map.
bool MatchesExpected(const ValueMap& have, const ValueMap& expected) {
  for (const auto& [key, value] : expected) {
    auto it = have.find(key);
    if (value.IsNone()) {
      if (it != have.end()) return false;
      continue;
    }
    if (it == have.end() || !(it->second == value)) return false;
  }
  return true;
}

}  // namespace net
