#include "pkg/e2ee/history_packet.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/open_guard.h"
#include "pkg/e2ee/packet_seal.h"
#include "pkg/e2ee/record_fields.h"

namespace kandro::e2ee {

namespace {

Result<std::vector<uint8_t>> historyInfo(std::string_view user, std::span<const uint8_t> from,
                                         std::span<const uint8_t> to, uint32_t n, bool last) {
  return FieldWriter(labels::kHistorySeal)
      .field(user)
      .field(from)
      .field(to)
      .u32(n)
      .flag(last)
      .finish();
}

// The JSON text of a part's entries, in a buffer that is wiped after sealing:
// it holds chain and epoch keys in the clear.
SecretBytes entriesText(std::span<const HistoryEntry> entries) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& e : entries) list.push_back(e);
  std::string text = list.dump();
  SecretBytes out(asBytes(text));
  wipe(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  return out;
}

}  // namespace

bool HistoryEntry::Valid() const {
  if (!Group.empty()) {
    return Card.size() == kCardKeySize &&
           (!Epoch || (Epoch->KeyID.size() == kKeyIdSize && Epoch->Key.size() == kEpochKeySize));
  }
  return Device.size() == kDeviceIdSize && KeyID.size() == kKeyIdSize &&
         Chain.Key.size() == kChainKeySize;
}

Result<std::vector<uint8_t>> HistoryPacket::signedBytes(std::string_view user) const {
  if (Device.size() != kDeviceIdSize || To.size() != kDeviceIdSize) return ErrMalformed;
  return FieldWriter(labels::kHistorySignature)
      .field(user)
      .field(Device)
      .field(To)
      .u32(N)
      .flag(Last)
      .raw(sha256({Sealed.span()}))
      .finish();
}

Result<std::vector<HistoryPacket>> SealHistory(std::string_view user,
                                               std::span<const uint8_t> device,
                                               const SigningKey& sig,
                                               std::span<const uint8_t> toDevice,
                                               std::span<const uint8_t> toKEM,
                                               std::span<const HistoryEntry> entries) {
  if (toKEM.size() != kKemPublicKeySize) return ErrMalformed;
  const size_t parts = std::max<size_t>(
      1, (entries.size() + kMaxHistoryEntriesPerPart - 1) / kMaxHistoryEntriesPerPart);
  std::vector<HistoryPacket> out;
  out.reserve(parts);
  // Every part is sealed to the one device: its key is parsed once, at the
  // first seal, after that part's seal info was built (whose error comes
  // first).
  std::optional<HybridPublicKey> kem;
  for (size_t n = 0; n < parts; ++n) {
    const size_t start = n * kMaxHistoryEntriesPerPart;
    const size_t count = std::min(kMaxHistoryEntriesPerPart, entries.size() - start);
    HistoryPacket p;
    p.V = kFormatVersion;
    p.Device = Bytes(device);
    p.To = Bytes(toDevice);
    p.N = static_cast<uint32_t>(n);
    p.Last = n + 1 == parts;
    auto info = historyInfo(user, device, toDevice, p.N, p.Last);
    if (!info.ok()) return info.error();
    SecretBytes plain = entriesText(entries.subspan(start, count));
    if (!kem) {
      auto parsed = HybridPublicKey::fromBytes(toKEM);
      if (!parsed.ok()) return parsed.error();
      kem.emplace(std::move(*parsed));
    }
    auto sealed = sealToDevice(*kem, *info, plain.span());
    if (!sealed.ok()) return sealed.error();
    p.Sealed = Bytes(std::move(*sealed));
    auto signature = signPacket(sig, p.signedBytes(user));
    if (!signature.ok()) return signature.error();
    p.Sig = std::move(*signature);
    out.push_back(std::move(p));
  }
  return out;
}

Result<std::vector<HistoryEntry>> HistoryPacket::Open(std::string_view user,
                                                      std::span<const uint8_t> senderSigPublic,
                                                      std::span<const uint8_t> ownDevice,
                                                      const KEMKey& ownKEM) const {
  return openGuarded([&]() -> Result<std::vector<HistoryEntry>> {
    if (Status st = checkVersion(V); !st.ok()) return st;
    if (Status st = checkPacketSignature(senderSigPublic, signedBytes(user), Sig); !st.ok()) {
      return st;
    }
    if (!std::ranges::equal(To.span(), ownDevice)) return ErrNoEntry;
    auto info = historyInfo(user, Device, To, N, Last);
    if (!info.ok()) return info.error();
    auto plain = openForDevice(ownKEM, *info, Sealed);
    if (!plain.ok()) return plain.error();
    const auto list = kandro::json::parse(plain->span(), kandro::json::kLargeDocumentLimits);
    if (!list || !list->is_array() || list->size() > kMaxHistoryEntriesPerPart) {
      return ErrMalformed;
    }
    std::vector<HistoryEntry> entries;
    try {
      entries = list->get<std::vector<HistoryEntry>>();
    } catch (const nlohmann::json::exception&) {
      return ErrMalformed;
    }
    for (const auto& e : entries) {
      if (!e.Valid()) return ErrMalformed;
    }
    return entries;
  });
}

void to_json(nlohmann::ordered_json& j, const HistoryEntry& e) {
  j = {{"c", e.Chat}, {"u", e.User}, {"d", e.Device}, {"k", e.KeyID}, {"ck", e.Chain}};
  if (!e.Group.empty()) j["g"] = e.Group;
  if (!e.Card.empty()) j["cd"] = e.Card;
  if (e.Epoch) j["e"] = *e.Epoch;
}

void from_json(const nlohmann::json& j, HistoryEntry& e) { jsonfield::readRecord(j, e); }

void to_json(nlohmann::ordered_json& j, const HistoryPacket& p) {
  j = {{"v", p.V},       {"d", p.Device},      {"to", p.To},  {"n", p.N},
       {"last", p.Last}, {"sealed", p.Sealed}, {"sig", p.Sig}};
}

void from_json(const nlohmann::json& j, HistoryPacket& p) { jsonfield::readRecord(j, p); }

}  // namespace kandro::e2ee
