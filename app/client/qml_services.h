// The typed services of one folder's screens: a `QML_SINGLETON` (the
// folder's `...Services`) holding what its screens' models take as required
// properties, and what the folder's own singletons and C++ reads take.
//
// Each rides on the engine it serves as that engine's one child of its type,
// owned by the engine. Whoever builds the engine gives each one
// (giveServices); the singleton's create() takes it back (servicesOf). An
// engine that was never given one stops the process, naming the type, the
// first time a screen reads it: no screen runs without what it needs.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <memory>
#include <type_traits>

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QtGlobal>

namespace kandro::app {

// Hands `services` to `engine`, which owns it from here on.
template <class S>
S& giveServices(QObject& engine, std::unique_ptr<S> services) {
  static_assert(std::is_base_of_v<QObject, S>);
  services->setParent(&engine);
  return *services.release();
}

// The `S` that `engine` was given.
template <class S>
S* servicesOf(QJSEngine* engine) {
  S* services =
      engine == nullptr ? nullptr : engine->findChild<S*>(QString(), Qt::FindDirectChildrenOnly);
  if (services == nullptr) {
    qFatal("Kandro: the QML engine was given no %s", S::staticMetaObject.className());
  }
  QQmlEngine::setObjectOwnership(services, QQmlEngine::CppOwnership);
  return services;
}

}  // namespace kandro::app
