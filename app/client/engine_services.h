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

#include <type_traits>
#include <typeinfo>

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QtGlobal>

namespace kandro::app {

namespace engine_services_detail {
template <class T>
QByteArray propertyName() {
  if constexpr (std::is_base_of_v<QObject, T>) {
    return QByteArray("kandroService:") + T::staticMetaObject.className();
  } else {
    // A service that is no QObject (the chat store) rides as a plain pointer
    // under its type's name, which only a `T*` is stored under.
    return QByteArray("kandroService:") + typeid(T).name();
  }
}
}  // namespace engine_services_detail

// Hands `service` (null: takes it back) to `engine` and every object it makes.
template <class T>
void provideToEngine(QObject& engine, T* service) {
  QVariant value;
  if constexpr (std::is_base_of_v<QObject, T>) {
    value = QVariant::fromValue(static_cast<QObject*>(service));
  } else {
    value = QVariant::fromValue(static_cast<void*>(service));
  }
  engine.setProperty(engine_services_detail::propertyName<T>().constData(), value);
}

// The `T` that `engine` was given; null without an engine or a service.
template <class T>
T* providedByEngine(const QObject* engine) {
  if (engine == nullptr) return nullptr;
  const QVariant v = engine->property(engine_services_detail::propertyName<T>().constData());
  if constexpr (std::is_base_of_v<QObject, T>) {
    return qobject_cast<T*>(v.value<QObject*>());
  } else {
    return static_cast<T*>(v.value<void*>());
  }
}

// `given` (a service set on the object by its maker), else the `T` that
// `engine` was given. An object of the app that reads a service it was never
// given cannot answer: the process stops, naming `who`.
template <class T>
T& givenOrProvided(T* given, const QObject* engine, const char* who) {
  if (given != nullptr) return *given;
  if (T* provided = providedByEngine<T>(engine)) return *provided;
  qFatal("Kandro: %s was given no %s", who, typeid(T).name());
}

}  // namespace kandro::app
