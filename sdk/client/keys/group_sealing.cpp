// Sealing and opening encrypted group messages.
#include "sdk/client/keys/group_sealing.h"

#include "pkg/e2ee/errors.h"
#include "sdk/client/keys/group_clear.h"

namespace kandro::client {

GroupSealing::GroupSealing(GroupKeyring& keyring, WantedEpochs& wants, GroupChains& chains,
                           EpochsDirectory& directory,
                           std::function<void(const std::string& group)> renewIfOld)
    : keyring_(keyring),
      wants_(wants),
      chains_(chains),
      directory_(directory),
      renewIfOld_(std::move(renewIfOld)) {}

Result<std::vector<uint8_t>> GroupSealing::sealGroupMessage(frame::MessageHeader& header,
                                                            std::span<const uint8_t> body) {
  {
    auto held = keyring_.hold();
    if (held.group(header.TargetID) == nullptr) {
      // Without keys only a group never known as encrypted goes out plain.
      if (held.noted(header.TargetID).value_or(false)) return ErrNoGroupEpoch;
      return std::vector<uint8_t>(body.begin(), body.end());
    }
  }
  // An old epoch is renewed in the background; this message still goes
  // under the current one.
  if (renewIfOld_) renewIfOld_(header.TargetID);
  auto clear = groupClearOf(header.Kind, body);
  if (!clear.ok()) return clear.error();
  header.Group = *clear;
  return sealGroup(header, body);
}

Result<std::vector<uint8_t>> GroupSealing::sealGroup(frame::MessageHeader& header,
                                                     std::span<const uint8_t> body) {
  auto held = keyring_.hold();
  const GroupKeys* epochs = held.group(header.TargetID);
  const auto current = epochs ? epochs->current() : std::nullopt;
  return chains_.sealWithEpoch(header, body, current ? &*current : nullptr);
}

GroupOpening GroupSealing::openGroup(frame::MessageHeader& header, std::span<const uint8_t> body) {
  GroupOpening out;
  auto env = e2ee::ParseEnvelope(header.E2E);
  if (!env.ok() || !env->Signed) {
    out.err = e2ee::ErrMalformed;
    return out;
  }
  KeysActions a;
  {
    auto held = keyring_.hold();
    bool want = false;
    out = chains_.openWithEpochs(header, body, *env, held.group(header.TargetID), want, a);
    if (want) wants_.wantEpoch(header.TargetID, header.SenderID, env->KeyID);
  }
  directory_.carryOut(std::move(a));
  return out;
}

}  // namespace kandro::client
