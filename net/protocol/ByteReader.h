#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace net {

// Bounds-checked reader for bytes that came from the network. Every read past the end or of a
// malformed varint sets a sticky failure and yields zero; callers check Ok() once at the end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }
  void Fail() {
    ok_ = false;
    pos_ = data_.size();
  }

  uint8_t U8() {
    if (Remaining() < 1) return Fail(), 0;
    return data_[pos_++];
  }
  uint64_t VarU() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (Remaining() < 1) return Fail(), 0;
      uint8_t b = data_[pos_++];
      if (shift == 63 && b > 1) return Fail(), 0;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        // Only the shortest form is accepted, so every message has exactly one encoding.
        if (b == 0 && shift > 0) return Fail(), 0;
        return v;
      }
    }
    return Fail(), 0;
  }
  int64_t VarS() {
    uint64_t u = VarU();
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  // A varint that must fit the range [lo, hi]; anything else is a malformed message.
  int64_t VarSIn(int64_t lo, int64_t hi) {
    int64_t v = VarS();
    if (v < lo || v > hi) return Fail(), 0;
    return v;
  }
  uint64_t VarUMax(uint64_t hi) {
    uint64_t v = VarU();
    if (v > hi) return Fail(), 0;
    return v;
  }
  float F32() {
    float v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  double F64() {
    double v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  // A length prefix can never exceed the bytes left, which bounds every allocation by the
  // size of the message itself.
  size_t Count(size_t minBytesPerItem = 1) {
    uint64_t n = VarU();
    if (n > Remaining() / (minBytesPerItem ? minBytesPerItem : 1)) return Fail(), 0;
    return static_cast<size_t>(n);
  }
  std::string String() {
    size_t n = Count();
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  std::vector<uint8_t> Bytes() {
    size_t n = Count();
    std::vector<uint8_t> b(data_.begin() + pos_, data_.begin() + pos_ + n);
    pos_ += n;
    return b;
  }

 private:
  void Raw(void* p, size_t n) {
    if (Remaining() < n) return Fail();
    std::memcpy(p, data_.data() + pos_, n);
    pos_ += n;
  }
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace net
