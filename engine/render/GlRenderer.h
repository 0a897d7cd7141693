#pragma once

#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/core/Math.h"
#include "engine/render/FrameTarget.h"
#include "engine/render/PictureFile.h"
#include "engine/render/PointLightSelection.h"
#include "engine/render/PrimitiveMesh.h"
#include "engine/render/RenderQuality.h"
#include "engine/render/TextureCache.h"

namespace engine {

class App;
class Light;
class MeshRenderer;
class RenderSettings;
class UiRenderer;
class Window;

// Draws the App's scene into its window each frame: every enabled camera into its viewport, lowest
// depth first; the primitive meshes with their materials (colour, picture, emission) lit by the
// directional light with its shadow map and by the nearest point lights, linear fog, particles as
// camera-facing billboards; anti-aliasing and ambient occlusion as the quality level and the
// "graphics." settings ask; then every canvas on top, then presents. The Screen's qualityLevel
// may change while it runs. It must be the last service added, so it draws what the frame left.
class GlRenderer final : public AppService {
 public:
  struct FrameStats {
    int drawCalls = 0;  // scene, shadow, screen-effect and UI draws of the last frame
    int meshes = 0;     // mesh renderers drawn (once per camera that drew them)
    int cameras = 0;    // cameras drawn
  };

  // Null, with the reason in *error, when the window's context lacks OpenGL 3.3.
  static std::unique_ptr<GlRenderer> Create(App& app, Window& window, std::string* error);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  void OnRender() override;

  // Writes the next drawn frame to a PNG file before it is shown. lastCaptureOk() tells whether
  // the last capture was written.
  void CaptureNextFrame(const std::string& path) {
    capturePath_ = path;
    capture_ = true;
  }
  // Keeps the next drawn frame in memory (capturedPicture(), rows from the top).
  void CaptureNextFrame() { CaptureNextFrame(std::string()); }
  bool captured() const { return captured_; }
  bool lastCaptureOk() const { return captureOk_; }
  const Picture& capturedPicture() const { return picture_; }

  const FrameStats& stats() const { return stats_; }
  int shadowMapSize() const { return shadowSize_; }
  // What the last frame was drawn with (the quality level with the settings' overrides); the
  // samples are what the driver gave.
  const RenderQuality& quality() const { return quality_; }
  int antiAliasingSamples() const { return frame_.samples(); }

 private:
  struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLsizei count = 0;
  };
  static constexpr size_t kMeshTypes = kPrimitiveTypes;
  struct FrameConfig {
    int width = 0;
    int height = 0;
    int samples = 0;
    bool occlusion = false;
    bool operator==(const FrameConfig&) const = default;
  };

  GlRenderer(App& app, Window& window);
  bool Init(std::string* error);
  void UploadMeshes();
  bool CreateShadowMap(int size);
  void ApplyQuality(int width, int height);
  void GatherPointLights();
  Mat4 LightMatrix(const Light& light, const Camera& camera) const;
  void DrawCamera(const Camera& camera, const Light* light, const FrameTarget::Occlusion& occlusion,
                  int width, int height);
  void DrawShadows(const Mat4& lightMatrix);
  void DrawScene(const Camera& camera, float aspect, const Light* light, const Mat4& lightMatrix);
  void SetMaterial(const MeshRenderer& renderer, const Mat4& model, bool shadows);
  void DrawMesh(const MeshRenderer& renderer, const Mat4& model, GLint modelLocation);
  void DrawParticles(const Camera& camera, const Mat4& viewProjection);
  void Capture();
  // The drawn frame's pixels, RGBA, top row first.
  std::vector<unsigned char> ReadWindow(int width, int height) const;
  void ServeScreenPictures();
  void ServeCaptures(const Light* light);
  bool DrawOffscreen(const Camera& camera, const Light* light, int width, int height,
                     const std::string& path);
  void ReleaseGl();

  App& app_;
  Window& window_;
  GraphicsSettings& graphics_;
  TextureCache textures_;
  FrameTarget frame_;
  RenderQuality quality_;
  FrameConfig frameConfig_;
  std::vector<PointLightInfo> pointLights_;
  std::vector<Vec3> pointColors_;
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
  bool capture_ = false;
  Picture picture_;
  bool captured_ = false;
  bool captureOk_ = false;
  FrameStats stats_;
  bool glLive_ = false;      // GL objects exist and must be freed
  bool windowGone_ = false;  // the window freed them first
};

}  // namespace engine
