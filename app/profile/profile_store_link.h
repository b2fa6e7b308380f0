// `ProfileStoreLink`: the profile store a screen's view model follows: the
// one the screen gives it, else the one the QML engine that made the view
// model was given (app/client/engine_services.h). `refollow` cuts the
// receiver's connections to the store it followed before (and to that
// store's parts) when the live store has changed, so the receiver can
// connect to the new one.
//
// Thread safety: main thread only.
#pragma once

#include <QObject>
#include <QPointer>

namespace kandro::profile {

class ProfileStore;

class ProfileStoreLink {
 public:
  // True when `store` differs from the one given before.
  bool setGiven(ProfileStore* store);
  // Takes the store of the engine that made `object` (none outside an
  // engine); called when the object's declaration begins.
  void takeFromEngineOf(const QObject* object);
  ProfileStore* live() const;
  // True when the live store differs from the one followed until now.
  bool refollow(QObject* receiver);

 private:
  QPointer<ProfileStore> given_;
  QPointer<ProfileStore> provided_;
  QPointer<ProfileStore> followed_;
};

}  // namespace kandro::profile
