#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace net {

// Little-endian writer. Integers are LEB128 varints (signed ones zig-zag encoded) so the small
// numbers that dominate the traffic (actor numbers, object ids, counts) take one or two bytes.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(v); }
  void VarU(uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<uint8_t>(v) | 0x80);
      v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
  }
  void VarS(int64_t v) { VarU((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void F32(float v) { Raw(&v, sizeof v); }
  void F64(double v) { Raw(&v, sizeof v); }
  void Bytes(std::span<const uint8_t> bytes) {
    VarU(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  void String(std::string_view s) {
    VarU(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }

 private:
  void Raw(const void* p, size_t n) {
    static_assert(std::endian::native == std::endian::little, "the wire is little-endian");
    auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  std::vector<uint8_t>& out_;
};

}  // namespace net
