// The main of a benchmark program over the app's Qt models: a throwaway
// home (the models read and write the user's settings and folders), the
// offscreen platform unless one is chosen (text is laid out with real fonts;
// no screen is needed), a QGuiApplication, then the registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/platform/private_home.h"

namespace kandro::bench {

inline int runGuiBenchmarks(int argc, char** argv) {
  QTemporaryDir home;
  kandro::app::usePrivateHome(home.path());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kandro::bench
