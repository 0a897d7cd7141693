#include "engine/render/GlRenderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PrimitiveMesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat4 uLightMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vLightSpace;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(transpose(inverse(uModel))) * aNormal;
  vLightSpace = uLightMatrix * world;
  gl_Position = uViewProjection * world;
}
)";

constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vLightSpace;
uniform vec4 uColor;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform bool uShadows;
uniform sampler2DShadow uShadowMap;
uniform vec3 uEye;
uniform bool uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;

float Lit(vec3 normal) {
  if (!uShadows) return 1.0;
  vec3 p = vLightSpace.xyz / vLightSpace.w * 0.5 + 0.5;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  float slope = 1.0 - abs(dot(normal, uLightDirection));
  float bias = 0.0015 + 0.003 * slope;
  vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
  float sum = 0.0;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * texel, p.z - bias));
    }
  }
  return sum / 9.0;
}

void main() {
  vec3 normal = normalize(vNormal);
  float diffuse = max(dot(normal, -uLightDirection), 0.0);
  float light = mix(1.0, Lit(normal), uShadowStrength);
  vec3 color = uColor.rgb * (uAmbient + uLightColor * diffuse * light);
  if (uFog) {
    float d = length(vWorld - uEye);
    float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    color = mix(color, uFogColor, f);
  }
  fragColor = vec4(color, uColor.a);
}
)";

// Particles: camera-facing quads, round and soft at the edges, blended over the scene.
constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aCorner;
uniform mat4 uViewProjection;
out vec4 vColor;
out vec2 vCorner;
void main() {
  vColor = aColor;
  vCorner = aCorner;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

constexpr const char* kParticleFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vCorner;
out vec4 fragColor;
void main() {
  float edge = 1.0 - smoothstep(0.6, 1.0, length(vCorner));
  if (edge <= 0.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * edge);
}
)";

struct ParticleVertex {
  Vec3 position;
  Vec4 color;
  Vec2 corner;
};

constexpr const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightMatrix;
void main() { gl_Position = uLightMatrix * uModel * vec4(aPosition, 1.0); }
)";

constexpr const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

GLuint CompileShader(GLenum stage, const char* source, std::string* error) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  std::vector<char> log(4096);
  glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  if (error) *error = std::string("shader: ") + log.data();
  glDeleteShader(shader);
  return 0;
}

GLuint LinkProgram(const char* vertex, const char* fragment, std::string* error) {
  GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  std::vector<char> log(4096);
  glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
  if (error) *error = std::string("shader program: ") + log.data();
  glDeleteProgram(program);
  return 0;
}

GLint Uniform(GLuint program, const char* name) {
  return glGetUniformLocation(program, name);
}

// The shadow map's side for the App's quality level.
int ShadowSizeFor(int qualityLevel) {
  if (qualityLevel <= 1) return 1024;
  if (qualityLevel == 2) return 2048;
  return 4096;
}

template <class T>
T* Pick(const std::vector<T*>& found) {
  T* best = nullptr;
  for (T* c : found) {
    if (c->enabled() && !best) best = c;
  }
  return best;
}

Camera* MainCamera(const App& app) {
  Camera* best = nullptr;
  for (Camera* c : app.FindObjectsOfType<Camera>()) {
    if (c->enabled() && (!best || c->depth > best->depth)) best = c;
  }
  return best;
}

}  // namespace

std::unique_ptr<GlRenderer> GlRenderer::Create(App& app, Window& window, std::string* error) {
  std::unique_ptr<GlRenderer> renderer(new GlRenderer(app, window));
  if (!renderer->Init(error)) return nullptr;
  // Services may be freed in any order; the GL objects go while the context still exists.
  window.SetContextRelease([r = renderer.get()] {
    r->ReleaseGl();
    r->windowGone_ = true;
  });
  return renderer;
}

GlRenderer::GlRenderer(App& app, Window& window) : app_(app), window_(window) {}

GlRenderer::~GlRenderer() {
  if (!windowGone_) window_.SetContextRelease({});
  ReleaseGl();
}

void GlRenderer::ReleaseGl() {
  if (!glLive_) return;
  glLive_ = false;
  ui_.reset();
  for (auto& m : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteTextures(1, &shadowTexture_);
  glDeleteProgram(litProgram_);
  glDeleteProgram(shadowProgram_);
  glDeleteProgram(particleProgram_);
  glDeleteVertexArrays(1, &particleVao_);
  glDeleteBuffers(1, &particleVbo_);
  particleProgram_ = particleVao_ = particleVbo_ = 0;
  meshes_ = {};
  shadowFbo_ = shadowTexture_ = litProgram_ = shadowProgram_ = 0;
}

bool GlRenderer::Init(std::string* error) {
  glLive_ = true;
  if (epoxy_gl_version() < 33) {
    if (error)
      *error = "OpenGL 3.3 is needed, the context has " + std::to_string(epoxy_gl_version() / 10) +
               "." + std::to_string(epoxy_gl_version() % 10);
    return false;
  }
  litProgram_ = LinkProgram(kLitVertex, kLitFragment, error);
  shadowProgram_ = LinkProgram(kShadowVertex, kShadowFragment, error);
  particleProgram_ = LinkProgram(kParticleVertex, kParticleFragment, error);
  if (!litProgram_ || !shadowProgram_ || !particleProgram_) return false;
  UploadMeshes();
  glGenVertexArrays(1, &particleVao_);
  glGenBuffers(1, &particleVbo_);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, corner)));
  glBindVertexArray(0);
  if (!CreateShadowMap(ShadowSizeFor(Screen::Of(app_).qualityLevel))) {
    if (error) *error = "the shadow map's framebuffer is incomplete";
    return false;
  }
  ui_ = UiRenderer::Create(app_, error);
  return ui_ != nullptr;
}

void GlRenderer::UploadMeshes() {
  for (size_t i = 0; i < kMeshTypes; ++i) {
    MeshData data = BuildPrimitive(static_cast<PrimitiveType>(i));
    GpuMesh& m = meshes_[i];
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    m.count = static_cast<GLsizei>(data.indices.size());
  }
  glBindVertexArray(0);
}

bool GlRenderer::CreateShadowMap(int size) {
  shadowSize_ = size;
  glGenTextures(1, &shadowTexture_);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

Mat4 GlRenderer::LightMatrix(const Light& light, const Camera& camera) const {
  float d = std::max(light.shadowDistance, 1.0f);
  const Transform& eye = camera.transform();
  // The shadowed box sits ahead of the camera, where most of what it sees is.
  Vec3 center = eye.position() + eye.forward() * (0.4f * d);
  Vec3 dir = light.direction();
  Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  Mat4 view = glm::lookAtLH(center - dir * (2.0f * d), center, up);
  Mat4 projection = glm::orthoLH_NO(-d, d, -d, d, 0.1f, 4.0f * d);
  return projection * view;
}

void GlRenderer::DrawMesh(const MeshRenderer& renderer, GLint modelLocation) {
  const GpuMesh& m = meshes_[static_cast<size_t>(renderer.mesh)];
  Mat4 model = renderer.transform().LocalToWorldMatrix();
  glUniformMatrix4fv(modelLocation, 1, GL_FALSE, glm::value_ptr(model));
  glBindVertexArray(m.vao);
  glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
  ++stats_.drawCalls;
}

void GlRenderer::DrawShadows(const Mat4& lightMatrix) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowSize_, shadowSize_);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(shadowProgram_);
  glUniformMatrix4fv(Uniform(shadowProgram_, "uLightMatrix"), 1, GL_FALSE,
                     glm::value_ptr(lightMatrix));
  GLint model = Uniform(shadowProgram_, "uModel");
  for (MeshRenderer* r : app_.FindObjectsOfType<MeshRenderer>()) {
    if (r->enabled() && r->castShadows && r->color.w >= 0.5f) DrawMesh(*r, model);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::DrawScene(const Camera& camera, const Light* light, const Mat4& lightMatrix) {
  float aspect = static_cast<float>(window_.pixelWidth()) / window_.pixelHeight();
  Mat4 viewProjection = camera.ProjectionMatrix(aspect) * camera.ViewMatrix();
  const RenderSettings* settings = Pick(app_.FindObjectsOfType<RenderSettings>());
  RenderSettings defaults;
  if (!settings) settings = &defaults;

  GLuint p = litProgram_;
  glUseProgram(p);
  glUniformMatrix4fv(Uniform(p, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(Uniform(p, "uLightMatrix"), 1, GL_FALSE, glm::value_ptr(lightMatrix));
  Vec3 dir = light ? light->direction() : Vec3(0, -1, 0);
  Vec3 lightColor = light ? Vec3(light->color) * light->intensity : Vec3(0.0f);
  glUniform3fv(Uniform(p, "uLightDirection"), 1, glm::value_ptr(dir));
  glUniform3fv(Uniform(p, "uLightColor"), 1, glm::value_ptr(lightColor));
  glUniform3fv(Uniform(p, "uAmbient"), 1, glm::value_ptr(Vec3(settings->ambientLight)));
  bool shadows = light && light->shadows;
  glUniform1i(Uniform(p, "uShadows"), shadows);
  glUniform1f(Uniform(p, "uShadowStrength"), light ? light->shadowStrength : 0.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glUniform1i(Uniform(p, "uShadowMap"), 0);
  Vec3 eye = camera.transform().position();
  glUniform3fv(Uniform(p, "uEye"), 1, glm::value_ptr(eye));
  glUniform1i(Uniform(p, "uFog"), settings->fog);
  glUniform3fv(Uniform(p, "uFogColor"), 1, glm::value_ptr(Vec3(settings->fogColor)));
  glUniform2f(Uniform(p, "uFogRange"), settings->fogStartDistance, settings->fogEndDistance);
  GLint model = Uniform(p, "uModel");
  GLint color = Uniform(p, "uColor");

  std::vector<MeshRenderer*> blended;
  for (MeshRenderer* r : app_.FindObjectsOfType<MeshRenderer>()) {
    if (!r->enabled()) continue;
    if (r->color.w < 1.0f) {
      blended.push_back(r);
      continue;
    }
    glUniform1i(Uniform(p, "uShadows"), shadows && r->receiveShadows);
    glUniform4fv(color, 1, glm::value_ptr(r->color));
    DrawMesh(*r, model);
    ++stats_.meshes;
  }
  // See-through meshes last, farthest first, over what is already drawn.
  std::sort(blended.begin(), blended.end(), [&](MeshRenderer* a, MeshRenderer* b) {
    return glm::length(a->transform().position() - eye) >
           glm::length(b->transform().position() - eye);
  });
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (MeshRenderer* r : blended) {
    glUniform1i(Uniform(p, "uShadows"), shadows && r->receiveShadows);
    glUniform4fv(color, 1, glm::value_ptr(r->color));
    DrawMesh(*r, model);
    ++stats_.meshes;
  }
  DrawParticles(camera, viewProjection);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void GlRenderer::DrawParticles(const Camera& camera, const Mat4& viewProjection) {
  const Transform& eye = camera.transform();
  Vec3 right = eye.right();
  Vec3 up = eye.up();
  const Vec2 corners[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  std::vector<ParticleVertex> vertices;
  for (ParticleSystem* system : app_.FindObjectsOfType<ParticleSystem>()) {
    if (!system->enabled() || system->particles().empty()) continue;
    bool local = system->simulationSpace == ParticleSystem::Space::Local;
    Mat4 toWorld = local ? system->transform().LocalToWorldMatrix() : Mat4(1.0f);
    vertices.clear();
    for (const auto& p : system->particles()) {
      Vec3 center = Vec3(toWorld * Vec4(p.position, 1.0f));
      float half = 0.5f * p.size;
      for (Vec2 c : corners) {
        vertices.push_back({center + (right * c.x + up * c.y) * half, p.color, c});
      }
    }
    glUseProgram(particleProgram_);
    glUniformMatrix4fv(Uniform(particleProgram_, "uViewProjection"), 1, GL_FALSE,
                       glm::value_ptr(viewProjection));
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ParticleVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    ++stats_.drawCalls;
  }
}

void GlRenderer::OnRender() {
  stats_ = {};
  int width = window_.pixelWidth();
  int height = window_.pixelHeight();
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  Camera* camera = MainCamera(app_);
  const Light* light = Pick(app_.FindObjectsOfType<Light>());
  Mat4 lightMatrix(1.0f);
  if (camera && light && light->shadows) {
    lightMatrix = LightMatrix(*light, *camera);
    DrawShadows(lightMatrix);
  }
  glViewport(0, 0, width, height);
  Vec4 clear = camera ? camera->clearColor : Vec4(0, 0, 0, 1);
  glClearColor(clear.x, clear.y, clear.z, clear.w);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) DrawScene(*camera, light, lightMatrix);
  stats_.drawCalls += ui_->Draw(width, height);
  if (!capturePath_.empty()) Capture();
  window_.SwapBuffers();
}

void GlRenderer::Capture() {
  int width = window_.pixelWidth();
  int height = window_.pixelHeight();
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows start at the bottom; picture files start at the top.
  std::vector<unsigned char> rows(pixels.size());
  size_t stride = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                rows.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * stride));
  }
  for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;  // the window is opaque
  captureOk_ = stbi_write_png(capturePath_.c_str(), width, height, 4, rows.data(),
                              static_cast<int>(stride)) != 0;
  if (captureOk_) {
    app_.log().Info("screenshot written to " + capturePath_);
  } else {
    app_.log().Error("cannot write the screenshot " + capturePath_);
  }
  captured_ = true;
  capturePath_.clear();
}

}  // namespace engine
