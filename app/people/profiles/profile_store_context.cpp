// ProfileStoreContext and OwnProfileRecord: the cache folder and the picture
// test.
#include "app/people/profiles/profile_store_context.h"

#include <QDir>

namespace kandro::profile {

QString ProfileStoreContext::cacheDirectory() const {
  const QString dir = dataFolder + "/profile";
  QDir().mkpath(dir);
  return dir;
}

bool OwnProfileRecord::holdsPicture(const std::optional<ProfileWireView>& view) {
  if (!view || !view->avatar || !view->avatar->kind) return false;
  return *view->avatar->kind == "photo" || *view->avatar->kind == "gif";
}

}  // namespace kandro::profile
