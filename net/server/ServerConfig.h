#pragma once

#include <string>

#include "net/server/RoomService.h"

namespace net {

// Reads a JSON settings file into options; false with a message naming the bad key or value.
bool LoadServerConfig(const std::string& path, RoomService::Options& options, std::string& error);

}  // namespace net
