#include "app/entry/app_services.h"

#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/encryption/e2ee_verify_store.h"

namespace kandro::entry {

AppServices::AppServices()
    : verifyStore_(std::make_unique<encryption::E2EEVerifyStore>(
          encryption::E2EEVerifyStore::following(app::E2EEStatus::shared()))) {}

AppServices::~AppServices() = default;

void AppServices::provideTo(QObject& engine) { app::provideToEngine(engine, verifyStore_.get()); }

}  // namespace kandro::entry
