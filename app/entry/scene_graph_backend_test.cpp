#include "app/entry/scene_graph_backend.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kandro::entry {
namespace {

TEST(SceneGraphBackend, TheUsersVariablesWinThenASoftwareOrMissingGlPicksTheSoftwareRenderer) {
  const RendererEnvironment none;
  const RendererEnvironment software{std::string("software"), std::nullopt};
  const RendererEnvironment rhiBackend{std::nullopt, std::string("opengl")};
  const RendererEnvironment otherQuick{std::string("rhi"), std::nullopt};
  const RendererEnvironment both{std::string("software"), std::string("opengl")};
  struct Case {
    const RendererEnvironment& environment;
    OpenGl gl;
    SceneGraph expected;
  };
  const Case cases[] = {
      {none, OpenGl::kHardware, SceneGraph::kQtDefault},
      {none, OpenGl::kSoftware, SceneGraph::kSoftware},
      {none, OpenGl::kNone, SceneGraph::kSoftware},
      {none, OpenGl::kUnknown, SceneGraph::kQtDefault},
      {rhiBackend, OpenGl::kSoftware, SceneGraph::kQtDefault},
      {rhiBackend, OpenGl::kNone, SceneGraph::kQtDefault},
      {otherQuick, OpenGl::kSoftware, SceneGraph::kQtDefault},
      {software, OpenGl::kHardware, SceneGraph::kSoftware},
      {both, OpenGl::kHardware, SceneGraph::kSoftware},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseSceneGraph(c.environment, c.gl), c.expected)
        << "QT_QUICK_BACKEND=" << c.environment.quickBackend.value_or("(unset)")
        << " QSG_RHI_BACKEND=" << c.environment.rhiBackend.value_or("(unset)") << " gl "
        << static_cast<int>(c.gl);
  }
}

TEST(SceneGraphBackend, RendererStringsOfSoftwareRasterisersAndGpus) {
  const std::pair<const char*, OpenGl> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", OpenGl::kSoftware},
      {"softpipe", OpenGl::kSoftware},
      {"Software Rasterizer", OpenGl::kSoftware},
      {"Mesa DRI swrast", OpenGl::kSoftware},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", OpenGl::kHardware},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", OpenGl::kHardware},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", OpenGl::kHardware},
      {"", OpenGl::kNone},
  };
  for (const auto& [renderer, expected] : cases) {
    EXPECT_EQ(classifyGlRenderer(renderer), expected) << renderer;
  }
}

std::string mappedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

// The test runs on a virtual X display (xvfb-run): its GL is Mesa's software
// rasteriser. The probe finds that out in a child, so no GL driver is loaded
// here (Qt links only the small dispatch libraries, libEGL and libGL).
TEST(SceneGraphBackend, TheProbeFindsAVirtualDisplaysSoftwareGlWithoutLoadingIt) {
  ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run under xvfb-run";
  qunsetenv("QT_QUICK_BACKEND");
  qunsetenv("QSG_RHI_BACKEND");
  qunsetenv("QT_QPA_PLATFORM");
  GlRendererProbe probe;
  EXPECT_EQ(probe.result(20000), OpenGl::kSoftware);
  const std::string maps = mappedFiles();
  for (const char* library :
       {"libEGL_mesa", "libGLX_mesa", "libLLVM", "swrast_dri", "libgallium"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped in the test";
  }
}

TEST(SceneGraphBackend, TheProbeAsksNothingWhenTheUserNamedARenderer) {
  qputenv("QSG_RHI_BACKEND", "opengl");
  GlRendererProbe probe;
  EXPECT_EQ(probe.result(0), OpenGl::kUnknown);
  qunsetenv("QSG_RHI_BACKEND");
}

}  // namespace
}  // namespace kandro::entry
