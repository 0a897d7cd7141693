#include "engine/render/FrameTarget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/GlProgram.h"

namespace engine {

namespace {

constexpr int kAoSamples = 16;

constexpr const char* kFullScreenVertex = R"(#version 330 core
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Depth-only ambient occlusion: each pixel's view-space point and normal come from the depth
// buffer; a rotated hemisphere of samples around it picks pixels nearby, and the surfaces seen
// there that rise above the point's own surface within the radius darken it.
constexpr const char* kAoFragment = R"(#version 330 core
uniform sampler2D uDepth;
uniform mat4 uProjection;
uniform mat4 uInverseProjection;
uniform vec4 uViewport;
uniform vec3 uKernel[16];
uniform float uRadius;
uniform float uIntensity;
out vec4 fragColor;

vec3 ViewAt(vec2 ndc, float depth) {
  vec4 v = uInverseProjection * vec4(ndc, depth * 2.0 - 1.0, 1.0);
  return v.xyz / v.w;
}
vec2 NdcOf(vec2 pixel) { return (pixel - uViewport.xy) / uViewport.zw * 2.0 - 1.0; }
float DepthAt(ivec2 pixel) {
  ivec2 lo = ivec2(uViewport.xy);
  ivec2 hi = lo + ivec2(uViewport.zw) - 1;
  return texelFetch(uDepth, clamp(pixel, lo, hi), 0).r;
}
vec3 PointAt(ivec2 pixel) { return ViewAt(NdcOf(vec2(pixel) + 0.5), DepthAt(pixel)); }

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  float depth = DepthAt(pixel);
  if (depth >= 1.0) {
    fragColor = vec4(1.0);
    return;
  }
  vec3 p = PointAt(pixel);
  // The neighbour on the same surface is the nearer one in depth; that keeps edges clean.
  vec3 l = PointAt(pixel - ivec2(1, 0)), r = PointAt(pixel + ivec2(1, 0));
  vec3 d = PointAt(pixel - ivec2(0, 1)), u = PointAt(pixel + ivec2(0, 1));
  vec3 dx = abs(r.z - p.z) < abs(p.z - l.z) ? r - p : p - l;
  vec3 dy = abs(u.z - p.z) < abs(p.z - d.z) ? u - p : p - d;
  vec3 n = normalize(cross(dx, dy));
  if (dot(n, p) > 0.0) n = -n;
  float angle = fract(sin(dot(vec2(pixel % 4), vec2(12.9898, 78.233))) * 43758.5453) * 6.2831853;
  vec3 spin = vec3(cos(angle), sin(angle), 0.0);
  vec3 t = spin - n * dot(spin, n);
  t = length(t) < 1e-3 ? normalize(cross(n, vec3(0.0, 1.0, 0.0))) : normalize(t);
  mat3 tbn = mat3(t, cross(n, t), n);
  float occluded = 0.0;
  for (int i = 0; i < 16; ++i) {
    vec3 s = p + tbn * uKernel[i] * uRadius;
    vec4 clip = uProjection * vec4(s, 1.0);
    vec2 ndc = clip.xy / clip.w;
    if (clip.w <= 0.0 || abs(ndc.x) > 1.0 || abs(ndc.y) > 1.0) continue;
    ivec2 at = ivec2(uViewport.xy + (ndc * 0.5 + 0.5) * uViewport.zw);
    // What the camera sees there hides this point when it rises above the point's surface and
    // lies within the radius; a flat floor never hides itself, whatever the pixel grid.
    vec3 v = PointAt(at) - p;
    float d = length(v);
    if (d < 1e-4 || d > uRadius) continue;
    occluded += step(0.15, dot(v / d, n)) * (1.0 - d / uRadius * 0.5);
  }
  fragColor = vec4(clamp(1.0 - occluded / 16.0 * uIntensity, 0.0, 1.0));
}
)";

// The scene's colour into the window, darkened by the occlusion averaged over the 4x4 tile its
// sample rotations repeat in (which smooths their noise away).
constexpr const char* kCompositeFragment = R"(#version 330 core
uniform sampler2D uColor;
uniform sampler2D uOcclusion;
uniform bool uUseOcclusion;
uniform vec4 uViewport;
out vec4 fragColor;
void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec3 color = texelFetch(uColor, pixel, 0).rgb;
  float ao = 1.0;
  if (uUseOcclusion) {
    ivec2 lo = ivec2(uViewport.xy);
    ivec2 hi = lo + ivec2(uViewport.zw) - 1;
    float sum = 0.0;
    for (int x = -2; x < 2; ++x) {
      for (int y = -2; y < 2; ++y) sum += texelFetch(uOcclusion, clamp(pixel + ivec2(x, y), lo, hi), 0).r;
    }
    ao = sum / 16.0;
  }
  fragColor = vec4(color * ao, 1.0);
}
)";

// Points in the hemisphere above z = 0, more of them close to the centre, the same every run.
std::array<Vec3, kAoSamples> Kernel() {
  std::array<Vec3, kAoSamples> kernel{};
  for (int i = 0; i < kAoSamples; ++i) {
    float t = static_cast<float>(i) / kAoSamples;
    float around = 2.39996323f * static_cast<float>(i);  // the golden angle spreads them evenly
    float up = 0.15f + 0.85f * std::fmod(0.618034f * static_cast<float>(i + 1), 1.0f);
    float flat = std::sqrt(1.0f - up * up);
    float scale = 0.1f + 0.9f * t * t;
    kernel[static_cast<size_t>(i)] =
        Vec3(std::cos(around) * flat, std::sin(around) * flat, up) * scale;
  }
  return kernel;
}

GLuint Texture2D(GLenum internalFormat, GLenum format, GLenum type, int width, int height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

bool Complete() {
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void Viewport(const Camera::PixelRect& r) {
  glViewport(r.x, r.y, r.width, r.height);
  glScissor(r.x, r.y, r.width, r.height);
}

}  // namespace

bool FrameTarget::Prepare(int width, int height, int samples, bool ambientOcclusion,
                          std::string* error) {
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  samples = std::clamp(samples, 0, static_cast<int>(maxSamples));
  if (samples == 1) samples = 0;
  if (width == width_ && height == height_ && samples == samples_ &&
      ambientOcclusion == occlusion_ && (offscreen() || (samples == 0 && !ambientOcclusion))) {
    return true;
  }
  Release();
  width_ = width;
  height_ = height;
  samples_ = samples;
  occlusion_ = ambientOcclusion;
  if (samples == 0 && !ambientOcclusion) return true;
  if (!MakePrograms(error)) return false;
  glGenFramebuffers(1, &resolveFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  colorTexture_ = Texture2D(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height);
  depthTexture_ = Texture2D(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, width, height);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture_, 0);
  bool ok = Complete();
  if (ok && samples > 0) {
    glGenFramebuffers(1, &msaaFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
    glGenRenderbuffers(1, &msaaColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &msaaDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
    ok = Complete();
  }
  if (ok && ambientOcclusion) {
    glGenFramebuffers(1, &aoFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, aoFbo_);
    aoTexture_ = Texture2D(GL_R8, GL_RED, GL_UNSIGNED_BYTE, width, height);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, aoTexture_, 0);
    ok = Complete();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    if (error) *error = "the offscreen framebuffer is incomplete";
    Release();
    return false;
  }
  sceneFbo_ = msaaFbo_ ? msaaFbo_ : resolveFbo_;
  return true;
}

bool FrameTarget::MakePrograms(std::string* error) {
  aoProgram_ = LinkProgram(kFullScreenVertex, kAoFragment, error);
  compositeProgram_ = LinkProgram(kFullScreenVertex, kCompositeFragment, error);
  if (!aoProgram_ || !compositeProgram_) return false;
  glGenVertexArrays(1, &emptyVao_);
  auto kernel = Kernel();
  glUseProgram(aoProgram_);
  glUniform3fv(glGetUniformLocation(aoProgram_, "uKernel"), kAoSamples, glm::value_ptr(kernel[0]));
  glUniform1i(glGetUniformLocation(aoProgram_, "uDepth"), 0);
  glUseProgram(compositeProgram_);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uColor"), 0);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uOcclusion"), 1);
  glUseProgram(0);
  return true;
}

void FrameTarget::Begin(const Camera::PixelRect& viewport) {
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  glEnable(GL_SCISSOR_TEST);
  Viewport(viewport);
}

int FrameTarget::Finish(const Camera::PixelRect& viewport, const Mat4& projection,
                        const Occlusion& occlusion) {
  if (!offscreen()) {
    glDisable(GL_SCISSOR_TEST);
    return 0;
  }
  Resolve(viewport);
  bool useOcclusion = occlusion_ && occlusion.on;
  int draws = 1;
  if (useOcclusion) {
    DrawOcclusion(viewport, projection, occlusion);
    ++draws;
  }
  Composite(viewport, useOcclusion);
  glDisable(GL_SCISSOR_TEST);
  return draws;
}

void FrameTarget::Resolve(const Camera::PixelRect& r) {
  if (!msaaFbo_) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  glBlitFramebuffer(r.x, r.y, r.x + r.width, r.y + r.height, r.x, r.y, r.x + r.width,
                    r.y + r.height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

void FrameTarget::DrawOcclusion(const Camera::PixelRect& viewport, const Mat4& projection,
                                const Occlusion& occlusion) {
  glBindFramebuffer(GL_FRAMEBUFFER, aoFbo_);
  Viewport(viewport);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glUseProgram(aoProgram_);
  GLuint p = aoProgram_;
  Mat4 inverse = glm::inverse(projection);
  glUniformMatrix4fv(glGetUniformLocation(p, "uProjection"), 1, GL_FALSE,
                     glm::value_ptr(projection));
  glUniformMatrix4fv(glGetUniformLocation(p, "uInverseProjection"), 1, GL_FALSE,
                     glm::value_ptr(inverse));
  glUniform4f(glGetUniformLocation(p, "uViewport"), static_cast<float>(viewport.x),
              static_cast<float>(viewport.y), static_cast<float>(viewport.width),
              static_cast<float>(viewport.height));
  glUniform1f(glGetUniformLocation(p, "uRadius"), std::max(occlusion.radius, 0.01f));
  glUniform1f(glGetUniformLocation(p, "uIntensity"), std::max(occlusion.intensity, 0.0f));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, depthTexture_);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void FrameTarget::Composite(const Camera::PixelRect& viewport, bool useOcclusion) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  Viewport(viewport);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glUseProgram(compositeProgram_);
  GLuint p = compositeProgram_;
  glUniform1i(glGetUniformLocation(p, "uUseOcclusion"), useOcclusion);
  glUniform4f(glGetUniformLocation(p, "uViewport"), static_cast<float>(viewport.x),
              static_cast<float>(viewport.y), static_cast<float>(viewport.width),
              static_cast<float>(viewport.height));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colorTexture_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, useOcclusion ? aoTexture_ : colorTexture_);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glEnable(GL_DEPTH_TEST);
}

void FrameTarget::Release() {
  GLuint fbos[] = {msaaFbo_, resolveFbo_, aoFbo_};
  for (GLuint fbo : fbos) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
  }
  GLuint renderbuffers[] = {msaaColor_, msaaDepth_};
  for (GLuint rb : renderbuffers) {
    if (rb) glDeleteRenderbuffers(1, &rb);
  }
  GLuint textures[] = {colorTexture_, depthTexture_, aoTexture_};
  for (GLuint t : textures) {
    if (t) glDeleteTextures(1, &t);
  }
  if (aoProgram_) glDeleteProgram(aoProgram_);
  if (compositeProgram_) glDeleteProgram(compositeProgram_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  msaaFbo_ = msaaColor_ = msaaDepth_ = resolveFbo_ = colorTexture_ = depthTexture_ = 0;
  aoFbo_ = aoTexture_ = sceneFbo_ = aoProgram_ = compositeProgram_ = emptyVao_ = 0;
  width_ = height_ = samples_ = 0;
  occlusion_ = false;
}

}  // namespace engine
