#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/protocol/Messages.h"

namespace net {

// Nested maps deeper than this are refused, so a hostile message cannot exhaust the stack.
constexpr int kMaxValueDepth = 8;

void EncodeValue(const Value& value, std::vector<uint8_t>& out);
std::vector<uint8_t> Encode(const Message& message);
// Appends to out (lets a caller reuse one buffer for every message it sends).
void EncodeInto(const Message& message, std::vector<uint8_t>& out);

// Returns nothing for bytes that are not exactly one well-formed message; error names the cause.
std::optional<Message> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);

// Rough number of bytes a value occupies, for the server's limits on what a room stores.
size_t EncodedSize(const Value& value);
size_t EncodedSize(const Message& message);

}  // namespace net
