#include "app/platform/keychain_move.h"

#include <QFile>

namespace kandro::app {

bool moveFileStoreInto(FileKeychainStore& from, KeychainStore& to) {
  if (!QFile::exists(from.path())) {
    return true;
  }
  const auto items = from.items();
  // A damaged file is left as it is: it may still be mended by hand.
  if (!items) {
    return false;
  }
  for (const auto& item : *items) {
    if (!to.write(item.service, item.account, item.value) ||
        to.read(item.service, item.account) != item.value) {
      return false;
    }
  }
  return from.erase();
}

}  // namespace kandro::app
