// The machinery every signed, sealed packet of the library shares.
//
// A packet seals one plaintext to many devices: the recipients are taken in
// the order given, in batches of at most 200, and each batch becomes one
// packet whose `to` map files the entry sealed to a device under its
// recipientKey (a later recipient with the same user and device replaces the
// earlier entry). Each packet is then signed over its own signed bytes, which
// cover every entry through its digest. Opening checks the format version,
// then the signature, and only then looks for and opens this device's entry.
//
// A packet type supplies its seal info and signed bytes (built with
// FieldWriter) and its plaintext checks; everything else is here.
//
// Thread safety: pure functions of their inputs; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

inline constexpr int64_t kFormatVersion = 1;
inline constexpr size_t kMaxPacketRecipients = 200;

// recipientKey -> the entry sealed to that device. std::string orders as
// unsigned bytes, the order signed bytes take the keys in.
using SealedEntries = std::map<std::string, Bytes>;

// Builds the seal info of the entry for one recipient.
using SealInfoFn = std::function<Result<std::vector<uint8_t>>(const Recipient&)>;

// "e2ee: unknown format version" unless v is 1.
Status checkVersion(int64_t v);

// The seal info shared by the packets sealed to other users' devices: the
// label, then as fields the sender's user and device, the recipient's user and
// device and the packet's context (chat, call or group). The caller appends
// what binds the entry further (a key id, a stream) and finishes.
FieldWriter entrySealInfo(std::string_view label, std::string_view senderUser,
                          std::span<const uint8_t> senderDevice, std::string_view recipientUser,
                          std::span<const uint8_t> recipientDevice, std::string_view context);

// The entries of each packet, one map per batch of at most 200 recipients; an
// empty recipient list gives no batch. Any failure (a KEM key that does not
// parse, a seal info that does not build) ends the call with that error.
Result<std::vector<SealedEntries>> sealBatches(std::span<const Recipient> to,
                                               std::span<const uint8_t> plaintext,
                                               const SealInfoFn& infoFor);

// The 64-byte signature of the signed bytes, or the error building them.
Result<Bytes> signPacket(const SigningKey& key, const Result<std::vector<uint8_t>>& signedBytes);

// The error building the signed bytes, else "e2ee: signature does not hold"
// unless `sig` verifies under `signerPublic`.
Status checkPacketSignature(std::span<const uint8_t> signerPublic,
                            const Result<std::vector<uint8_t>>& signedBytes,
                            std::span<const uint8_t> sig);

// Seals `plaintext` into one signed packet per batch. `head` carries every
// field but `To` and `Sig`; `signedBytes(packet)` builds a packet's signed
// bytes. No packet is returned unless every one was made.
template <typename Packet, typename SignedBytesFn>
Result<std::vector<Packet>> sealPackets(const Packet& head, std::span<const Recipient> to,
                                        std::span<const uint8_t> plaintext,
                                        const SealInfoFn& infoFor, const SigningKey& key,
                                        SignedBytesFn&& signedBytes) {
  auto batches = sealBatches(to, plaintext, infoFor);
  if (!batches.ok()) return batches.error();
  std::vector<Packet> out;
  out.reserve(batches->size());
  for (auto& entries : *batches) {
    Packet packet = head;
    packet.To = std::move(entries);
    auto sig = signPacket(key, signedBytes(packet));
    if (!sig.ok()) return sig.error();
    packet.Sig = std::move(*sig);
    out.push_back(std::move(packet));
  }
  return out;
}

// The shared open steps: the version, the signature over the rebuilt signed
// bytes, this device's entry under its recipientKey ("e2ee: key packet has no
// entry for this device" when missing), and the device seal with the rebuilt
// seal info ("e2ee: cannot decrypt"). The caller checks the plaintext's shape.
template <typename Packet, typename SignedBytesFn, typename InfoFn>
Result<SecretBytes> openPacketEntry(const Packet& packet, SignedBytesFn&& signedBytes,
                                    std::span<const uint8_t> signerPublic, std::string_view ownUser,
                                    std::span<const uint8_t> ownDevice, const KEMKey& ownKEM,
                                    InfoFn&& info) {
  if (Status st = checkVersion(packet.V); !st.ok()) return st;
  if (Status st = checkPacketSignature(signerPublic, signedBytes(), packet.Sig); !st.ok()) {
    return st;
  }
  auto entry = packet.To.find(recipientKey(ownUser, ownDevice));
  if (entry == packet.To.end()) return ErrNoEntry;
  Result<std::vector<uint8_t>> sealInfo = info();
  if (!sealInfo.ok()) return sealInfo.error();
  return openForDevice(ownKEM, *sealInfo, entry->second);
}

}  // namespace kandro::e2ee
