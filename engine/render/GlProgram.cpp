/*
 * Compiles a vertex and a fragment shader and links them into one program, stopping at the first
 * step that fails with 0 and the driver's log.
 */
#include "engine/render/GlProgram.h"

#include <vector>

namespace engine {

namespace {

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

}  // namespace

GLuint LinkProgram(const char* vertex, const char* fragment, std::string* error) {
  GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment, error);
  // The vertex shader already exists at this point, so it has to be deleted before giving up.
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // An attached shader marked for deletion lives until its program is deleted, so from here on the
  // program alone keeps both alive, and a failed link frees them with it.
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

}  // namespace engine
