// `CallTexts`: the rules of the call screens as QML calls them — the peer's
// name and initial, the ended title, the consent question's message and the
// call window's compact flag and scale (see call_screen_rules.h).
//
// The name and picture come from the chat store its QML engine was given;
// without one, the peer id and no picture.
//
// Thread safety: main thread only (the name looks up the store).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::store {
class StorageService;
}

namespace kandro::calls {

class CallTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit CallTexts(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QString peerName(const QString& peerID) const;
  Q_INVOKABLE QString initial(const QString& name) const;
  Q_INVOKABLE QString endedTitle(const QString& reason) const;
  Q_INVOKABLE QString consentText(const QString& reason) const;
  Q_INVOKABLE bool isCompact(double width, double height) const;
  Q_INVOKABLE double screenScale(double width, double height) const;
  // The stored picture of the peer's contact; empty without one.
  Q_INVOKABLE QByteArray peerPhoto(const QString& peerID) const;

 private:
  store::StorageService* storage() const;
};

}  // namespace kandro::calls
