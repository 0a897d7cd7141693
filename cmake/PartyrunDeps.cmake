# Imported targets for the Debian packages the project builds on.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(CURL REQUIRED)
if(PARTYRUN_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PARTYRUN_BENCH)
  find_package(benchmark REQUIRED)
endif()

pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)

# glm is header only; Debian's config file is enough but older ones lack a target.
find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
if(NOT TARGET glm::glm)
  add_library(glm::glm INTERFACE IMPORTED)
  target_include_directories(glm::glm INTERFACE ${GLM_INCLUDE_DIR})
endif()
target_compile_definitions(glm::glm INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(partyrun_httplib INTERFACE)
target_include_directories(partyrun_httplib INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_compile_definitions(partyrun_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
# Debian builds cpp-httplib as a shared library; its header holds declarations only.
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
target_link_libraries(partyrun_httplib INTERFACE ${HTTPLIB_LIBRARY} OpenSSL::SSL OpenSSL::Crypto
  Threads::Threads)

# Test executables register their cases under a prefix naming the library they cover.
function(partyrun_test name)
  # ASAN_OPTIONS: what the sanitizer runtime of this executable is told, whatever the caller's
  # environment says (a test that must leave out the leak check cannot do it from inside).
  # PROPERTIES: more test properties for every case (a label, a resource lock, a time-out).
  cmake_parse_arguments(T "" "PREFIX;ASAN_OPTIONS" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PARTYRUN_ROOT} ${PARTYRUN_GENERATED})
  if(NOT T_PREFIX)
    set(T_PREFIX ${name})
    string(REGEX REPLACE "_tests$" "" T_PREFIX ${T_PREFIX})
  endif()
  set(env_change "")
  if(T_ASAN_OPTIONS)
    set(env_change ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=set:${T_ASAN_OPTIONS}")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${T_PREFIX}." DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PARTYRUN_SOURCE_DIR=${PARTYRUN_ROOT}" ${env_change} ${T_PROPERTIES})
endfunction()

# A project library: sources relative to its folder, includes from the root.
function(partyrun_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PARTYRUN_ROOT} ${PARTYRUN_GENERATED})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()
