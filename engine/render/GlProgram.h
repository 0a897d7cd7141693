#pragma once

#include <epoxy/gl.h>

#include <string>

namespace engine {

// A linked shader program from GLSL sources, or 0 with the compiler's or linker's log in *error.
GLuint LinkProgram(const char* vertex, const char* fragment, std::string* error);

}  // namespace engine
