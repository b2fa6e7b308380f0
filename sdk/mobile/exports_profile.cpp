// Profile exports: profiles, avatars and profile media of the user and of
// others, the service's profile capabilities, and the registrations of the
// profile, avatar and profile-media result callbacks. Every request returns
// its request id at once ("p", "a" or "m" and the client's counter); the
// answer arrives later through the callback with the same id in req_id.
#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/request_args.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

// The caller's buffer, or nothing for NULL or a length below 1.
std::optional<std::span<const uint8_t>> bytesArg(const void* data, int len) {
  if (data == nullptr || len <= 0) return std::nullopt;
  return std::span(static_cast<const uint8_t*>(data), static_cast<size_t>(len));
}

// isPublic below 0 leaves the setting as it is; 1 makes the avatar public.
std::optional<bool> publicArg(int isPublic) {
  if (isPublic < 0) return std::nullopt;
  return isPublic == 1;
}

char* putAvatar(unsigned long long h, void* data, int len, int isPublic, const std::string& color,
                std::string_view name) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto bytes = bytesArg(data, len);
  if (!bytes) return nullptr;
  return reqIDResult(f, h, f.c->requests().PutAvatarOnColor(*bytes, color, publicArg(isPublic)),
                     name);
}

}  // namespace

extern "C" char* Kandro_GetProfile(unsigned long long h, char* username,
                                   unsigned long long knownRev) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return reqIDResult(f, h, f.c->requests().GetProfile(arg(username), knownRev), "GetProfile");
}

extern "C" char* Kandro_GetProfiles(unsigned long long h, char* revsJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto revs = decodeRevs(arg(revsJSON));
  if (!revs.ok()) return reqIDFailure(f, h, revs.error(), "GetProfiles");
  return reqIDResult(f, h, f.c->requests().GetProfiles(*revs), "GetProfiles");
}

extern "C" char* Kandro_SetProfile(unsigned long long h, char* profileJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto profile = decodeProfileData(arg(profileJSON));
  if (!profile.ok()) return reqIDFailure(f, h, profile.error(), "SetProfile");
  return reqIDResult(f, h, f.c->requests().SetProfile(*profile), "SetProfile");
}

extern "C" char* Kandro_PutAvatar(unsigned long long h, void* data, int len, int isPublic) {
  return putAvatar(h, data, len, isPublic, "", "PutAvatar");
}

extern "C" char* Kandro_PutAvatarOnColor(unsigned long long h, void* data, int len, int isPublic,
                                         char* color) {
  return putAvatar(h, data, len, isPublic, arg(color), "PutAvatarOnColor");
}

extern "C" char* Kandro_DeleteAvatar(unsigned long long h) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return reqIDResult(f, h, f.c->requests().DeleteAvatar(), "DeleteAvatar");
}

extern "C" char* Kandro_GetAvatar(unsigned long long h, char* username,
                                  unsigned long long knownRev) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return reqIDResult(f, h, f.c->requests().GetAvatar(arg(username), knownRev), "GetAvatar");
}

extern "C" char* Kandro_PutProfileMedia(unsigned long long h, void* data, int len) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto bytes = bytesArg(data, len);
  if (!bytes) return nullptr;
  return reqIDResult(f, h, f.c->requests().PutProfileMedia(*bytes), "PutProfileMedia");
}

extern "C" char* Kandro_DeleteProfileMedia(unsigned long long h, char* mediaId) {
  ClientRef f = lookupClient(h);
  if (!f.c || mediaId == nullptr) return nullptr;
  return reqIDResult(f, h, f.c->requests().DeleteProfileMedia(mediaId), "DeleteProfileMedia");
}

extern "C" char* Kandro_OrderProfileMedia(unsigned long long h, char* idsJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto ids = decodeStrings(arg(idsJSON));
  if (!ids.ok() || idsJSON == nullptr || *idsJSON == '\0') return nullptr;
  return reqIDResult(f, h, f.c->requests().OrderProfileMedia(*ids), "OrderProfileMedia");
}

extern "C" char* Kandro_GetProfileMedia(unsigned long long h, char* username, char* mediaId) {
  ClientRef f = lookupClient(h);
  if (!f.c || mediaId == nullptr) return nullptr;
  return reqIDResult(f, h, f.c->requests().GetProfileMedia(arg(username), mediaId),
                     "GetProfileMedia");
}

extern "C" char* Kandro_GetProfileMediaThumbs(unsigned long long h, char* username, char* idsJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto ids = decodeStrings(arg(idsJSON));
  if (!ids.ok() || idsJSON == nullptr || *idsJSON == '\0') return nullptr;
  return reqIDResult(f, h, f.c->requests().GetProfileMediaThumbs(arg(username), *ids),
                     "GetProfileMediaThumbs");
}

extern "C" int Kandro_ServerSupportsProfileMedia(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c && f.c->session().server().profileMedia() ? 1 : 0;
}

extern "C" int Kandro_ServerProfileMediaItems(unsigned long long h) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  // The service's number, kept within what an int can carry.
  const int64_t items = f.c->session().server().limits().ProfileMediaItems;
  return static_cast<int>(std::clamp<int64_t>(items, 0, std::numeric_limits<int>::max()));
}

extern "C" void Kandro_SetOnProfileResult(unsigned long long h, KandroOnProfileResult fn,
                                          void* ctx) {
  if (EntryPtr e = get(h)) {
    setPair(*e, &ClientCallbacks::onProfileResult, &ClientCallbacks::onProfileResultUD, fn, ctx);
  }
}

extern "C" void Kandro_SetOnAvatarResult(unsigned long long h, KandroOnAvatarResult fn, void* ctx) {
  if (EntryPtr e = get(h)) {
    setPair(*e, &ClientCallbacks::onAvatarResult, &ClientCallbacks::onAvatarResultUD, fn, ctx);
  }
}

extern "C" void Kandro_SetOnProfileMediaResult(unsigned long long h, KandroOnAvatarResult fn,
                                               void* ctx) {
  if (EntryPtr e = get(h)) {
    setPair(*e, &ClientCallbacks::onMediaResult, &ClientCallbacks::onMediaResultUD, fn, ctx);
  }
}
