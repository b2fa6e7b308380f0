#include "app/entry/scene_graph_backend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kandro::entry {

namespace {

// The few EGL and X names the probe uses, looked up at run time: the program
// does not link the GL libraries (loading them is what the probe avoids).
using EGLDisplay = void*;
using EGLConfig = void*;
using EGLContext = void*;
using EGLSurface = void*;
using EGLint = std::int32_t;
using EGLBoolean = unsigned int;
constexpr EGLint kEglNone = 0x3038;
constexpr EGLint kEglSurfaceType = 0x3033;
constexpr EGLint kEglPbufferBit = 0x0001;
constexpr EGLint kEglRenderableType = 0x3040;
constexpr EGLint kEglOpenGlBit = 0x0008;
constexpr EGLint kEglWidth = 0x3057;
constexpr EGLint kEglHeight = 0x3056;
constexpr unsigned kEglOpenGlApi = 0x30A2;
constexpr unsigned kEglPlatformX11 = 0x31D5;
constexpr unsigned kGlRenderer = 0x1F01;

template <typename F>
F symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

// The GL_RENDERER of a context on the X display, "" when none can be made.
// Runs in the probe's child.
std::string rendererOfX11Display() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr || egl == nullptr) {
    return {};
  }
  auto openDisplay = symbol<void* (*)(const char*)>(x11, "XOpenDisplay");
  auto getProc = symbol<void* (*)(const char*)>(egl, "eglGetProcAddress");
  if (openDisplay == nullptr || getProc == nullptr) {
    return {};
  }
  void* xDisplay = openDisplay(nullptr);
  if (xDisplay == nullptr) {
    return {};
  }
  auto getPlatformDisplay = reinterpret_cast<EGLDisplay (*)(unsigned, void*, const intptr_t*)>(
      getProc("eglGetPlatformDisplay"));
  auto initialize = symbol<EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*)>(egl, "eglInitialize");
  auto bindApi = symbol<EGLBoolean (*)(unsigned)>(egl, "eglBindAPI");
  auto chooseConfig =
      symbol<EGLBoolean (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*)>(
          egl, "eglChooseConfig");
  auto createContext = symbol<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*)>(
      egl, "eglCreateContext");
  auto createPbuffer =
      symbol<EGLSurface (*)(EGLDisplay, EGLConfig, const EGLint*)>(egl, "eglCreatePbufferSurface");
  auto makeCurrent =
      symbol<EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext)>(egl, "eglMakeCurrent");
  auto getString = reinterpret_cast<const unsigned char* (*)(unsigned)>(getProc("glGetString"));
  if (getPlatformDisplay == nullptr || initialize == nullptr || bindApi == nullptr ||
      chooseConfig == nullptr || createContext == nullptr || createPbuffer == nullptr ||
      makeCurrent == nullptr || getString == nullptr) {
    return {};
  }
  EGLDisplay display = getPlatformDisplay(kEglPlatformX11, xDisplay, nullptr);
  if (display == nullptr || !initialize(display, nullptr, nullptr) || !bindApi(kEglOpenGlApi)) {
    return {};
  }
  const std::array<EGLint, 5> attributes{kEglSurfaceType, kEglPbufferBit, kEglRenderableType,
                                         kEglOpenGlBit, kEglNone};
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (!chooseConfig(display, attributes.data(), &config, 1, &found) || found < 1) {
    return {};
  }
  EGLContext context = createContext(display, config, nullptr, nullptr);
  const std::array<EGLint, 5> size{kEglWidth, 1, kEglHeight, 1, kEglNone};
  EGLSurface surface = createPbuffer(display, config, size.data());
  if (context == nullptr || surface == nullptr ||
      !makeCurrent(display, surface, surface, context)) {
    return {};
  }
  const unsigned char* renderer = getString(kGlRenderer);
  return renderer != nullptr ? std::string(reinterpret_cast<const char*>(renderer)) : std::string();
}

// Qt's xcb platform is the one used unless another is named, or the session
// is a Wayland one without an X display.
bool drawsOnX11() {
  if (!qEnvironmentVariableIsSet("DISPLAY")) {
    return false;
  }
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return platform.isEmpty() || platform.startsWith("xcb");
}

std::optional<std::string> variable(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) {
    return std::nullopt;
  }
  return qgetenv(name).toStdString();
}

}  // namespace

OpenGl classifyGlRenderer(std::string_view renderer) {
  if (renderer.empty()) {
    return OpenGl::kNone;
  }
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (lower.find(software) != std::string::npos) {
      return OpenGl::kSoftware;
    }
  }
  return OpenGl::kHardware;
}

SceneGraph chooseSceneGraph(const RendererEnvironment& environment, OpenGl gl) {
  if (environment.quickBackend) {
    // The user's choice; the software one is also told to the items that draw
    // video (they ask QQuickWindow, which does not read the variable).
    return *environment.quickBackend == "software" ? SceneGraph::kSoftware : SceneGraph::kQtDefault;
  }
  if (environment.rhiBackend) {
    return SceneGraph::kQtDefault;
  }
  switch (gl) {
    case OpenGl::kSoftware:
    case OpenGl::kNone:
      return SceneGraph::kSoftware;
    case OpenGl::kHardware:
    case OpenGl::kUnknown:
      break;
  }
  return SceneGraph::kQtDefault;
}

GlRendererProbe::GlRendererProbe() {
  const RendererEnvironment environment = rendererEnvironment();
  if (environment.quickBackend || environment.rhiBackend || !drawsOnX11()) {
    answer_ = OpenGl::kUnknown;
    return;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    answer_ = OpenGl::kUnknown;
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const std::string renderer = rendererOfX11Display();
    // The terminating zero tells an empty answer (no GL) from no answer.
    (void)!write(fds[1], renderer.c_str(), renderer.size() + 1);
    // No exit handlers: they belong to the parent (and the GL driver's own
    // would run on its half-made state).
    _exit(0);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    answer_ = OpenGl::kUnknown;
    return;
  }
  fd_ = fds[0];
}

GlRendererProbe::~GlRendererProbe() {
  if (!answer_) {
    result(0);
  }
}

OpenGl GlRendererProbe::result(int timeoutMs) {
  if (answer_) {
    return *answer_;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string text;
  bool complete = false;
  while (!complete) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() < 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[256];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    complete = std::memchr(buffer, '\0', static_cast<std::size_t>(n)) != nullptr;
  }
  close(fd_);
  fd_ = -1;
  if (!complete) {
    kill(pid_, SIGKILL);
  }
  waitpid(pid_, nullptr, 0);
  answer_ = complete ? classifyGlRenderer(text.c_str()) : OpenGl::kUnknown;
  return *answer_;
}

RendererEnvironment rendererEnvironment() {
  return {variable("QT_QUICK_BACKEND"), variable("QSG_RHI_BACKEND")};
}

SceneGraph applySceneGraphBackend(OpenGl gl) {
  const SceneGraph choice = chooseSceneGraph(rendererEnvironment(), gl);
  if (choice == SceneGraph::kSoftware) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  return choice;
}

}  // namespace kandro::entry
