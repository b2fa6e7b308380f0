// `AccessibleIds`: the screens' internal ids, given to the acceptance
// harness and to nobody else. The harness finds a control by its id (its
// objectName) over the accessibility bus, and Qt 6.4's AT-SPI bridge offers
// no property for an id that a screen reader does not read aloud: the only
// place is the accessible description, which is spoken after the name. So
// a control binds its description to `AccessibleIds.of(objectName)`: its id
// when the app runs with KANDRO_ACCESSIBLE_IDS=1 in its environment (the
// harness sets it), else the words it is given as `otherwise` (a text
// field's placeholder, which Qt would have given it) or nothing.
//
// Thread safety: main thread only, like the engine that makes it.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::ui {

class AccessibleIds : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool shown READ shown CONSTANT)

 public:
  // Reads KANDRO_ACCESSIBLE_IDS once: ids are shown when it is "1".
  explicit AccessibleIds(QObject* parent = nullptr);
  AccessibleIds(bool shown, QObject* parent);

  bool shown() const { return shown_; }
  Q_INVOKABLE QString of(const QString& id, const QString& otherwise = QString()) const;

 private:
  bool shown_;
};

}  // namespace kandro::ui
