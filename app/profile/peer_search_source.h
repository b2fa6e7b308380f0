// `PeerSearchSource`: what one row of found users shows for a Kandro ID: the
// peer's profile as the profile store holds it (the empty profile while it
// holds none), read again on every change the store publishes. Its lines
// are the full name with the ID below it, or the ID alone when the profile
// has no names; its avatar members feed `ProfileAvatar`.
//
// Every appearance of the row asks the store for the peer's profile again,
// past the store's usual waiting times; the store itself stays silent while
// signed out, for the own ID and for an empty one.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/people/profiles/profile_draft.h"
#include "app/profile/avatar_emoji_font.h"
#include "app/profile/profile_store_link.h"

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/people/profiles/profile_store.h")

namespace kandro::profile {

class ProfileStore;

class PeerSearchSource : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
  // A `ProfileStore`; the one of the engine that made it when not given.
  Q_PROPERTY(kandro::profile::ProfileStore* store READ store WRITE setStore NOTIFY changed)
  // The full name when the profile has one, else the ID.
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // The ID under a full name; "" when the title is the ID.
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QByteArray picture READ picture NOTIFY changed)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed)
  Q_PROPERTY(QString avatarColor READ avatarColor NOTIFY changed)
  Q_PROPERTY(QString emoji READ emoji NOTIFY changed)
  Q_PROPERTY(bool hasEmoji READ hasEmoji NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  // The font that draws the avatar's emoji in colour ("" for the default).
  Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)

 public:
  explicit PeerSearchSource(QObject* parent = nullptr);

  QString username() const { return username_; }
  void setUsername(const QString& id);
  ProfileStore* store() const;
  void setStore(ProfileStore* store);
  QString title() const;
  QString subtitle() const;
  QByteArray picture() const { return peer_.avatar.value_or(QByteArray()); }
  bool hasPicture() const { return peer_.avatar.has_value(); }
  QString avatarColor() const;
  QString emoji() const;
  bool hasEmoji() const { return peer_.avatarEmoji.has_value(); }
  QString initials() const;
  QString emojiFontFamily() const { return avatarEmojiFontFamily(); }

  // The row came on screen: the peer's profile is asked for again.
  Q_INVOKABLE void appeared();

  // QQmlParserStatus: follows the engine's store.
  void classBegin() override;
  void componentComplete() override {}

 signals:
  void changed();

 private:
  void follow();
  void evaluate();

  QString username_;
  ProfileStoreLink link_;
  ProfileDraft peer_;
};

}  // namespace kandro::profile
