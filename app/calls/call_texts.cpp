#include "app/calls/call_texts.h"

#include <QQmlEngine>

#include "app/calls/call_screen_rules.h"
#include "app/client/engine_services.h"
#include "app/store/storage_service.h"

namespace kandro::calls {

store::StorageService* CallTexts::storage() const {
  return app::providedByEngine<store::StorageService>(qmlEngine(this));
}

QString CallTexts::peerName(const QString& peerID) const {
  return peerDisplayName(peerID, storage());
}

QString CallTexts::initial(const QString& name) const { return initialOf(name); }

QString CallTexts::endedTitle(const QString& reason) const { return calls::endedTitle(reason); }

QString CallTexts::consentText(const QString& reason) const { return consentReasonText(reason); }

bool CallTexts::isCompact(double width, double height) const {
  return callWindowIsCompact({width, height});
}

double CallTexts::screenScale(double width, double height) const {
  return callWindowScale({width, height});
}

QByteArray CallTexts::peerPhoto(const QString& peerID) const {
  store::StorageService* store = storage();
  store::ContactPtr contact = store ? store->chats().contact(peerID.toStdString()) : nullptr;
  if (!contact) return QByteArray();
  const std::optional<store::Bytes> data = contact->avatarData();
  if (!data) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(data->data()),
                    static_cast<qsizetype>(data->size()));
}

}  // namespace kandro::calls
