#pragma once

#include "engine/core/App.h"
#include "engine/core/Math.h"
#include "net/protocol/ByteReader.h"
#include "net/protocol/ByteWriter.h"
#include "net/view/NetworkService.h"

namespace net {

// The pieces the streamed views write: vectors and rotations as 32-bit floats.
inline void WriteVec(ByteWriter& out, engine::Vec3 v) {
  out.F32(v.x);
  out.F32(v.y);
  out.F32(v.z);
}

inline engine::Vec3 ReadVec(ByteReader& in) {
  float x = in.F32();
  float y = in.F32();
  float z = in.F32();
  return engine::Vec3(x, y, z);
}

inline void WriteQuat(ByteWriter& out, engine::Quat q) {
  out.F32(q.x);
  out.F32(q.y);
  out.F32(q.z);
  out.F32(q.w);
}

inline engine::Quat ReadQuat(ByteReader& in) {
  float x = in.F32();
  float y = in.F32();
  float z = in.F32();
  float w = in.F32();
  return engine::Quat(w, x, y, z);
}

// The relay's clock as this App estimates it; simulated time without a network.
inline int64_t StreamClock(engine::App& app) {
  auto* service = app.Service<NetworkService>();
  return service ? service->client().ServerTimeMicros() : app.time().timeMicros();
}

}  // namespace net
