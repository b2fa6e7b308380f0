#include "sdk/client/files/sealed_forward.h"

#include "internal/ids/group_id.h"
#include "sdk/client/files/file_uuid.h"
#include "sdk/client/files/sealed_decision.h"

namespace kandro::client {

Result<ForwardPlan> planForward(const MediaForward& f, const std::string& target, bool targetSealed,
                                int64_t nowMs) {
  const SealedMedia& r = f.Media;
  if (r.ExpiresAt > 0 && r.ExpiresAt <= nowMs) return ErrUploadAgain;
  if (!parseUUID(r.FileID).ok()) return ErrNotStoredFile;
  ForwardPlan plan;
  if (!r.Key.empty()) {
    if (!targetSealed) return ErrUploadAgain;
    auto key = decodeFileKey(r.Key);
    if (!key.ok() || key->size() != kFileKeySize || !isSealedMediaType(r.Type)) {
      return ErrNotSealedMedia;
    }
    auto body = sealedMediaBody(r);
    if (!body.ok()) return body.error();
    plan.sealed = true;
    plan.body = std::move(*body);
    return plan;
  }
  const bool otherGroup = ids::isGroupId(f.From) && f.From != target;
  if (targetSealed || f.ToChannel || otherGroup || !r.Store.empty() ||
      !isPlainForwardType(r.Type)) {
    return ErrUploadAgain;
  }
  auto body = plainMediaBody(r);
  if (!body.ok()) return body.error();
  plan.body = std::move(*body);
  return plan;
}

}  // namespace kandro::client
