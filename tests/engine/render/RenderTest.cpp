/*
 * Checks the geometry of the built-in shapes, the matrices of the camera and the reading of mesh
 * fields, all on plain numbers without opening a window. The shape tests run once for each entry
 * in a table that pairs a shape with half its size. They build the mesh afresh and go over its
 * vertices and triangles. The camera test needs an App with registered components and a current
 * scope, which the RenderScene fixture sets up. The field test feeds JSON through a reader into a
 * MeshRenderer that belongs to no object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PrimitiveMesh.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDrawList.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

struct MeshCase {
  PrimitiveType type;
  Vec3 halfExtent;  // of the bounding box
};

class PrimitiveMeshTest : public ::testing::TestWithParam<MeshCase> {};

TEST_P(PrimitiveMeshTest, HasItsSizeAndUnitNormals) {
  MeshData mesh = BuildPrimitive(GetParam().type);
  ASSERT_FALSE(mesh.vertices.empty());
  ASSERT_EQ(mesh.indices.size() % 3, 0u);
  // The bounds start the wrong way round, so the first vertex replaces both.
  Vec3 lo(1e9f);
  Vec3 hi(-1e9f);
  for (const auto& v : mesh.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
    EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
  }
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(hi[axis], GetParam().halfExtent[axis], 1e-4f) << axis;
    // The lower bound must mirror the upper one, so each shape is centred on its origin. The plane
    // has a half height of 0 and must lie flat at y = 0.
    EXPECT_NEAR(lo[axis], -GetParam().halfExtent[axis], 1e-4f) << axis;
  }
  for (uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
}

TEST_P(PrimitiveMeshTest, NormalsPointOutOfTheShape) {
  MeshData mesh = BuildPrimitive(GetParam().type);
  if (GetParam().type == PrimitiveType::Torus) {
    // Away from the tube's own centre line, not from the middle of the ring.
    for (const auto& v : mesh.vertices) {
      Vec3 flat(v.position.x, 0.0f, v.position.z);
      // The nearest point of the tube's centre line lies 0.375 out from the middle, in the
      // direction of the vertex. With the tube's radius of 0.125 this gives the outer 0.5 that the
      // size table expects.
      Vec3 line = glm::length(flat) > 0 ? glm::normalize(flat) * 0.375f : flat;
      EXPECT_NEAR(glm::length(v.position - line), 0.125f, 1e-4f);
      EXPECT_GT(glm::dot(v.normal, v.position - line), 0.0f);
    }
    return;
  }
  if (GetParam().type == PrimitiveType::Plane) {
    for (const auto& v : mesh.vertices) EXPECT_EQ(v.normal, Vec3(0, 1, 0));
    return;
  }
  // Every shape is convex around its centre, so an outward normal never faces the centre.
  for (const auto& v : mesh.vertices) EXPECT_GE(glm::dot(v.normal, v.position), -1e-4f);
}

// Front faces are the ones whose corners run anticlockwise seen from outside (cross(b - a, c - a)
// along the normal), so see-through meshes can leave out their far side.
TEST_P(PrimitiveMeshTest, TrianglesWindAnticlockwiseSeenFromOutside) {
  MeshData mesh = BuildPrimitive(GetParam().type);
  int wrong = 0;
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const auto& a = mesh.vertices[mesh.indices[i]];
    const auto& b = mesh.vertices[mesh.indices[i + 1]];
    const auto& c = mesh.vertices[mesh.indices[i + 2]];
    // The cross product points to the side from which a, b, c run anticlockwise, and its length is
    // twice the triangle's area.
    Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    if (glm::length(face) < 1e-9f) continue;  // a sliver at a pole
    // The three corner normals are added up, so the face is compared with the average direction of
    // the surface rather than with one corner.
    wrong += glm::dot(face, a.normal + b.normal + c.normal) <= 0.0f ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PrimitiveMeshTest,
                         ::testing::Values(MeshCase{PrimitiveType::Box, Vec3(0.5f)},
                                           MeshCase{PrimitiveType::Sphere, Vec3(0.5f)},
                                           MeshCase{PrimitiveType::Capsule, Vec3(0.5f, 1, 0.5f)},
                                           MeshCase{PrimitiveType::Cylinder, Vec3(0.5f, 1, 0.5f)},
                                           MeshCase{PrimitiveType::Plane, Vec3(5, 0, 5)},
                                           MeshCase{PrimitiveType::Wedge, Vec3(0.5f)},
                                           MeshCase{PrimitiveType::Torus,
                                                    Vec3(0.5f, 0.125f, 0.5f)}));

class RenderScene : public ::testing::Test {
 protected:
  RenderScene() {
    auto registry = std::make_shared<ComponentRegistry>();
    RegisterRenderComponents(*registry);
    RegisterRenderSceneComponents(*registry);
    RegisterUiComponents(*registry);
    RegisterPhysicsComponents(*registry);
    RegisterAudioComponents(*registry);
    auto options = testing_support::TestAppOptions(dir, registry);
    // Unlike the other options, the data folder is the real one from the source tree and not the
    // temporary folder.
    options.dataDir = testing_support::SourceDataDir();
    app = std::make_unique<App>(std::move(options));
    // The scope is made after the App and declared after it, so it is also destroyed first.
    scope = std::make_unique<AppScope>(*app);
  }
  testing_support::TempDir dir;
  std::unique_ptr<App> app;
  std::unique_ptr<AppScope> scope;
};

TEST_F(RenderScene, CameraLooksAlongItsForwardAxis) {
  auto& object = app->CreateObject("Camera");
  auto& camera = object.AddComponent<Camera>();
  object.transform().SetPosition(Vec3(0, 2, -5));
  object.transform().SetEulerAngles(Vec3(0, 90, 0));  // now facing +x
  Mat4 clip = camera.ProjectionMatrix(16.0f / 9.0f) * camera.ViewMatrix();
  auto ndc = [&](Vec3 p) {
    Vec4 c = clip * Vec4(p, 1.0f);
    // Dividing by w gives screen coordinates from -1 to 1, with the middle of the view at 0.
    return Vec3(c) / c.w;
  };
  Vec3 ahead = ndc(Vec3(10, 2, -5));
  EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
  // A depth strictly between -1 and 1 means that the point lies between the near and far planes.
  EXPECT_GT(ahead.z, -1.0f);
  EXPECT_LT(ahead.z, 1.0f);
  EXPECT_GT(ndc(Vec3(10, 4, -5)).y, 0.0f);  // higher up is higher on screen
  EXPECT_LT(ndc(Vec3(10, 2, -3)).x, 0.0f);  // +z is on the left when facing +x
  // The lambda is not used here: dividing by a negative w would turn the signs over and hide that
  // the point is behind. The sign of w itself shows it.
  Vec4 behind = clip * Vec4(-10, 2, -5, 1);
  EXPECT_LT(behind.w, 0.0f);
}

TEST_F(RenderScene, FieldsReadFromFilesAndBadShapesAreRefused) {
  MeshRenderer renderer;
  auto in = nlohmann::json::parse(R"({"mesh": "Capsule", "color": [1, 0.5, 0, 1],
                                      "castShadows": false})");
  auto reader = Fields::Reader(in);
  // The same DescribeFields call that names the fields fills them in when it is given a reader.
  renderer.DescribeFields(reader);
  EXPECT_EQ(renderer.mesh, PrimitiveType::Capsule);
  EXPECT_EQ(renderer.color, Vec4(1, 0.5f, 0, 1));
  EXPECT_FALSE(renderer.castShadows);
  auto bad = nlohmann::json::parse(R"({"mesh": "Teapot"})");
  auto badReader = Fields::Reader(bad);
  // An unknown shape name has to throw, so that a misspelt scene file does not quietly get some
  // other mesh.
  EXPECT_ANY_THROW(renderer.DescribeFields(badReader));
}

}  // namespace
}  // namespace engine
