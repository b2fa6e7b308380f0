#include "app/settings/own_profile_source.h"

#include <QQmlEngine>

#include "app/client/engine_services.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::settings {

OwnProfileSource::OwnProfileSource(QObject* parent) : QObject(parent) { evaluate(); }

void OwnProfileSource::classBegin() {
  provided_ = app::providedByEngine<profile::ProfileStore>(qmlEngine(this));
  evaluate();
}

profile::ProfileStore* OwnProfileSource::store() const { return store_.data(); }

void OwnProfileSource::setStore(profile::ProfileStore* store) {
  if (store == store_) return;
  store_ = store;
  evaluate();
}

void OwnProfileSource::setKandroId(const QString& id) {
  if (id == kandroId_) return;
  kandroId_ = id;
  evaluate();
}

void OwnProfileSource::evaluate() {
  profile::ProfileStore* live = store_ ? store_.data() : provided_.data();
  if (followed_ != live) {
    if (followed_) disconnect(followed_, nullptr, this, nullptr);
    followed_ = live;
    if (live) {
      connect(live, &profile::ProfileStore::profileChanged, this, &OwnProfileSource::evaluate);
    }
  }
  const auto name = live ? live->profile().fullName() : std::nullopt;
  fullName_ = QString::fromStdString(name.value_or(std::string()));
  emit changed();
}

}  // namespace kandro::settings
