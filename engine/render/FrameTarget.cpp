/*
 * Gives cameras a target to draw into: the window itself, or offscreen buffers when multisampling
 * or ambient occlusion is wanted. Prepare builds the buffers and programs and must succeed first.
 * Then, for each camera, Begin binds the target, the scene is drawn, and Finish resolves the
 * samples, computes and blurs the occlusion and composites the result into the window. The targets
 * have the size given to Prepare, and each camera works inside its own rectangle of them, so
 * cameras can use them in turn. Release frees everything and zeroes the members, which is the
 * state Prepare builds from.
 */
#include "engine/render/FrameTarget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/GlProgram.h"

namespace engine {

namespace {

// The occlusion shader repeats this number as the size of uKernel, as its loop limit and as the
// divisor; all must change together.
constexpr int kAoSamples = 12;

// One triangle that covers the whole viewport, made from gl_VertexID without a vertex buffer: ids
// 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), and what sticks out is clipped.
constexpr const char* kFullScreenVertex = R"(#version 330 core
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Depth-only ambient occlusion at half the resolution: each pixel's view-space point and normal
// come from the depth buffer; a rotated hemisphere of samples around it picks pixels nearby, and
// the surfaces seen there that rise above the point's own surface within the radius darken it.
// Points come back from depth through the projection's four terms, without a matrix per fetch.
constexpr const char* kAoFragment = R"(#version 330 core
uniform sampler2D uDepth;
uniform vec4 uProjection;  // x scale, y scale, and the two depth terms
uniform vec4 uViewport;    // the camera's, in full-size pixels
uniform vec2 uOrigin;      // its corner in the half-size target
uniform vec3 uKernel[12];
uniform float uRadius;
uniform float uIntensity;
out vec4 fragColor;

vec3 PointAt(ivec2 pixel) {
  ivec2 lo = ivec2(uViewport.xy);
  pixel = clamp(pixel, lo, lo + ivec2(uViewport.zw) - 1);
  float z = uProjection.w / (texelFetch(uDepth, pixel, 0).r * 2.0 - 1.0 - uProjection.z);
  vec2 ndc = (vec2(pixel) + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
  return vec3(ndc * z / uProjection.xy, z);
}

void main() {
  ivec2 pixel = ivec2(uViewport.xy + (floor(gl_FragCoord.xy) - uOrigin) * 2.0);
  if (texelFetch(uDepth, pixel, 0).r >= 1.0) {
    fragColor = vec4(1.0);
    return;
  }
  vec3 p = PointAt(pixel);
  // The neighbour on the same surface is the nearer one in depth; that keeps edges clean.
  vec3 l = PointAt(pixel - ivec2(2, 0)), r = PointAt(pixel + ivec2(2, 0));
  vec3 d = PointAt(pixel - ivec2(0, 2)), u = PointAt(pixel + ivec2(0, 2));
  vec3 dx = abs(r.z - p.z) < abs(p.z - l.z) ? r - p : p - l;
  vec3 dy = abs(u.z - p.z) < abs(p.z - d.z) ? u - p : p - d;
  vec3 n = normalize(cross(dx, dy));
  if (dot(n, p) > 0.0) n = -n;
  ivec2 tile = ivec2(gl_FragCoord.xy) % 4;
  float angle = fract(sin(dot(vec2(tile), vec2(12.9898, 78.233))) * 43758.5453) * 6.2831853;
  vec3 spin = vec3(cos(angle), sin(angle), 0.0);
  vec3 t = spin - n * dot(spin, n);
  t = length(t) < 1e-3 ? normalize(cross(n, vec3(0.0, 1.0, 0.0))) : normalize(t);
  mat3 tbn = mat3(t, cross(n, t), n);
  float occluded = 0.0;
  for (int i = 0; i < 12; ++i) {
    vec3 s = p + tbn * uKernel[i] * uRadius;
    if (s.z <= 0.0) continue;
    vec2 ndc = s.xy * uProjection.xy / s.z;
    if (abs(ndc.x) > 1.0 || abs(ndc.y) > 1.0) continue;
    // What the camera sees there hides this point when it rises above the point's surface and
    // lies within the radius; a flat floor never hides itself, whatever the pixel grid.
    vec3 v = PointAt(ivec2(uViewport.xy + (ndc * 0.5 + 0.5) * uViewport.zw)) - p;
    float dist = length(v);
    if (dist < 1e-4 || dist > uRadius) continue;
    occluded += step(0.15, dot(v / dist, n)) * (1.0 - dist / uRadius * 0.5);
  }
  fragColor = vec4(clamp(1.0 - occluded / 12.0 * uIntensity, 0.0, 1.0));
}
)";

// The occlusion averaged over the 4x4 tile its sample rotations repeat in, which smooths their
// noise away.
constexpr const char* kBlurFragment = R"(#version 330 core
uniform sampler2D uOcclusion;
uniform vec4 uRegion;  // in the half-size target
out vec4 fragColor;
void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  ivec2 lo = ivec2(uRegion.xy);
  ivec2 hi = lo + ivec2(uRegion.zw) - 1;
  float sum = 0.0;
  for (int x = -2; x < 2; ++x) {
    for (int y = -2; y < 2; ++y) sum += texelFetch(uOcclusion, clamp(pixel + ivec2(x, y), lo, hi), 0).r;
  }
  fragColor = vec4(sum / 16.0);
}
)";

// The scene's colour into the window, darkened by the smoothed occlusion.
constexpr const char* kCompositeFragment = R"(#version 330 core
uniform sampler2D uColor;
uniform sampler2D uOcclusion;
uniform bool uUseOcclusion;
uniform vec4 uViewport;
uniform vec4 uRegion;  // the viewport's part of the half-size occlusion
out vec4 fragColor;
void main() {
  vec3 color = texelFetch(uColor, ivec2(gl_FragCoord.xy), 0).rgb;
  float ao = 1.0;
  if (uUseOcclusion) {
    vec2 at = (gl_FragCoord.xy - uViewport.xy) * 0.5 + uRegion.xy;
    at = clamp(at, uRegion.xy + 0.5, uRegion.xy + uRegion.zw - 0.5);
    ao = texture(uOcclusion, at / vec2(textureSize(uOcclusion, 0))).r;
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
    // Heights lie between 0.15 and 1, so no sample direction lies flat on the surface. Multiples
    // of the golden ratio's fraction scatter them: i = 0 gives 0.15 + 0.85 * 0.618, about 0.675.
    float up = 0.15f + 0.85f * std::fmod(0.618034f * static_cast<float>(i + 1), 1.0f);
    // Completes the direction to length 1, since up² + flat² = 1.
    float flat = std::sqrt(1.0f - up * up);
    // Squaring t draws the samples towards the centre: i = 0 gets 0.1, and i = 6, halfway, only
    // 0.325. The shader multiplies the result by uRadius.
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
  // The default minifying filter expects mipmaps, and without them the texture would be incomplete
  // and unreadable; these textures have a single level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Checks whichever framebuffer is bound at the moment, so it must follow the attachments directly.
bool Complete() {
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The scissor goes with the viewport because glClear ignores the viewport: without it, one
// camera's clear would wipe the others' parts.
void Viewport(const Camera::PixelRect& r) {
  glViewport(r.x, r.y, r.width, r.height);
  glScissor(r.x, r.y, r.width, r.height);
}

}  // namespace

// Can be called every frame: it returns early when nothing changed, and otherwise frees everything
// and builds anew. A false result leaves the reason in *error when one is given.
bool FrameTarget::Prepare(int width, int height, int samples, bool ambientOcclusion,
                          std::string* error) {
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // Limited before the comparison below: a request for 16 where the driver allows 8 is stored as
  // 8, and must be compared as 8 next time, or every call would rebuild the buffers. One sample
  // smooths nothing, so 1 counts as 0.
  samples = std::clamp(samples, 0, static_cast<int>(maxSamples));
  if (samples == 1) samples = 0;
  // Equal settings are not enough, as they are stored before the build that may fail: the buffers
  // must also exist, or not be needed.
  if (width == width_ && height == height_ && samples == samples_ &&
      ambientOcclusion == occlusion_ && (offscreen() || (samples == 0 && !ambientOcclusion))) {
    return true;
  }
  Release();
  width_ = width;
  height_ = height;
  samples_ = samples;
  occlusion_ = ambientOcclusion;
  // sceneFbo_ stays 0 here, which is the window's own framebuffer, so Begin draws straight into
  // it.
  if (samples == 0 && !ambientOcclusion) return true;
  if (!MakePrograms(error)) return false;
  glGenFramebuffers(1, &resolveFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  colorTexture_ = Texture2D(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height);
  // Depth is a texture and not a renderbuffer because the occlusion shader reads it.
  depthTexture_ = Texture2D(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, width, height);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture_, 0);
  bool ok = Complete();
  // The multisampled buffers are only drawn into and copied from, never sampled, so renderbuffers
  // will do.
  if (ok && samples > 0) {
    glGenFramebuffers(1, &msaaFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
    glGenRenderbuffers(1, &msaaColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &msaaDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
    // The depth format must equal depthTexture_'s, or the depth copy in Resolve is a GL error.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
    ok = Complete();
  }
  // Two targets: [0] takes the raw occlusion and [1] the blurred one. Halves round up, so an odd
  // width of 1281 gets 641 and its last column is still covered.
  for (int i = 0; ok && ambientOcclusion && i < 2; ++i) {
    glGenFramebuffers(1, &aoFbo_[i]);
    glBindFramebuffer(GL_FRAMEBUFFER, aoFbo_[i]);
    aoTexture_[i] = Texture2D(GL_R8, GL_RED, GL_UNSIGNED_BYTE, (width + 1) / 2, (height + 1) / 2);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, aoTexture_[i], 0);
    ok = Complete();
  }
  if (ok && ambientOcclusion) {
    // Only the blurred result gets linear filtering: Composite stretches it to full size and
    // samples between its pixels, while the raw one is read texel by texel.
    glBindTexture(GL_TEXTURE_2D, aoTexture_[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    if (error) *error = "the offscreen framebuffer is incomplete";
    Release();
    return false;
  }
  // Without multisampling the scene goes straight into the textures, and Resolve has nothing to
  // do.
  sceneFbo_ = msaaFbo_ ? msaaFbo_ : resolveFbo_;
  return true;
}

bool FrameTarget::MakePrograms(std::string* error) {
  aoProgram_ = LinkProgram(kFullScreenVertex, kAoFragment, error);
  blurProgram_ = LinkProgram(kFullScreenVertex, kBlurFragment, error);
  compositeProgram_ = LinkProgram(kFullScreenVertex, kCompositeFragment, error);
  // Programs that did link stay in their members, where Release finds and frees them.
  if (!aoProgram_ || !blurProgram_ || !compositeProgram_) return false;
  // The core profile refuses to draw without a vertex array bound, even when the shader reads no
  // attributes.
  glGenVertexArrays(1, &emptyVao_);
  auto kernel = Kernel();
  // The kernel and the texture units are the same for every draw, so they are set once here; a
  // program keeps its uniforms. Units 0 and 1 must match the glActiveTexture calls in
  // DrawOcclusion and Composite.
  glUseProgram(aoProgram_);
  glUniform3fv(glGetUniformLocation(aoProgram_, "uKernel"), kAoSamples, glm::value_ptr(kernel[0]));
  glUniform1i(glGetUniformLocation(aoProgram_, "uDepth"), 0);
  glUseProgram(blurProgram_);
  glUniform1i(glGetUniformLocation(blurProgram_, "uOcclusion"), 0);
  glUseProgram(compositeProgram_);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uColor"), 0);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uOcclusion"), 1);
  glUseProgram(0);
  return true;
}

// The scissor test stays on while the scene is drawn; Finish turns it off.
void FrameTarget::Begin(const Camera::PixelRect& viewport) {
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  glEnable(GL_SCISSOR_TEST);
  Viewport(viewport);
}

// Returns the number of full-screen draws it made: 0 when the scene went straight to the window, 1
// for the composite alone, 3 with the occlusion and its blur.
int FrameTarget::Finish(const Camera::PixelRect& viewport, const Mat4& projection,
                        const Occlusion& occlusion) {
  if (!offscreen()) {
    glDisable(GL_SCISSOR_TEST);
    return 0;
  }
  // Has to come first: the later passes read the resolved colour and depth textures, which hold
  // nothing of this camera's multisampled scene until then.
  Resolve(viewport);
  // occlusion_ tells that the buffers were built, occlusion.on that this call wants the effect; it
  // takes both.
  bool useOcclusion = occlusion_ && occlusion.on;
  int draws = 1;
  if (useOcclusion) {
    DrawOcclusion(viewport, projection, occlusion);
    draws += 2;
  }
  Composite(viewport, useOcclusion);
  glDisable(GL_SCISSOR_TEST);
  return draws;
}

void FrameTarget::Resolve(const Camera::PixelRect& r) {
  if (!msaaFbo_) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  // Depth can only be copied with GL_NEAREST, and a multisampled source needs both rectangles to
  // be the same size.
  glBlitFramebuffer(r.x, r.y, r.x + r.width, r.y + r.height, r.x, r.y, r.x + r.width,
                    r.y + r.height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

namespace {

// A viewport's part of the half-size occlusion targets.
Camera::PixelRect HalfRegion(const Camera::PixelRect& r) {
  // The corner rounds down and the size up: a viewport at x = 0 and 401 pixels wide gets 201
  // half-size pixels, the last of them for the odd column.
  return {r.x / 2, r.y / 2, (r.width + 1) / 2, (r.height + 1) / 2};
}

void SetRect(GLuint program, const char* name, const Camera::PixelRect& r) {
  glUniform4f(glGetUniformLocation(program, name), static_cast<float>(r.x), static_cast<float>(r.y),
              static_cast<float>(r.width), static_cast<float>(r.height));
}

}  // namespace

// Two passes at half size: the first turns depth into raw occlusion in aoFbo_[0], the second blurs
// that into aoFbo_[1] for Composite to read. depthTexture_ must already hold this viewport's
// depth.
void FrameTarget::DrawOcclusion(const Camera::PixelRect& viewport, const Mat4& projection,
                                const Occlusion& occlusion) {
  Camera::PixelRect half = HalfRegion(viewport);
  // Each pass has to replace what an earlier frame left, so nothing may be rejected by depth or
  // blended in. Composite turns the depth test on again; blending stays off.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(emptyVao_);
  glActiveTexture(GL_TEXTURE0);

  glBindFramebuffer(GL_FRAMEBUFFER, aoFbo_[0]);
  Viewport(half);
  GLuint p = aoProgram_;
  glUseProgram(p);
  // glm indexes columns first. With A = [2][2] and B = [3][2], clip depth is A + B / z, which the
  // shader inverts to z = B / (depth - A). For near 1 and far 3, A is 2 and B is -3, so depth -1
  // gives 1 and depth 1 gives 3.
  glUniform4f(glGetUniformLocation(p, "uProjection"), projection[0][0], projection[1][1],
              projection[2][2], projection[3][2]);
  SetRect(p, "uViewport", viewport);
  glUniform2f(glGetUniformLocation(p, "uOrigin"), static_cast<float>(half.x),
              static_cast<float>(half.y));
  // The shader divides by the radius, so it must not reach 0.
  glUniform1f(glGetUniformLocation(p, "uRadius"), std::max(occlusion.radius, 0.01f));
  glUniform1f(glGetUniformLocation(p, "uIntensity"), std::max(occlusion.intensity, 0.0f));
  glBindTexture(GL_TEXTURE_2D, depthTexture_);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  // Blurs into the second target, since a pass must not read the texture it is writing. The
  // viewport is still the half-size one from the pass before.
  glBindFramebuffer(GL_FRAMEBUFFER, aoFbo_[1]);
  glUseProgram(blurProgram_);
  SetRect(blurProgram_, "uRegion", half);
  glBindTexture(GL_TEXTURE_2D, aoTexture_[0]);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Brings the camera's colour into the window's framebuffer, limited to its viewport, so the parts
// of other cameras stay untouched.
void FrameTarget::Composite(const Camera::PixelRect& viewport, bool useOcclusion) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  Viewport(viewport);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  GLuint p = compositeProgram_;
  glUseProgram(p);
  glUniform1i(glGetUniformLocation(p, "uUseOcclusion"), useOcclusion);
  SetRect(p, "uViewport", viewport);
  // The same halving that DrawOcclusion used, or the shader would look up the occlusion in the
  // wrong place.
  SetRect(p, "uRegion", HalfRegion(viewport));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colorTexture_);
  glActiveTexture(GL_TEXTURE1);
  // With occlusion off the shader skips this lookup; the colour texture just keeps unit 1 bound to
  // a complete texture.
  glBindTexture(GL_TEXTURE_2D, useOcclusion ? aoTexture_[1] : colorTexture_);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Later code that binds a texture without choosing a unit then works on unit 0, not on unit 1.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  // The next camera's scene needs the depth test, and Begin does not turn it on.
  glEnable(GL_DEPTH_TEST);
}

// Needs the context that owns these objects to be current. Ids that are 0 were never made and are
// skipped, so a half-finished build can be released too.
void FrameTarget::Release() {
  GLuint fbos[] = {msaaFbo_, resolveFbo_, aoFbo_[0], aoFbo_[1]};
  for (GLuint fbo : fbos) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
  }
  GLuint renderbuffers[] = {msaaColor_, msaaDepth_};
  for (GLuint rb : renderbuffers) {
    if (rb) glDeleteRenderbuffers(1, &rb);
  }
  GLuint textures[] = {colorTexture_, depthTexture_, aoTexture_[0], aoTexture_[1]};
  for (GLuint t : textures) {
    if (t) glDeleteTextures(1, &t);
  }
  if (aoProgram_) glDeleteProgram(aoProgram_);
  if (compositeProgram_) glDeleteProgram(compositeProgram_);
  if (blurProgram_) glDeleteProgram(blurProgram_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  // Zeroing the ids makes a second Release do nothing, and a sceneFbo_ of 0 no longer names a
  // deleted framebuffer.
  msaaFbo_ = msaaColor_ = msaaDepth_ = resolveFbo_ = colorTexture_ = depthTexture_ = 0;
  aoFbo_[0] = aoFbo_[1] = aoTexture_[0] = aoTexture_[1] = 0;
  sceneFbo_ = aoProgram_ = blurProgram_ = compositeProgram_ = emptyVao_ = 0;
  // Forgetting the size and settings makes a later Prepare build again even when it is asked for
  // the same ones.
  width_ = height_ = samples_ = 0;
  occlusion_ = false;
}

}  // namespace engine
