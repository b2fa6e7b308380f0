// What the round avatar of a user or group shows: the explicit photo when it
// decodes, else the profile's picture on its colour (white when the colour is
// missing or invalid), else the profile's colour with its emoji or the
// initial in white, else the tinted disc with the initial.
//
// `PeerAvatarSource` is the avatar's link to the profile store: it reads the
// peer's profile on every change the store publishes and asks the store for
// a fresh one each time the avatar comes on screen (never for groups, whose
// ids begin with "g-"). Without a store of its own it reads the one the QML
// engine that made it was given (app/client/engine_services.h), taken when its
// declaration begins; made outside an engine, it has none.
//
// Thread safety: main thread only; `chooseAvatar` is pure.
#pragma once

#include <optional>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/people/profiles/profile_draft.h"

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/people/profiles/profile_store.h")

namespace kandro::profile {
class ProfileStore;
}

namespace kandro::library {

inline constexpr double kAvatarEmojiScale = 0.55;
inline constexpr double kAvatarInitialScale = 0.4;

enum class AvatarKind { photo, picture, color, fallback };

struct AvatarChoice {
  AvatarKind kind = AvatarKind::fallback;
  QByteArray picture;  // photo or picture bytes
  QColor backing;      // picture: behind it; color: the disc
  QString emoji;       // color: shown instead of the initial when set
  bool operator==(const AvatarChoice&) const = default;
};

AvatarChoice chooseAvatar(const std::optional<QByteArray>& photo,
                          const std::optional<profile::ProfileDraft>& peer);

class PeerAvatarSource : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY changed)
  // A `profile::ProfileStore`; the engine's when not given.
  Q_PROPERTY(kandro::profile::ProfileStore* store READ store WRITE setStore NOTIFY changed)
  Q_PROPERTY(QByteArray photo READ photo WRITE setPhoto NOTIFY changed)
  // "photo", "picture", "color" or "fallback".
  Q_PROPERTY(QString kind READ kind NOTIFY changed)
  Q_PROPERTY(QByteArray picture READ picture NOTIFY changed)
  Q_PROPERTY(QColor backing READ backing NOTIFY changed)
  Q_PROPERTY(QString emoji READ emoji NOTIFY changed)

 public:
  explicit PeerAvatarSource(QObject* parent = nullptr);

  QString kandroId() const { return kandroId_; }
  void setKandroId(const QString& id);
  profile::ProfileStore* store() const;
  void setStore(profile::ProfileStore* store);
  QByteArray photo() const { return photo_; }
  void setPhoto(const QByteArray& photo);
  QString kind() const;
  QByteArray picture() const { return choice_.picture; }
  QColor backing() const { return choice_.backing; }
  QString emoji() const { return choice_.emoji; }

  // The avatar came on screen: asks for the peer's profile (rate-limited by
  // the store), unless it is a group.
  Q_INVOKABLE void appeared(bool explicitAsk);

  // QQmlParserStatus: takes the engine's store.
  void classBegin() override;
  void componentComplete() override {}

 signals:
  void changed();

 private:
  profile::ProfileStore* liveStore() const;
  void follow();
  void evaluate();

  QString kandroId_;
  QPointer<profile::ProfileStore> store_;
  // The engine's; read when no store is given.
  QPointer<profile::ProfileStore> provided_;
  QPointer<profile::ProfileStore> followed_;
  QByteArray photo_;
  AvatarChoice choice_;
};

}  // namespace kandro::library
