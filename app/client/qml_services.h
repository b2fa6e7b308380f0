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
// A folder's own singleton that an engine may also make for itself (a
// setting, a store of the engine's screens) rides the same way: whoever
// builds the engine lends it the instance its screens share (lendSingleton)
// or gives it one (giveServices); the singleton's create() takes it back, or
// makes the engine its own on the first read (lentOrOwn). One that no engine
// can make (it holds the run's models) stops the process instead (lentTo).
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

namespace qml_services_detail {
// An instance lent to an engine, as the engine's child.
template <class T>
class Lent : public QObject {
 public:
  explicit Lent(T& lent) : object(lent) {}
  T& object;
};

template <class T>
T* lentOrGiven(QJSEngine& engine) {
  for (QObject* child : engine.children()) {
    if (auto* lent = dynamic_cast<Lent<T>*>(child)) return &lent->object;
  }
  return engine.findChild<T*>(QString(), Qt::FindDirectChildrenOnly);
}
}  // namespace qml_services_detail

// Lends `object`, which must outlive `engine`, to `engine` as its `T`.
template <class T>
void lendSingleton(QObject& engine, T& object) {
  static_assert(std::is_base_of_v<QObject, T>);
  (new qml_services_detail::Lent<T>(object))->setParent(&engine);
}

// The `T` that `engine` was lent or given, else the engine's own: made by
// `make(engine)` (a `T*` the engine owns) on the first read. Null without an
// engine.
template <class T, class Make>
T* lentOrOwn(QJSEngine* engine, Make make) {
  if (engine == nullptr) return nullptr;
  T* object = qml_services_detail::lentOrGiven<T>(*engine);
  if (object == nullptr) object = make(engine);
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

// The `T` that `engine` was lent or given; an engine given none stops the
// process, naming the type.
template <class T>
T* lentTo(QJSEngine* engine) {
  T* object = engine == nullptr ? nullptr : qml_services_detail::lentOrGiven<T>(*engine);
  if (object == nullptr) {
    qFatal("Kandro: the QML engine was lent no %s", T::staticMetaObject.className());
  }
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

}  // namespace kandro::app
