// The adapters of the profile, avatar, profile-media and contacts answers,
// and the documents they hand over. The client picks the hook by the
// answer's op and request id; each adapter reads its own callback pair, so
// an answer without its callback is dropped (never passed to another).
// Avatar and media bytes cross beside the document as a C buffer, never
// inside it; thumbnails stay inside.
//
// Thread safety: adapters run on the client's ordered answer queue, one at
// a time; no lock is held while the app's function runs.
#pragma once

#include <string>

#include "pkg/frame/records_account.h"
#include "pkg/frame/records_profile.h"
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

void wireProfileAdapters(const EntryPtr& e, client::Client& c);

// The answers as compact JSON in record order, empty keys left out; "{}"
// when an answer cannot be encoded.
std::string profileAnswerJSON(const frame::ProfileResponse& r);
std::string contactsAnswerJSON(const frame::ContactsResponse& r);

void onProfileResultAdapter(const Entry& e, const frame::ProfileResponse& r);
// Take the avatar (or media) bytes out of the answer before encoding it.
void onAvatarResultAdapter(const Entry& e, frame::ProfileResponse r);
void onProfileMediaResultAdapter(const Entry& e, frame::ProfileResponse r);
void onContactsChangesAdapter(const Entry& e, const frame::ContactsResponse& r);

}  // namespace kandro::mobile
