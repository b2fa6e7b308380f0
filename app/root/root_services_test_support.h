// The root's services of a test's engine: the test's store, and a language
// observer and a group-link holder of their own; no platform pieces (nothing
// is measured, no badge is written, no network is watched). Owned by the
// engine they are given to; the store must outlive it.
#pragma once

#include <memory>

#include <QObject>

#include "app/client/qml_services.h"
#include "app/platform/app_language.h"
#include "app/root/opened_group_link.h"
#include "app/root/root_services.h"

namespace kandro::root::testing {

struct RootStandInParts {
  app::AppLanguageObserver ownLanguage;
  OpenedGroupLink ownGroupLinks;
};

class RootStandIns : private RootStandInParts, public RootServices {
 public:
  explicit RootStandIns(store::StorageService& storage)
      : RootServices(storage, ownLanguage, ownGroupLinks) {}
};

inline void giveRootStandIns(QObject& engine, store::StorageService& storage) {
  app::giveServices<RootServices>(engine, std::make_unique<RootStandIns>(storage));
}

}  // namespace kandro::root::testing
