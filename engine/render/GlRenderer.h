#pragma once

#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <string>

#include "engine/core/AppService.h"
#include "engine/core/Math.h"
#include "engine/render/PrimitiveMesh.h"

namespace engine {

class App;
class Camera;
class Light;
class MeshRenderer;
class RenderSettings;
class UiRenderer;
class Window;

// Draws the App's scene into its window each frame: the primitive meshes lit by the directional
// light with its shadow map, linear fog, particles as camera-facing billboards, then every canvas
// on top, then presents. It must be the last service added, so it draws what the frame left.
class GlRenderer final : public AppService {
 public:
  struct FrameStats {
    int drawCalls = 0;  // scene, shadow and UI draws of the last frame
    int meshes = 0;     // mesh renderers drawn
  };

  // Null, with the reason in *error, when the window's context lacks OpenGL 3.3.
  static std::unique_ptr<GlRenderer> Create(App& app, Window& window, std::string* error);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  void OnRender() override;

  // Writes the next drawn frame to a PNG file before it is shown. lastCaptureOk() tells whether
  // the last capture was written.
  void CaptureNextFrame(const std::string& path) { capturePath_ = path; }
  bool captured() const { return captured_; }
  bool lastCaptureOk() const { return captureOk_; }

  const FrameStats& stats() const { return stats_; }
  int shadowMapSize() const { return shadowSize_; }

 private:
  struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLsizei count = 0;
  };
  static constexpr size_t kMeshTypes = kPrimitiveTypes;

  GlRenderer(App& app, Window& window);
  bool Init(std::string* error);
  void UploadMeshes();
  bool CreateShadowMap(int size);
  Mat4 LightMatrix(const Light& light, const Camera& camera) const;
  void DrawShadows(const Mat4& lightMatrix);
  void DrawScene(const Camera& camera, const Light* light, const Mat4& lightMatrix);
  void DrawMesh(const MeshRenderer& renderer, GLint modelLocation);
  void DrawParticles(const Camera& camera, const Mat4& viewProjection);
  void Capture();
  void ReleaseGl();

  App& app_;
  Window& window_;
  std::array<GpuMesh, kMeshTypes> meshes_{};
  GLuint litProgram_ = 0;
  GLuint shadowProgram_ = 0;
  GLuint particleProgram_ = 0;
  GLuint particleVao_ = 0;
  GLuint particleVbo_ = 0;
  GLuint shadowFbo_ = 0;
  GLuint shadowTexture_ = 0;
  int shadowSize_ = 0;
  std::unique_ptr<UiRenderer> ui_;
  std::string capturePath_;
  bool captured_ = false;
  bool captureOk_ = false;
  FrameStats stats_;
  bool glLive_ = false;      // GL objects exist and must be freed
  bool windowGone_ = false;  // the window freed them first
};

}  // namespace engine
