// Which renderer the app's windows draw with.
//
// Qt Quick draws through OpenGL by default. On a machine or session without
// a GPU (a virtual display, a remote desktop, a virtual machine) that OpenGL
// is Mesa's software rasteriser: it maps 70 MB of code (libLLVM and the
// gallium driver) into the process, and every texture and frame buffer is
// ordinary process memory. Qt Quick's own software renderer draws the same
// screens with the painter for a fraction of that. The choice is made once
// at start, before the first window: a GL whose renderer is a software
// rasteriser, or no GL at all, picks the software renderer; a GPU keeps
// OpenGL. A renderer named in the environment by the user (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND) is always kept.
//
// Thread safety: call from the main thread, before the application object
// exists (startGlRendererProbe) and before the first window (the rest).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kandro::entry {

// What OpenGL the display offers.
enum class OpenGl {
  kHardware,  // a GPU's driver
  kSoftware,  // a software rasteriser (llvmpipe, softpipe, swrast)
  kNone,      // no OpenGL library, or none that makes a context
  kUnknown,   // not asked (a display the probe does not know) or no answer in time
};

// The GL_RENDERER string of a context, read as one of the above: empty when
// no context could be made.
OpenGl classifyGlRenderer(std::string_view renderer);

// The renderer variables of the environment, as the user set them (unset:
// std::nullopt).
struct RendererEnvironment {
  std::optional<std::string> quickBackend;  // QT_QUICK_BACKEND
  std::optional<std::string> rhiBackend;    // QSG_RHI_BACKEND
};

enum class SceneGraph {
  kQtDefault,  // leave Qt's choice (OpenGL, or what the environment names)
  kSoftware,   // Qt Quick's software renderer
};

SceneGraph chooseSceneGraph(const RendererEnvironment& environment, OpenGl gl);

// Asks, in a child process, what OpenGL the X display of DISPLAY offers, so
// that none of the GL libraries is loaded into this process. Call before the
// application object exists (the process still has one thread).
class GlRendererProbe {
 public:
  GlRendererProbe();
  ~GlRendererProbe();
  GlRendererProbe(const GlRendererProbe&) = delete;
  GlRendererProbe& operator=(const GlRendererProbe&) = delete;

  // The answer, waiting for it at most `timeoutMs` from now; kUnknown when
  // none came in that time (the child is then ended).
  OpenGl result(int timeoutMs);

 private:
  int pid_ = -1;
  int fd_ = -1;
  std::optional<OpenGl> answer_;
};

// The environment's renderer variables.
RendererEnvironment rendererEnvironment();

// Puts the choice in place for the windows to come; returns it.
SceneGraph applySceneGraphBackend(OpenGl gl);

}  // namespace kandro::entry
