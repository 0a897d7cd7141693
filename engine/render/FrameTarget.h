#pragma once

#include <epoxy/gl.h>

#include <string>

#include "engine/core/Math.h"
#include "engine/render/Camera.h"

namespace engine {

// Where the cameras draw the scene. With neither anti-aliasing nor ambient occlusion that is the
// window itself; otherwise an offscreen target of the window's size (multisampled when
// anti-aliasing is on, then resolved), from which each camera's viewport reaches the window
// through the ambient-occlusion pass or a plain copy. Needs the GL context current while it lives.
class FrameTarget {
 public:
  struct Occlusion {
    bool on = false;
    float intensity = 1.0f;
    float radius = 0.5f;
  };

  FrameTarget() = default;
  ~FrameTarget() { Release(); }
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;

  // Makes (or keeps) the buffers for this window size, samples per pixel (0: none, capped at what
  // the driver offers) and ambient occlusion. False, with the reason, when the driver refuses them;
  // the window is then drawn into directly.
  bool Prepare(int width, int height, int samples, bool ambientOcclusion, std::string* error);
  bool offscreen() const { return sceneFbo_ != 0; }
  int samples() const { return samples_; }

  // Binds where a camera draws and limits drawing to its viewport.
  void Begin(const Camera::PixelRect& viewport);
  // Brings the camera's viewport to the window; returns the draws it took.
  int Finish(const Camera::PixelRect& viewport, const Mat4& projection, const Occlusion& occlusion);

  void Release();

 private:
  bool MakePrograms(std::string* error);
  void Resolve(const Camera::PixelRect& viewport);
  void DrawOcclusion(const Camera::PixelRect& viewport, const Mat4& projection,
                     const Occlusion& occlusion);
  void Composite(const Camera::PixelRect& viewport, bool useOcclusion);

  int width_ = 0;
  int height_ = 0;
  int samples_ = 0;
  bool occlusion_ = false;
  GLuint msaaFbo_ = 0;  // multisampled colour and depth, when anti-aliasing
  GLuint msaaColor_ = 0;
  GLuint msaaDepth_ = 0;
  GLuint resolveFbo_ = 0;  // single-sample colour and depth textures
  GLuint colorTexture_ = 0;
  GLuint depthTexture_ = 0;
  GLuint aoFbo_[2] = {};  // half-size occlusion, then the same smoothed
  GLuint aoTexture_[2] = {};
  GLuint sceneFbo_ = 0;  // msaaFbo_ or resolveFbo_; 0: the window
  GLuint aoProgram_ = 0;
  GLuint blurProgram_ = 0;
  GLuint compositeProgram_ = 0;
  GLuint emptyVao_ = 0;  // full-screen passes make their triangle from the vertex index
};

}  // namespace engine
