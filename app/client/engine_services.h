// The app's services as the objects a QML engine makes reach them.
//
// The app builds each service once at its start (app/entry) and passes it
// on: to C++ owners through their constructors and deps structs, and to the
// QML engine through provideToEngine(). A type the engine makes (a
// singleton's create(), a model's classBegin()) takes the service from the
// engine it belongs to with providedByEngine(); nothing is looked up
// process-wide, so a test's engine carries the instances the test built
// (or none: the type then answers as it does without the service).
//
// The services ride on the engine as dynamic properties named after their
// class; they are not owned by it and must outlive it.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariant>

namespace kandro::app {

namespace engine_services_detail {
template <class T>
QByteArray propertyName() {
  return QByteArray("kandroService:") + T::staticMetaObject.className();
}
}  // namespace engine_services_detail

// Hands `service` (null: takes it back) to `engine` and every object it makes.
template <class T>
void provideToEngine(QObject& engine, T* service) {
  engine.setProperty(engine_services_detail::propertyName<T>().constData(),
                     QVariant::fromValue(static_cast<QObject*>(service)));
}

// The `T` that `engine` was given; null without an engine or a service.
template <class T>
T* providedByEngine(const QObject* engine) {
  if (engine == nullptr) return nullptr;
  const QVariant v = engine->property(engine_services_detail::propertyName<T>().constData());
  return qobject_cast<T*>(v.value<QObject*>());
}

}  // namespace kandro::app
