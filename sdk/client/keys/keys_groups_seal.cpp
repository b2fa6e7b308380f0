// Sealing and opening encrypted group messages. Every member device derives
// any sender device's chain from the epoch key, so no sender key is sent;
// every group message is signed by the sending device.
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/group_keys.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/group_clear.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/keys/sealed_head.h"

namespace kandro::client {

Result<std::vector<uint8_t>> DeviceKeyManager::sealGroup(frame::MessageHeader& header,
                                                         std::span<const uint8_t> body) {
  std::lock_guard lk(mu_);
  if (state_ != kStateReady || !sig_) return ErrNoAccountKey;
  const std::string& groupID = header.TargetID;
  const GroupKeys* epochs = group(groupID);
  const auto current = epochs ? epochs->current() : std::nullopt;
  if (!current) return ErrNoGroupEpoch;
  auto record = chat(groupID);
  if (!record.ok()) return record.error();
  ChatKeys& keys = **record;
  if (!keys.Own || keys.Own->Key.KeyID != current->KeyID) {
    auto chain = e2ee::GroupSenderKey(*current, user_, id_.Device);
    if (!chain.ok()) return chain.error();
    if (keys.Own) {
      keys.Past.push_back(std::move(keys.Own->Key));
      if (keys.Past.size() > kMaxPastKeys) {
        keys.Past.erase(keys.Past.begin(), keys.Past.end() - kMaxPastKeys);
      }
    }
    keys.Own = OwnKey{std::move(*chain), {}, 0, 0};
    keys.reservedTo = 0;
  }
  auto head = encodeSealedHead(header.Entities);
  if (!head.ok()) return head.error();
  if (keys.reservedTo <= keys.Own->Key.Next.Iter) {
    if (Status s = saveOwnAhead(groupID, keys); !s.ok()) return s;
  }
  const e2ee::Context ctx{user_, groupID, header.MessageID, header.Kind};
  auto sealed = keys.Own->Key.Seal(id_.Device, ctx, bytesOf(*head), body, &*sig_);
  if (!sealed.ok()) return sealed.error();
  keys.Own->Count += 1;
  header.E2E = sealed->envelope.String();
  header.Entities.clear();
  return std::move(sealed->sealed);
}

Result<std::vector<uint8_t>> DeviceKeyManager::sealGroupMessage(frame::MessageHeader& header,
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

DeviceKeyManager::GroupOpening DeviceKeyManager::openGroup(frame::MessageHeader& header,
                                                           std::span<const uint8_t> body) {
  GroupOpening out;
  auto env = e2ee::ParseEnvelope(header.E2E);
  if (!env.ok() || !env->Signed) {
    out.err = e2ee::ErrMalformed;
    return out;
  }
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    const std::string& sender = header.SenderID;
    const std::string& groupID = header.TargetID;
    const e2ee::Record* rec = recordOf(sender);
    const e2ee::Device* device = rec ? rec->Device(env->Device) : nullptr;
    if (!device) {
      groupWaiting_ = true;
      askPeersTry({sender}, 0, a);
      out.held = true;
    } else if (auto record = chat(groupID); !record.ok()) {
      out.err = record.error();
    } else {
      ChatKeys& keys = **record;
      const std::string name = keyName(sender, env->Device, env->KeyID);
      auto chain = keys.Received.find(name);
      if (chain == keys.Received.end()) {
        const GroupKeys* epochs = group(groupID);
        const e2ee::EpochKey* epoch = epochs ? epochs->epoch(env->KeyID) : nullptr;
        if (!epoch) {
          wantEpoch(groupID, sender, env->KeyID);
          out.held = true;
        } else if (auto derived = e2ee::GroupSenderKey(*epoch, sender, env->Device);
                   !derived.ok()) {
          out.err = derived.error();
        } else {
          chain = keys.Received.emplace(name, std::move(*derived)).first;
        }
      }
      if (chain != keys.Received.end()) {
        const e2ee::Context ctx{sender, groupID, header.MessageID, header.Kind};
        auto opened = chain->second.Open(*env, ctx, body, device->Sig, true);
        if (!opened.ok()) {
          out.err = opened.error();
        } else {
          header.Entities.clear();
          if (auto entities = decodeSealedHead(textOf(opened->head))) header.Entities = *entities;
          const uint32_t saved = keys.savedAt.count(name) != 0 ? keys.savedAt[name] : 0;
          if (chain->second.Next.Iter - saved >= kReceivedSaveStep) {
            noteSave(saveChat(groupID, keys), "chat");
          }
          out.plain = std::move(opened->body);
        }
      }
    }
  }
  run(std::move(a));
  return out;
}

}  // namespace kandro::client
