/*
 * Packs held messages into one batch packet and splits a received packet back into messages. Add
 * records a span and its framed size; Take then writes the packet directly, in the layout Codec
 * gives a Batch. Neither checks the limit, so a caller asks Fits before Add.
 */
#include "net/protocol/BatchWriter.h"

#include "net/protocol/ByteWriter.h"
#include "net/protocol/Codec.h"

namespace net {

namespace {

// The type byte and the longest count a batch may need.
constexpr size_t kBatchHeaderBytes = 1 + 5;

// Each varint byte carries seven bits: 127 takes one byte, 128 takes two.
size_t VarintBytes(size_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

}  // namespace

size_t BatchWriter::ItemBytes(size_t bytes) {
  return VarintBytes(bytes) + bytes;
}

bool BatchWriter::TooLargeToShare(size_t bytes) const {
  return kBatchHeaderBytes + ItemBytes(bytes) > maxBytes_;
}

bool BatchWriter::Fits(size_t bytes) const {
  return kBatchHeaderBytes + bytes_ + ItemBytes(bytes) <= maxBytes_;
}

void BatchWriter::Add(std::span<const uint8_t> message) {
  bytes_ += ItemBytes(message.size());
  held_.push_back(message);
}

void BatchWriter::Take(std::vector<uint8_t>& out) {
  out.clear();
  // An upper bound, since the count is allowed five bytes: messages of 10 and 200 bytes reserve 6
  // + 11 + 202 = 219 and write 215.
  out.reserve(kBatchHeaderBytes + bytes_);
  ByteWriter w(out);
  w.U8(static_cast<uint8_t>(kBatchMessage));
  w.VarU(held_.size());
  for (const auto& message : held_) w.Bytes(message);
  Clear();
}

void BatchWriter::Clear() {
  held_.clear();
  bytes_ = 0;
}

bool DecodePacket(std::span<const uint8_t> bytes, std::vector<Message>& out, std::string* error) {
  std::string localError;
  std::string& err = error ? *error : localError;
  out.clear();
  auto message = Decode(bytes, &err);
  if (!message) return false;
  auto* batch = std::get_if<Batch>(&*message);
  if (!batch) {
    out.push_back(std::move(*message));
    return true;
  }
  if (batch->messages.empty()) {
    err = "a batch of no messages";
    return false;
  }
  out.reserve(batch->messages.size());
  for (const auto& inner : batch->messages) {
    auto item = Decode(inner, &err);
    if (!item) {
      err = "in a batch: " + err;
      // Drops the items decoded so far, so a malformed packet delivers none of its messages.
      out.clear();
      return false;
    }
    if (std::holds_alternative<Batch>(*item)) {
      err = "a batch inside a batch";
      out.clear();
      return false;
    }
    out.push_back(std::move(*item));
  }
  return true;
}

}  // namespace net
