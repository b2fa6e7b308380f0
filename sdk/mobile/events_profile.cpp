// Adapters of the profile and contacts answers and their wiring at connect.
#include "sdk/mobile/events_profile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "pkg/frame/json_record_impl.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {
namespace {

template <typename T>
std::string encodeOrEmpty(const T& record) {
  auto json = frame::encodeJson(record);
  return json.ok() ? std::move(*json) : std::string("{}");
}

struct ByteBufferFree {
  void operator()(unsigned char* p) const { std::free(p); }
};
using cBuffer = std::unique_ptr<unsigned char, ByteBufferFree>;

// A malloc'ed copy of the bytes, or null when there are none.
cBuffer copyBytes(const frame::Bytes& b) {
  if (b.empty()) return nullptr;
  cBuffer out(static_cast<unsigned char*>(std::malloc(b.size())));
  if (!out) throw std::bad_alloc();
  std::memcpy(out.get(), b.data(), b.size());
  return out;
}

void deliverWithBytes(CallbackPair<KandroOnAvatarResult> p, const frame::ProfileResponse& r,
                      const frame::Bytes& bytes) {
  CString doc(profileAnswerJSON(r));
  // A C int carries the length; answers are bounded far below INT_MAX by the
  // frame size, so a larger buffer cannot come from a valid answer.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return;
  cBuffer data = copyBytes(bytes);
  bridge_on_avatar_result(p.fn, doc.get(), data.get(), static_cast<int>(bytes.size()), p.ctx);
}

}  // namespace

std::string profileAnswerJSON(const frame::ProfileResponse& r) { return encodeOrEmpty(r); }

std::string contactsAnswerJSON(const frame::ContactsResponse& r) { return encodeOrEmpty(r); }

void onProfileResultAdapter(const Entry& e, const frame::ProfileResponse& r) {
  auto p = pairOf(e, &ClientCallbacks::onProfileResult, &ClientCallbacks::onProfileResultUD);
  if (!p.fn) return;
  CString doc(profileAnswerJSON(r));
  bridge_on_profile_result(p.fn, doc.get(), p.ctx);
}

void onAvatarResultAdapter(const Entry& e, frame::ProfileResponse r) {
  auto p = pairOf(e, &ClientCallbacks::onAvatarResult, &ClientCallbacks::onAvatarResultUD);
  if (!p.fn) return;
  frame::Bytes bytes = std::move(r.Avatar);
  r.Avatar.clear();
  deliverWithBytes(p, r, bytes);
}

void onProfileMediaResultAdapter(const Entry& e, frame::ProfileResponse r) {
  auto p = pairOf(e, &ClientCallbacks::onMediaResult, &ClientCallbacks::onMediaResultUD);
  if (!p.fn) return;
  frame::Bytes bytes = std::move(r.Media);
  r.Media.clear();
  deliverWithBytes(p, r, bytes);
}

void onContactsChangesAdapter(const Entry& e, const frame::ContactsResponse& r) {
  auto p = pairOf(e, &ClientCallbacks::onContactsChanges, &ClientCallbacks::onContactsChangesUD);
  if (!p.fn) return;
  CString doc(contactsAnswerJSON(r));
  bridge_on_contacts_changes(p.fn, doc.get(), p.ctx);
}

void wireProfileAdapters(const EntryPtr& entryPtr, client::Client& c) {
  std::weak_ptr<Entry> weak = entryPtr;
  c.requests().OnProfileResponse([weak](const frame::ProfileResponse& r) {
    if (auto e = weak.lock()) onProfileResultAdapter(*e, r);
  });
  c.requests().OnAvatarResponse([weak](const frame::ProfileResponse& r) {
    if (auto e = weak.lock()) onAvatarResultAdapter(*e, r);
  });
  c.requests().OnProfileMediaResponse([weak](const frame::ProfileResponse& r) {
    if (auto e = weak.lock()) onProfileMediaResultAdapter(*e, r);
  });
  c.requests().OnContactsResponse([weak](const frame::ContactsResponse& r) {
    if (auto e = weak.lock()) onContactsChangesAdapter(*e, r);
  });
}

}  // namespace kandro::mobile
