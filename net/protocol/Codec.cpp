/*
 * Turns messages and values into wire bytes and back. Both directions walk the same Fields list of
 * a struct: Encoder puts each field it is handed, Decoder fills each one, so the two agree on
 * order without a second description. Decoder reads on after a failure, getting zeros, and Decode
 * judges the outcome once at the end. A change to a Put overload needs the matching change in Get.
 */
#include "net/protocol/Codec.h"

#include <type_traits>
#include <utility>

#include "net/protocol/ByteReader.h"
#include "net/protocol/ByteWriter.h"

namespace net {

namespace {

// Probing with an int is enough: Fields takes any visitor type and declares its return type, so
// its body is not instantiated here.
template <class T>
concept HasFields = requires(T t, int& a) {
  t.Fields(a);
};

struct Encoder {
  ByteWriter& w;

  // A comma fold runs left to right, which makes the argument order in Fields the wire order.
  template <class... T>
  void operator()(const T&... fields) {
    (Put(fields), ...);
  }

  void Put(bool v) { w.U8(v ? 1 : 0); }
  void Put(uint8_t v) { w.U8(v); }
  void Put(uint16_t v) { w.VarU(v); }
  void Put(uint32_t v) { w.VarU(v); }
  void Put(uint64_t v) { w.VarU(v); }
  void Put(int32_t v) { w.VarS(v); }
  void Put(int64_t v) { w.VarS(v); }
  void Put(float v) { w.F32(v); }
  void Put(double v) { w.F64(v); }
  void Put(const std::string& v) { w.String(v); }
  void Put(const std::vector<uint8_t>& v) { w.Bytes(v); }
  void Put(const Vec3& v) { w.F32(v.x), w.F32(v.y), w.F32(v.z); }
  void Put(const Quat& v) { w.F32(v.x), w.F32(v.y), w.F32(v.z), w.F32(v.w); }
  void Put(const Value& v) {
    w.U8(static_cast<uint8_t>(v.Type()));
    switch (v.Type()) {
      case ValueType::None:
        return;
      case ValueType::Bool:
        return Put(*v.Get<bool>());
      case ValueType::Int32:
        return Put(*v.Get<int32_t>());
      case ValueType::Int64:
        return Put(*v.Get<int64_t>());
      case ValueType::Float:
        return Put(*v.Get<float>());
      case ValueType::Double:
        return Put(*v.Get<double>());
      case ValueType::String:
        return Put(*v.Get<std::string>());
      case ValueType::Vec3:
        return Put(*v.Get<Vec3>());
      case ValueType::Quat:
        return Put(*v.Get<Quat>());
      case ValueType::IntArray:
        return Put(*v.Get<std::vector<int32_t>>());
      case ValueType::StringArray:
        return Put(*v.Get<std::vector<std::string>>());
      case ValueType::Map:
        return Put(*v.GetMap());
    }
  }
  // Keys are written in the map's own iteration order, and Decoder refuses a map whose keys do not
  // strictly ascend.
  void Put(const ValueMap& m) {
    w.VarU(m.size());
    for (const auto& [key, value] : m) {
      w.String(key);
      Put(value);
    }
  }
  template <class T>
  requires std::is_enum_v<T>
  void Put(T v) { w.U8(static_cast<uint8_t>(v)); }
  // Byte vectors prefer the non-template overload above, which copies them as one block. Other
  // items are encoded one by one: the int32 array {1, -1} becomes 02 02 01, the count and two
  // zig-zag varints.
  template <class T>
  void Put(const std::vector<T>& items) {
    w.VarU(items.size());
    for (const auto& item : items) Put(item);
  }
  // Fields is non-const because Decoder writes through it. Encoder takes its arguments by const
  // reference, so the cast modifies nothing.
  template <class T>
  requires HasFields<T>
  void Put(const T& v) { const_cast<T&>(v).Fields(*this); }
};

struct Decoder {
  ByteReader& r;
  std::string& error;
  int depth = 0;

  template <class... T>
  void operator()(T&... fields) {
    (Get(fields), ...);
  }

  // Keeps the first cause, since later errors may only follow from the zeros a failed reader
  // returns. This relies on Decode clearing error beforehand.
  void Fail(const char* what) {
    if (error.empty()) error = what;
    r.Fail();
  }

  void Get(bool& v) {
    uint8_t b = r.U8();
    if (b > 1) Fail("bad bool");
    v = b == 1;
  }
  void Get(uint8_t& v) { v = r.U8(); }
  // The range is checked before narrowing, so 65536 fails instead of wrapping to 0.
  void Get(uint16_t& v) { v = static_cast<uint16_t>(r.VarUMax(0xffff)); }
  void Get(uint32_t& v) { v = static_cast<uint32_t>(r.VarUMax(0xffffffffu)); }
  void Get(uint64_t& v) { v = r.VarU(); }
  void Get(int32_t& v) { v = static_cast<int32_t>(r.VarSIn(INT32_MIN, INT32_MAX)); }
  void Get(int64_t& v) { v = r.VarS(); }
  void Get(float& v) { v = r.F32(); }
  void Get(double& v) { v = r.F64(); }
  void Get(std::string& v) { v = r.String(); }
  void Get(std::vector<uint8_t>& v) { v = r.Bytes(); }
  void Get(Vec3& v) { v.x = r.F32(), v.y = r.F32(), v.z = r.F32(); }
  void Get(Quat& v) { v.x = r.F32(), v.y = r.F32(), v.z = r.F32(), v.w = r.F32(); }
  template <class T>
  Value Read() {
    T t{};
    Get(t);
    return Value(std::move(t));
  }
  void Get(Value& v) {
    uint8_t tag = r.U8();
    switch (static_cast<ValueType>(tag)) {
      case ValueType::None:
        v = Value();
        return;
      case ValueType::Bool:
        v = Read<bool>();
        return;
      case ValueType::Int32:
        v = Read<int32_t>();
        return;
      case ValueType::Int64:
        v = Read<int64_t>();
        return;
      case ValueType::Float:
        v = Read<float>();
        return;
      case ValueType::Double:
        v = Read<double>();
        return;
      case ValueType::String:
        v = Read<std::string>();
        return;
      case ValueType::Vec3:
        v = Read<Vec3>();
        return;
      case ValueType::Quat:
        v = Read<Quat>();
        return;
      case ValueType::IntArray:
        v = Read<std::vector<int32_t>>();
        return;
      case ValueType::StringArray:
        v = Read<std::vector<std::string>>();
        return;
      case ValueType::Map: {
        // Counts map values open at once: the eighth level passes, the ninth fails. A ValueMap
        // that is itself a message field goes straight to its own Get and is not counted. The
        // early return leaves depth raised, which no longer matters once the reader has failed.
        if (++depth > kMaxValueDepth) return Fail("values nested too deep");
        v = Read<ValueMap>();
        --depth;
        return;
      }
    }
    Fail("unknown value type");
  }
  void Get(ValueMap& m) {
    // An entry needs at least two bytes, the key's length and the value's tag, so with 10 bytes
    // left a count above 5 is refused before the loop starts.
    size_t n = r.Count(2);
    for (size_t i = 0; i < n && r.Ok(); ++i) {
      std::string key = r.String();
      // Keys go out sorted; anything else (duplicates included) has no place on the wire.
      if (!m.empty() && !(m.rbegin()->first < key)) return Fail("duplicate or unordered key");
      Value value;
      Get(value);
      // The check above proved this key greater than those held, so the end is the right hint and
      // saves a search.
      m.emplace_hint(m.end(), std::move(key), std::move(value));
    }
  }
  template <class T>
  requires std::is_enum_v<T>
  void Get(T& v) {
    // Count is the exclusive upper bound, so an enum used as a wire field must end with it and
    // number its values from zero without gaps.
    uint8_t b = r.U8();
    if (b >= static_cast<uint8_t>(T::Count)) return Fail("enum out of range");
    v = static_cast<T>(b);
  }
  template <class T>
  void Get(std::vector<T>& items) {
    size_t n = r.Count(1);
    items.reserve(n);
    for (size_t i = 0; i < n && r.Ok(); ++i) {
      items.emplace_back();
      Get(items.back());
    }
  }
  template <class T>
  requires HasFields<T>
  void Get(T& v) { v.Fields(*this); }
};

// Turns the runtime type byte into a compile-time alternative by comparing it with each index in
// turn; 4 emplaces a JoinRoom and fills it. True means only that the type exists: the caller must
// still check the reader for failed fields.
template <size_t... I>
bool DecodeAlternative(size_t index, Decoder& d, Message& out, std::index_sequence<I...>) {
  bool found = false;
  ((index == I ? (out.emplace<I>(), d.Get(std::get<I>(out)), found = true) : false), ...);
  return found;
}

}  // namespace

void EncodeValue(const Value& value, std::vector<uint8_t>& out) {
  ByteWriter w(out);
  Encoder{w}.Put(value);
}

// Does a complete encoding into a temporary buffer to measure it, so it costs as much as sending
// the value.
size_t EncodedSize(const Value& value) {
  std::vector<uint8_t> out;
  EncodeValue(value, out);
  return out.size();
}

size_t EncodedSize(const Message& message) {
  std::vector<uint8_t> out;
  EncodeInto(message, out);
  return out.size();
}

void EncodeInto(const Message& message, std::vector<uint8_t>& out) {
  ByteWriter w(out);
  // The index fits the byte as long as Message has at most 256 alternatives.
  w.U8(static_cast<uint8_t>(message.index()));
  Encoder e{w};
  std::visit([&](const auto& m) { e.Put(m); }, message);
}

std::vector<uint8_t> Encode(const Message& message) {
  std::vector<uint8_t> out;
  EncodeInto(message, out);
  return out;
}

std::optional<Message> Decode(std::span<const uint8_t> bytes, std::string* error) {
  std::string localError;
  std::string& err = error ? *error : localError;
  err.clear();
  ByteReader r(bytes);
  uint8_t type = r.U8();
  if (!r.Ok()) {
    err = "empty message";
    return std::nullopt;
  }
  Message out;
  Decoder d{r, err};
  if (!DecodeAlternative(type, d, out, std::make_index_sequence<std::variant_size_v<Message>>{})) {
    err = "unknown message type " + std::to_string(type);
    return std::nullopt;
  }
  if (!r.Ok()) {
    // Reader failures carry no text, so this also covers an overlong varint or an integer out of
    // range.
    if (err.empty()) err = "truncated message";
    return std::nullopt;
  }
  // Must follow the Ok check, because a failed reader is moved to the end and would pass this one.
  if (!r.AtEnd()) {
    err = "trailing bytes";
    return std::nullopt;
  }
  return out;
}

}  // namespace net
