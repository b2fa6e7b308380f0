// Sealing and opening encrypted group messages. Every member device derives
// any sender device's chain from the epoch key, so no sender key is sent;
// every group message is signed by the sending device. The chains live in
// the key manager's chat keys, reached through the directory.
#include "pkg/e2ee/errors.h"
#include "sdk/client/keys/group_clear.h"
#include "sdk/client/keys/group_epochs.h"

namespace kandro::client {

Result<std::vector<uint8_t>> GroupEpochs::sealGroupMessage(frame::MessageHeader& header,
                                                           std::span<const uint8_t> body) {
  {
    std::lock_guard lk(mu_);
    if (group(header.TargetID) == nullptr) {
      // Without keys only a group never known as encrypted goes out plain.
      auto it = e2eGroups_.find(header.TargetID);
      if (it != e2eGroups_.end() && it->second) return ErrNoGroupEpoch;
      return std::vector<uint8_t>(body.begin(), body.end());
    }
  }
  // An old epoch is renewed in the background; this message still goes
  // under the current one.
  if (wiring_.renewIfOld) wiring_.renewIfOld(header.TargetID);
  auto clear = groupClearOf(header.Kind, body);
  if (!clear.ok()) return clear.error();
  header.Group = *clear;
  return sealGroup(header, body);
}

Result<std::vector<uint8_t>> GroupEpochs::sealGroup(frame::MessageHeader& header,
                                                    std::span<const uint8_t> body) {
  std::lock_guard lk(mu_);
  const GroupKeys* epochs = group(header.TargetID);
  const auto current = epochs ? epochs->current() : std::nullopt;
  return directory_.sealWithEpoch(header, body, current ? &*current : nullptr);
}

GroupOpening GroupEpochs::openGroup(frame::MessageHeader& header, std::span<const uint8_t> body) {
  GroupOpening out;
  auto env = e2ee::ParseEnvelope(header.E2E);
  if (!env.ok() || !env->Signed) {
    out.err = e2ee::ErrMalformed;
    return out;
  }
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    bool want = false;
    out = directory_.openWithEpochs(header, body, *env, group(header.TargetID), want, a);
    if (want) wantEpoch(header.TargetID, header.SenderID, env->KeyID);
  }
  directory_.carryOut(std::move(a));
  return out;
}

}  // namespace kandro::client
