#include "app/contacts/contacts_services.h"

#include <QtGlobal>

#include "app/client/qml_services.h"

namespace kandro::contacts {

ContactsServices* ContactsServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<ContactsServices>(engine);
}

store::StorageService& ContactsServices::storageOf(store::StorageService* given,
                                                   const ContactsServices* services,
                                                   const char* who) {
  if (given != nullptr) return *given;
  if (services == nullptr) qFatal("Kandro: %s was given no store", who);
  return services->storage();
}

}  // namespace kandro::contacts
