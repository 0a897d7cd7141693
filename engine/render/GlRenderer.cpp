/*
 * Draws the app's scene into the window with OpenGL and reads pictures back from it. Each frame
 * first settles the quality settings and collects the point lights, then serves off-screen
 * captures, draws the cameras in depth order, lays the UI on top, takes any pictures of the window
 * and swaps the buffers. For each camera, the sun's shadow map is drawn first, then opaque meshes,
 * see-through meshes and particles. The passes share one shadow map, one lit program and the GL
 * state, so each relies on the state the one before leaves behind. Every GL call needs the
 * window's context current, and ReleaseGl must run before that context goes.
 */
#include "engine/render/GlRenderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraCapture.h"
#include "engine/render/GlProgram.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PointLightSelection.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/PrimitiveMesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/ScreenPicture.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

// Normals go through the inverse transpose of the model matrix, which keeps them perpendicular to
// the surface when the scale differs per axis. uUvTransform holds the tiling in xy and the offset
// in zw: u = 0.5 with tiling 2 and offset 0.25 becomes 1.25.
constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat4 uLightMatrix;
uniform vec4 uUvTransform;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vLightSpace;
out vec2 vUv;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vUv = aUv * uUvTransform.xy + uUvTransform.zw;
  vNormal = mat3(transpose(inverse(uModel))) * aNormal;
  vLightSpace = uLightMatrix * world;
  gl_Position = uViewProjection * world;
}
)";

// Lit averages nine shadow comparisons around the point and counts anything outside the map as
// lit; its bias grows from 0.0015 to 0.0045 as the surface turns edge-on to the light. With a
// shadow strength of 0.6, a fully shadowed point keeps 0.4 of the sunlight, while ambient and
// point light are untouched. A lamp at half its range is scaled by (1 - 0.25) squared, about 0.56.
// Emission is added after lighting but before fog, so fog hides glowing things too. The arrays
// hold eight lamps, which bounds uPointCount.
constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vLightSpace;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform bool uTextured;
uniform sampler2D uTexture;
uniform int uPointCount;
uniform vec4 uPointPosition[8];  // xyz, range
uniform vec3 uPointColor[8];     // colour times intensity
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

// Each lamp fades smoothly to nothing at its range.
vec3 PointLights(vec3 normal) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < uPointCount; ++i) {
    vec3 toLight = uPointPosition[i].xyz - vWorld;
    float d = length(toLight);
    float fade = clamp(1.0 - (d * d) / (uPointPosition[i].w * uPointPosition[i].w), 0.0, 1.0);
    float facing = max(dot(normal, toLight / max(d, 1e-4)), 0.0);
    sum += uPointColor[i] * facing * fade * fade;
  }
  return sum;
}

void main() {
  vec3 normal = normalize(vNormal);
  vec4 base = uColor;
  if (uTextured) base *= texture(uTexture, vUv);
  float diffuse = max(dot(normal, -uLightDirection), 0.0);
  float light = mix(1.0, Lit(normal), uShadowStrength);
  vec3 color = base.rgb * (uAmbient + uLightColor * diffuse * light + PointLights(normal));
  color += uEmission;
  if (uFog) {
    float d = length(vWorld - uEye);
    float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    color = mix(color, uFogColor, f);
  }
  fragColor = vec4(color, base.a);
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

// vCorner runs from -1 to 1 across the quad, so its length is the distance from the centre of a
// round spot. Up to 0.6 the alpha is kept whole, at 0.8 it is halved, and from 1.0 outwards, as in
// the quad's corners, the pixel is dropped.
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

// One corner of a particle's quad as it lies in the vertex buffer. Init describes the fields to
// OpenGL as attributes 0, 1 and 2, so a change here needs the same change there and in
// kParticleVertex.
struct ParticleVertex {
  Vec3 position;
  Vec4 color;
  Vec2 corner;
};

// Reads just attribute 0, so the vertex arrays made for the lit program serve the shadow pass as
// well.
constexpr const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightMatrix;
void main() { gl_Position = uLightMatrix * uModel * vec4(aPosition, 1.0); }
)";

// Has no output because the shadow framebuffer has no colour; the depth is written without the
// shader's help.
constexpr const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// Gives -1 for a name the linked program doesn't use, and the glUniform calls silently ignore that
// location. A misspelt name therefore shows no error.
GLint Uniform(GLuint program, const char* name) {
  return glGetUniformLocation(program, name);
}

// The first enabled component in the order found, or null when there is none; further enabled ones
// have no effect.
template <class T>
T* Pick(const std::vector<T*>& found) {
  T* best = nullptr;
  for (T* c : found) {
    if (c->enabled() && !best) best = c;
  }
  return best;
}

// Enabled cameras, lowest depth first (those of equal depth in scene order).
std::vector<Camera*> DrawingCameras(const App& app) {
  std::vector<Camera*> cameras;
  for (Camera* c : app.FindObjectsOfType<Camera>()) {
    if (c->enabled()) cameras.push_back(c);
  }
  // A stable sort is what keeps cameras of equal depth in scene order. Later cameras draw over
  // earlier ones, so an unstable sort could change which one ends up on top.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return cameras;
}

// The first enabled directional light is the one that lights the scene and casts shadows. Null
// means no sun, which the drawing methods accept.
const Light* Sun(const App& app) {
  for (Light* l : app.FindObjectsOfType<Light>()) {
    if (l->enabled() && l->type == Light::Type::Directional) return l;
  }
  return nullptr;
}

// Half the diagonal of each shape's bounding box at scale 1.
Vec3 HalfExtent(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Capsule:
    case PrimitiveType::Cylinder:
      return {0.5f, 1.0f, 0.5f};
    case PrimitiveType::Plane:
      return {5.0f, 0.0f, 5.0f};
    case PrimitiveType::Torus:
      return {0.5f, 0.125f, 0.5f};
    default:
      return Vec3(0.5f);
  }
}

// The lengths of the matrix's first three columns are the scale along each axis, whatever the
// rotation. A shape with half extents of 0.5 at scale 2 gives (1, 1, 1), so a radius of about
// 1.73.
float BoundingRadius(PrimitiveType type, const Mat4& model) {
  Vec3 scale(glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2])));
  return glm::length(HalfExtent(type) * scale);
}

}  // namespace

// Returns null with the reason in *error when Init fails; the half-made renderer's destructor then
// frees what was created. The callback keeps a plain pointer to the renderer, which the destructor
// takes back if the window is still there.
std::unique_ptr<GlRenderer> GlRenderer::Create(App& app, Window& window, std::string* error) {
  std::unique_ptr<GlRenderer> renderer(new GlRenderer(app, window));
  if (!renderer->Init(error)) return nullptr;
  // Services may be freed in any order; the GL objects go while the context still exists.
  window.SetContextRelease([r = renderer.get()] {
    r->ReleaseGl();
    r->windowGone_ = true;
  });
  // The "graphics." settings reach the window before its first frame is drawn.
  window.FollowScreen();
  return renderer;
}

GlRenderer::GlRenderer(App& app, Window& window)
    : app_(app),
      window_(window),
      graphics_(GraphicsSettings::Of(app)),
      textures_(app.resources(), app.log(), TextureCache::Use::Material) {}

// With the window still alive, the callback pointing at this object is removed first, and the
// context is made current because the deletions need it. With the window gone, the callback has
// already released everything, window_ must not be touched, and ReleaseGl returns at once.
GlRenderer::~GlRenderer() {
  if (!windowGone_) {
    window_.SetContextRelease({});
    window_.MakeContextCurrent();
  }
  ReleaseGl();
}

// Needs the context current. It may be called again, as happens when the window closes before the
// renderer is destroyed: glLive_ lets the work run once.
void GlRenderer::ReleaseGl() {
  if (!glLive_) return;
  glLive_ = false;
  // Nothing drawn may still be queued on what is deleted below when the context goes, and nothing
  // deleted stays bound.
  glFinish();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  // Unit 0 comes last so that it's left as the active one.
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // These own GL objects too, so they are emptied here rather than in their destructors, which may
  // run after the context has gone.
  ui_.reset();
  textures_.Release();
  frame_.Release();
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

// Creates what lasts as long as the renderer: programs, meshes, the particle buffer, the shadow
// map and the UI renderer. glLive_ is set before anything can fail, so that the destructor also
// cleans up after an Init that stopped halfway.
bool GlRenderer::Init(std::string* error) {
  glLive_ = true;
  // The version comes as ten times the major number plus the minor: 3.2 is 32, which the message
  // splits back into 3 and 2.
  if (epoxy_gl_version() < 33) {
    if (error)
      *error = "OpenGL 3.3 is needed, the context has " + std::to_string(epoxy_gl_version() / 10) +
               "." + std::to_string(epoxy_gl_version() % 10);
    return false;
  }
  // All three are linked before the check, so when several fail *error holds the log of the last
  // one.
  litProgram_ = LinkProgram(kLitVertex, kLitFragment, error);
  shadowProgram_ = LinkProgram(kShadowVertex, kShadowFragment, error);
  particleProgram_ = LinkProgram(kParticleVertex, kParticleFragment, error);
  if (!litProgram_ || !shadowProgram_ || !particleProgram_) return false;
  glUseProgram(litProgram_);
  // The program remembers these texture units, so they are set once: the shadow map on 0, the
  // mesh's texture on 1. They must differ, because OpenGL refuses to draw when samplers of
  // different types point at the same unit. DrawScene and SetMaterial bind to match.
  glUniform1i(Uniform(litProgram_, "uShadowMap"), 0);
  glUniform1i(Uniform(litProgram_, "uTexture"), 1);
  glUseProgram(0);
  UploadMeshes();
  glGenVertexArrays(1, &particleVao_);
  glGenBuffers(1, &particleVbo_);
  // The vertex array records the layout together with the buffer bound at that moment.
  // DrawParticles can then refill the same buffer without describing it again.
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
  // Taken from the settings already here, so the first frame finds a shadow map of the wanted
  // size. The camera targets wait for ApplyQuality, which knows the window's size.
  quality_ = graphics_.Effective(Screen::Of(app_).qualityLevel);
  if (!CreateShadowMap(quality_.shadowMapSize)) {
    if (error) *error = "the shadow map's framebuffer is incomplete";
    return false;
  }
  ui_ = UiRenderer::Create(app_, error);
  return ui_ != nullptr;
}

// Builds each primitive once and stores it at the index equal to its PrimitiveType value, the
// index DrawMesh looks it up by. All MeshRenderers of one shape share these buffers.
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
    // The index buffer's binding belongs to the bound vertex array, so it has to be made after
    // glBindVertexArray. That is why DrawMesh binds just the array and passes a null offset.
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
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    m.count = static_cast<GLsizei>(data.indices.size());
  }
  glBindVertexArray(0);
}

// Replaces the shadow map with a square one of this many pixels a side, and returns false if the
// driver won't accept the framebuffer. The old objects are deleted first, so on failure there is
// no earlier map to go back to. Framebuffer 0 is bound afterwards.
bool GlRenderer::CreateShadowMap(int size) {
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
  shadowSize_ = size;
  glGenTextures(1, &shadowTexture_);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Makes a lookup return the result of a comparison instead of the depth itself, as the
  // sampler2DShadow in kLitFragment requires. With GL_LEQUAL, a point no farther from the light
  // than the stored depth counts as lit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  // There is no colour attachment, and OpenGL 3.3 can call the framebuffer incomplete if a draw or
  // read buffer still names one.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

// Runs at the start of every frame, so changed settings or a resized window take effect at the
// next one. The shadow map is rebuilt when its size differs from the current one, the camera
// targets when the window size, sample count or ambient occlusion changes.
void GlRenderer::ApplyQuality(int width, int height) {
  RenderQuality wanted = graphics_.Effective(Screen::Of(app_).qualityLevel);
  if (wanted.shadowMapSize != shadowSize_ && !CreateShadowMap(wanted.shadowMapSize)) {
    app_.log().Warning("shadow map of " + std::to_string(wanted.shadowMapSize) +
                       " pixels refused; back to 1024");
    wanted.shadowMapSize = 1024;
    CreateShadowMap(1024);
  }
  quality_ = wanted;
  FrameConfig config{width, height, wanted.antiAliasing, wanted.ambientOcclusion};
  if (config == frameConfig_) return;
  // Remembered before Prepare is tried, so a refusal is logged once and not every frame. Drawing
  // goes straight to the window until one of these values changes.
  frameConfig_ = config;
  std::string error;
  if (!frame_.Prepare(width, height, wanted.antiAliasing, wanted.ambientOcclusion, &error)) {
    app_.log().Warning("anti-aliasing and ambient occlusion are off: " + error);
  }
}

// Maps world positions to the sun's clip space, for drawing the shadow map and for looking it up.
// With a shadowDistance of 50, the box is 100 units wide and high, centred 20 units ahead of the
// camera. The light's viewpoint stands 100 units back from that centre and sees 200 deep, so
// casters up to 100 units to either side of it are caught. The minimum of 1 keeps the box from
// collapsing.
Mat4 GlRenderer::LightMatrix(const Light& light, const Camera& camera) const {
  float d = std::max(light.shadowDistance, 1.0f);
  const Transform& eye = camera.transform();
  // The shadowed box sits ahead of the camera, where most of what it sees is.
  Vec3 center = eye.position() + eye.forward() * (0.4f * d);
  Vec3 dir = light.direction();
  // lookAt can't build its axes when the up vector is parallel to the view direction, so a light
  // shining almost straight up or down uses the z axis instead.
  Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  Mat4 view = glm::lookAtLH(center - dir * (2.0f * d), center, up);
  Mat4 projection = glm::orthoLH_NO(-d, d, -d, d, 0.1f, 4.0f * d);
  return projection * view;
}

// Serves the shadow pass and the scene pass alike: the caller has the right program in use and
// passes that program's location for the model matrix. Draws of both passes count in drawCalls.
void GlRenderer::DrawMesh(const MeshRenderer& renderer, const Mat4& model, GLint modelLocation) {
  const GpuMesh& m = meshes_[static_cast<size_t>(renderer.mesh)];
  glUniformMatrix4fv(modelLocation, 1, GL_FALSE, glm::value_ptr(model));
  glBindVertexArray(m.vao);
  glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
  ++stats_.drawCalls;
}

// Fills the shadow map with depth as seen from the light. Depth testing and depth writing must be
// on. It leaves framebuffer 0 bound with the viewport still at the shadow map's size, so callers
// set their own target and viewport afterwards.
void GlRenderer::DrawShadows(const Mat4& lightMatrix) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowSize_, shadowSize_);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth slightly away from the light, more on steep surfaces. Together with
  // the bias in Lit this keeps surfaces from shadowing themselves in stripes.
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(shadowProgram_);
  glUniformMatrix4fv(Uniform(shadowProgram_, "uLightMatrix"), 1, GL_FALSE,
                     glm::value_ptr(lightMatrix));
  GLint model = Uniform(shadowProgram_, "uModel");
  for (MeshRenderer* r : app_.FindObjectsOfType<MeshRenderer>()) {
    // A shadow is all or nothing: a mesh with alpha 0.5 casts a full one, a mesh below that casts
    // none.
    if (r->enabled() && r->castShadows && r->color.w >= 0.5f) {
      DrawMesh(*r, r->transform().LocalToWorldMatrix(), model);
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Runs once a frame, before anything is drawn. The two lists run in parallel: index i in
// pointColors_ is the colour of lamp i in pointLights_, and SetMaterial depends on that. Lamps
// without positive intensity are left out, as they would take up one of the few places per mesh.
void GlRenderer::GatherPointLights() {
  pointLights_.clear();
  pointColors_.clear();
  for (Light* l : app_.FindObjectsOfType<Light>()) {
    if (!l->enabled() || l->type != Light::Type::Point || l->intensity <= 0.0f) continue;
    pointLights_.push_back({l->transform().position(), l->range});
    pointColors_.push_back(Vec3(l->color) * l->intensity);
  }
}

// Sets the uniforms that differ from mesh to mesh. DrawScene must have put the lit program in use
// and set the shared ones first. Uniforms keep their values between draws, so the switches for
// shadows, texture and lamp count are sent for every mesh, or it would inherit those of the mesh
// before.
void GlRenderer::SetMaterial(const MeshRenderer& r, const Mat4& model, bool shadows) {
  GLuint p = litProgram_;
  glUniform1i(Uniform(p, "uShadows"), shadows && r.receiveShadows);
  glUniform4fv(Uniform(p, "uColor"), 1, glm::value_ptr(r.color));
  glUniform3fv(Uniform(p, "uEmission"), 1, glm::value_ptr(Vec3(r.emission)));
  // With no texture name, or when the cache gives 0, the mesh is drawn in its plain colour.
  GLuint texture = r.texture.empty() ? 0 : textures_.Get(r.texture);
  glUniform1i(Uniform(p, "uTextured"), texture != 0);
  if (texture) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
    Vec4 uv = r.UvTransform(app_.time().time());
    glUniform4fv(Uniform(p, "uUvTransform"), 1, glm::value_ptr(uv));
  }
  int count = 0;
  if (!pointLights_.empty()) {
    Vec3 center(model[3]);
    std::array<Vec4, kMaxPointLights> positions{};
    std::array<Vec3, kMaxPointLights> colors{};
    // The chosen indices are packed to the front of the arrays: if lamps 5 and 2 are picked, they
    // fill places 0 and 1 and count ends at 2. The shader reads no further than uPointCount, so
    // the rest isn't sent.
    for (int i : SelectPointLights(pointLights_, center, BoundingRadius(r.mesh, model))) {
      const auto& light = pointLights_[static_cast<size_t>(i)];
      positions[static_cast<size_t>(count)] = Vec4(light.position, light.range);
      colors[static_cast<size_t>(count)] = pointColors_[static_cast<size_t>(i)];
      ++count;
    }
    glUniform4fv(Uniform(p, "uPointPosition"), count, glm::value_ptr(positions[0]));
    glUniform3fv(Uniform(p, "uPointColor"), count, glm::value_ptr(colors[0]));
  }
  glUniform1i(Uniform(p, "uPointCount"), count);
}

// Draws into whatever framebuffer and viewport are bound, which lets DrawCamera and DrawOffscreen
// share it. The caller has depth testing on, culling off and, if the light casts shadows, the
// shadow map drawn with this same lightMatrix.
void GlRenderer::DrawScene(const Camera& camera, float aspect, const Light* light,
                           const Mat4& lightMatrix) {
  Mat4 viewProjection = camera.ProjectionMatrix(aspect) * camera.ViewMatrix();
  const RenderSettings* settings = Pick(app_.FindObjectsOfType<RenderSettings>());
  // Stands in when the scene has no enabled RenderSettings, and lives until the end of the method,
  // as long as the pointer to it is used.
  RenderSettings defaults;
  if (!settings) settings = &defaults;

  GLuint p = litProgram_;
  glUseProgram(p);
  glUniformMatrix4fv(Uniform(p, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(Uniform(p, "uLightMatrix"), 1, GL_FALSE, glm::value_ptr(lightMatrix));
  // Without a sun the direction is still a valid unit vector, while the black colour removes its
  // light.
  Vec3 dir = light ? light->direction() : Vec3(0, -1, 0);
  Vec3 lightColor = light ? Vec3(light->color) * light->intensity : Vec3(0.0f);
  glUniform3fv(Uniform(p, "uLightDirection"), 1, glm::value_ptr(dir));
  glUniform3fv(Uniform(p, "uLightColor"), 1, glm::value_ptr(lightColor));
  glUniform3fv(Uniform(p, "uAmbient"), 1, glm::value_ptr(Vec3(settings->ambientLight)));
  bool shadows = light && light->shadows;
  glUniform1f(Uniform(p, "uShadowStrength"), light ? light->shadowStrength : 0.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  Vec3 eye = camera.transform().position();
  glUniform3fv(Uniform(p, "uEye"), 1, glm::value_ptr(eye));
  glUniform1i(Uniform(p, "uFog"), settings->fog);
  glUniform3fv(Uniform(p, "uFogColor"), 1, glm::value_ptr(Vec3(settings->fogColor)));
  glUniform2f(Uniform(p, "uFogRange"), settings->fogStartDistance, settings->fogEndDistance);
  GLint model = Uniform(p, "uModel");

  std::vector<MeshRenderer*> blended;
  for (MeshRenderer* r : app_.FindObjectsOfType<MeshRenderer>()) {
    if (!r->enabled()) continue;
    // Any alpha below 1 in the colour makes a mesh see-through. Opaque ones are drawn at once in
    // any order, since the depth test sorts them out.
    if (r->color.w < 1.0f) {
      blended.push_back(r);
      continue;
    }
    Mat4 world = r->transform().LocalToWorldMatrix();
    SetMaterial(*r, world, shadows);
    DrawMesh(*r, world, model);
    ++stats_.meshes;
  }
  // See-through meshes last, farthest first, over what is already drawn.
  std::sort(blended.begin(), blended.end(), [&](MeshRenderer* a, MeshRenderer* b) {
    return glm::length(a->transform().position() - eye) >
           glm::length(b->transform().position() - eye);
  });
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // See-through surfaces are still hidden by opaque ones in front but leave no depth themselves,
  // so they can't cut out what is drawn after them. This also holds for the particles below.
  glDepthMask(GL_FALSE);
  // Only the near side of a see-through mesh, so alpha 0.5 lets half of what is behind through.
  // The primitives wind anticlockwise seen from outside, which the left-handed view turns
  // clockwise on screen.
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  for (MeshRenderer* r : blended) {
    Mat4 world = r->transform().LocalToWorldMatrix();
    SetMaterial(*r, world, shadows);
    // A mirroring scale turns the winding round.
    glFrontFace(glm::determinant(glm::mat3(world)) < 0.0f ? GL_CCW : GL_CW);
    DrawMesh(*r, world, model);
    ++stats_.meshes;
  }
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  DrawParticles(camera, viewProjection);
  // Has to be restored, because glClear leaves the depth buffer untouched while depth writing is
  // off, and the next shadow pass and camera start with such a clear.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

// Builds the quads on the CPU each frame from the camera's right and up axes, so they face it.
// Blending on and depth writing off come from DrawScene. Each particle takes two triangles, six
// vertices: 100 particles make 600. Each system is one draw call, with its particles in the order
// it keeps them.
void GlRenderer::DrawParticles(const Camera& camera, const Mat4& viewProjection) {
  const Transform& eye = camera.transform();
  Vec3 right = eye.right();
  Vec3 up = eye.up();
  const Vec2 corners[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  std::vector<ParticleVertex> vertices;
  for (ParticleSystem* system : app_.FindObjectsOfType<ParticleSystem>()) {
    if (!system->enabled() || system->particles().empty()) continue;
    bool local = system->simulationSpace == ParticleSystem::Space::Local;
    // Particles simulated in world space already have world positions, so they get the identity
    // matrix; local ones follow their system's transform.
    Mat4 toWorld = local ? system->transform().LocalToWorldMatrix() : Mat4(1.0f);
    vertices.clear();
    for (const auto& p : system->particles()) {
      Vec3 center = Vec3(toWorld * Vec4(p.position, 1.0f));
      // Corners run from -1 to 1, so they are scaled by half the size: at size 0.2 the corner (1,
      // 1) lies 0.1 to the right and 0.1 up, and the quad is 0.2 wide.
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

// Draws one whole frame, and the order matters. Quality comes first because it may rebuild the
// targets, and the lamps are gathered before any scene is drawn. Pictures are read after the UI,
// so that they show it, and before SwapBuffers, after which the back buffer's contents are
// undefined.
void GlRenderer::OnRender() {
  stats_ = {};
  int width = window_.pixelWidth();
  int height = window_.pixelHeight();
  ApplyQuality(width, height);
  GatherPointLights();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // What no camera covers stays black, as it would on any display.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const Light* light = Sun(app_);
  const PostProcessVolume* volume = Pick(app_.FindObjectsOfType<PostProcessVolume>());
  FrameTarget::Occlusion occlusion;
  // Needs the quality setting, and a volume may veto it; having no volume counts as consent.
  occlusion.on = quality_.ambientOcclusion && (!volume || volume->ambientOcclusion);
  if (volume) {
    occlusion.intensity = volume->aoIntensity;
    occlusion.radius = volume->aoRadius;
  }
  ServeCaptures(light);
  // Captures leave their own viewport behind, so the window's is set again.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  for (Camera* camera : DrawingCameras(app_)) DrawCamera(*camera, light, occlusion, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  stats_.drawCalls += ui_->Draw(width, height);
  ServeScreenPictures();
  if (capture_) Capture();
  window_.SwapBuffers();
}

// Draws one camera into its part of the window, and nothing if that part is empty, which also
// keeps the aspect from dividing by zero. The shadow map is redrawn for each camera because its
// box follows the camera.
void GlRenderer::DrawCamera(const Camera& camera, const Light* light,
                            const FrameTarget::Occlusion& occlusion, int width, int height) {
  Camera::PixelRect viewport = camera.PixelViewport(width, height);
  if (viewport.width <= 0 || viewport.height <= 0) return;
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  Mat4 lightMatrix(1.0f);
  if (light && light->shadows) {
    lightMatrix = LightMatrix(*light, camera);
    DrawShadows(lightMatrix);
  }
  // Comes after DrawShadows, which changes both framebuffer and viewport.
  frame_.Begin(viewport);
  // SolidColor clears colour and depth, and Nothing clears neither. Any other value clears depth
  // alone, so this camera's scene lands on top of the picture earlier cameras left.
  if (camera.clearFlags != Camera::ClearFlags::Nothing) {
    GLbitfield clear = GL_DEPTH_BUFFER_BIT;
    if (camera.clearFlags == Camera::ClearFlags::SolidColor) {
      Vec4 c = camera.clearColor;
      glClearColor(c.x, c.y, c.z, c.w);
      clear |= GL_COLOR_BUFFER_BIT;
    }
    glClear(clear);
  }
  float aspect = static_cast<float>(viewport.width) / static_cast<float>(viewport.height);
  DrawScene(camera, aspect, light, lightMatrix);
  stats_.drawCalls += frame_.Finish(viewport, camera.ProjectionMatrix(aspect), occlusion);
  ++stats_.cameras;
}

// Draws the requested cameras to files. A request whose object is gone, has no Camera, or has a
// size of zero or less is answered with false, so whoever asked still hears back. A disabled
// camera is drawn too, since enabled() isn't asked.
void GlRenderer::ServeCaptures(const Light* light) {
  auto* captures = app_.Service<CameraCapture>();
  if (!captures || captures->pending() == 0) return;
  for (auto& request : captures->Take()) {
    GameObject* object = request.camera.Get();
    Camera* camera = object ? object->GetComponent<Camera>() : nullptr;
    bool written = camera && request.width > 0 && request.height > 0 &&
                   DrawOffscreen(*camera, light, request.width, request.height, request.path);
    if (request.done) request.done(written);
  }
}

// Draws the camera at the requested size into buffers made for this one picture and writes it as a
// PNG. It bypasses FrameTarget, so there is neither anti-aliasing nor ambient occlusion, and no
// UI. The buffers are deleted whether or not the picture succeeds.
bool GlRenderer::DrawOffscreen(const Camera& camera, const Light* light, int width, int height,
                               const std::string& path) {
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  Mat4 lightMatrix(1.0f);
  if (light && light->shadows) {
    lightMatrix = LightMatrix(*light, camera);
    DrawShadows(lightMatrix);
  }
  GLuint fbo = 0;
  GLuint buffers[2] = {0, 0};
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(2, buffers);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  bool written = false;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glViewport(0, 0, width, height);
    // A fully transparent background: the picture is the scene alone.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawScene(camera, static_cast<float>(width) / static_cast<float>(height), light, lightMatrix);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t stride = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> rows(pixels.size());
    // OpenGL hands over the bottom row first while a PNG starts at the top: with a height of 3,
    // rows 0, 1 and 2 go to 2, 1 and 0.
    for (int y = 0; y < height; ++y) {
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                  rows.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * stride));
    }
    written =
        stbi_write_png(path.c_str(), width, height, 4, rows.data(), static_cast<int>(stride)) != 0;
  } else {
    app_.log().Error("the off-screen picture's buffers were refused");
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(2, buffers);
  glDeleteFramebuffers(1, &fbo);
  return written;
}

// Returns the back buffer as RGBA, four bytes a pixel, top row first. Framebuffer 0 must be bound,
// since GL_BACK doesn't exist in an offscreen one, and the frame must not have been swapped yet.
std::vector<unsigned char> GlRenderer::ReadWindow(int width, int height) const {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows start at the bottom; pictures start at the top.
  std::vector<unsigned char> rows(pixels.size());
  size_t stride = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                rows.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * stride));
  }
  for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;  // the window is opaque
  return rows;
}

// Hands the finished frame, UI included, to each waiting sprite. The window is read once for all
// requests, and not at all when none are pending, because reading back makes the CPU wait for the
// GPU.
void GlRenderer::ServeScreenPictures() {
  auto* pictures = app_.Service<ScreenPicture>();
  if (!pictures || pictures->pending() == 0) return;
  int width = window_.pixelWidth();
  int height = window_.pixelHeight();
  std::vector<unsigned char> rows = ReadWindow(width, height);
  for (auto& request : pictures->Take()) {
    ui_->PutPicture(request.sprite, width, height, rows);
    if (request.done) request.done(true);
  }
}

// Takes the picture asked for through capture_, clearing that flag first so one request gives one
// picture. An empty path keeps the pixels in picture_; otherwise they are written as a PNG.
void GlRenderer::Capture() {
  capture_ = false;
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
  // Set whether or not writing works; captureOk_ tells the two apart.
  captured_ = true;
  if (capturePath_.empty()) {
    picture_ = Picture{width, height, std::move(rows)};
    captureOk_ = true;
    return;
  }
  captureOk_ = stbi_write_png(capturePath_.c_str(), width, height, 4, rows.data(),
                              static_cast<int>(stride)) != 0;
  if (captureOk_) {
    app_.log().Info("screenshot written to " + capturePath_);
  } else {
    app_.log().Error("cannot write the screenshot " + capturePath_);
  }
  // An empty path is what sends a picture to memory, so the used one isn't left behind.
  capturePath_.clear();
}

}  // namespace engine
