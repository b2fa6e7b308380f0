// Contacts exports: the server-side contact list (upload, delete, sync), the
// block list, the presence privacy setting, the block-list capability, and
// the registration of the contacts-changes callback. Every request returns
// its request id ("c" and the client's counter) at once; answers, and changes
// the service pushes on its own, arrive through the contacts callback.
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/request_args.h"

using namespace kandro;
using namespace kandro::mobile;

extern "C" char* Kandro_UpsertContacts(unsigned long long h, char* contactsJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto records = decodeContacts(arg(contactsJSON));
  if (!records.ok()) return reqIDFailure(f, h, records.error(), "UpsertContacts");
  return reqIDResult(f, h, f.c->requests().UpsertContacts(*records), "UpsertContacts");
}

extern "C" char* Kandro_DeleteContacts(unsigned long long h, char* idsJSON, long long updatedAt) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto ids = decodeStrings(arg(idsJSON));
  if (!ids.ok()) return reqIDFailure(f, h, ids.error(), "DeleteContacts");
  return reqIDResult(f, h, f.c->requests().DeleteContacts(*ids, updatedAt), "DeleteContacts");
}

extern "C" char* Kandro_SyncContacts(unsigned long long h, char* cursorJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto cursor = decodeCursor(arg(cursorJSON));
  if (!cursor.ok()) return reqIDFailure(f, h, cursor.error(), "SyncContacts");
  return reqIDResult(f, h, f.c->requests().SyncContacts(*cursor), "SyncContacts");
}

extern "C" char* Kandro_BlockUser(unsigned long long h, char* userId, int block) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return reqIDResult(f, h, f.c->requests().BlockUser(arg(userId), block != 0), "BlockUser");
}

extern "C" char* Kandro_PresencePrivacy(unsigned long long h, int set, int hideActivity) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto out = set != 0 ? f.c->requests().SetHideActivity(hideActivity != 0)
                      : f.c->requests().GetPresencePrivacy();
  return reqIDResult(f, h, out, "PresencePrivacy");
}

extern "C" int Kandro_ServerSupportsBlockList(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c && f.c->session().server().blockList() ? 1 : 0;
}

extern "C" void Kandro_SetOnContactsChanges(unsigned long long h, KandroOnContactsChanges fn,
                                            void* ctx) {
  if (EntryPtr e = get(h)) {
    setPair(*e, &ClientCallbacks::onContactsChanges, &ClientCallbacks::onContactsChangesUD, fn,
            ctx);
  }
}
