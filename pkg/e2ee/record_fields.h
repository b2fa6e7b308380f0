// The fields of the library's JSON records, once each, for the one record
// reader; read by the rules in json_fields.h. The writers (to_json beside
// each type) keep the keys in these records' own order.
// Thread safety: constants.
#pragma once

#include <tuple>

#include "internal/json/json_record.h"
#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/call_key_packet.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/key_packet.h"
#include "pkg/e2ee/link_packet.h"
#include "pkg/e2ee/sas.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

namespace recordfield {
using kandro::json::omitEmpty;
using kandro::json::present;
using kandro::json::required;
}  // namespace recordfield

constexpr auto jsonFields(const VerifiedPeer*) {
  using namespace recordfield;
  using R = VerifiedPeer;
  return std::tuple{required("u", &R::User), present("ak", &R::AccountKey)};
}

constexpr auto jsonFields(const Backup*) {
  using namespace recordfield;
  using R = Backup;
  return std::tuple{required("v", &R::V), required("ver", &R::Version), present("seed", &R::Seed),
                    present("entries", &R::Entries), omitEmpty("verified", &R::Verified)};
}

constexpr auto jsonFields(const SealedBackup*) {
  using namespace recordfield;
  using R = SealedBackup;
  return std::tuple{required("v", &R::V), required("ver", &R::Version), present("kid", &R::Kid),
                    present("nonce", &R::Nonce), present("ct", &R::Sealed)};
}

constexpr auto jsonFields(const BackupKeysPacket*) {
  using namespace recordfield;
  using R = BackupKeysPacket;
  return std::tuple{required("v", &R::V), present("d", &R::Device), present("kid", &R::Kid),
                    present("to", &R::To), present("sig", &R::Sig)};
}

constexpr auto jsonFields(const BackupSecret*) {
  using namespace recordfield;
  using R = BackupSecret;
  return std::tuple{present("key", &R::Key), present("auth", &R::Auth)};
}

constexpr auto jsonFields(const CallKeyPacket*) {
  using namespace recordfield;
  using R = CallKeyPacket;
  return std::tuple{required("v", &R::V),      required("call", &R::Call), present("d", &R::Device),
                    required("s", &R::Stream), present("to", &R::To),      present("sig", &R::Sig)};
}

constexpr auto jsonFields(const Device*) {
  using namespace recordfield;
  using R = Device;
  return std::tuple{present("id", &R::ID), present("kem", &R::KEM), present("sig", &R::Sig),
                    required("created", &R::Created)};
}

constexpr auto jsonFields(const Record*) {
  using namespace recordfield;
  using R = Record;
  return std::tuple{required("v", &R::V),
                    required("user", &R::User),
                    present("account_key", &R::AccountKey),
                    required("epoch", &R::Epoch),
                    required("version", &R::Version),
                    present("devices", &R::Devices),
                    present("sig", &R::Sig)};
}

constexpr auto jsonFields(const Seen*) {
  using namespace recordfield;
  using R = Seen;
  return std::tuple{present("account_key", &R::AccountKey), required("epoch", &R::Epoch),
                    required("version", &R::Version)};
}

constexpr auto jsonFields(const LogPos*) {
  using namespace recordfield;
  using R = LogPos;
  return std::tuple{required("sc", &R::SC), required("seq", &R::Seq)};
}

constexpr auto jsonFields(const EpochKey*) {
  using namespace recordfield;
  using R = EpochKey;
  return std::tuple{present("k", &R::KeyID), present("key", &R::Key), required("pos", &R::Pos),
                    omitEmpty("gen", &R::Gen)};
}

constexpr auto jsonFields(const EpochRequest*) {
  using namespace recordfield;
  using R = EpochRequest;
  return std::tuple{required("v", &R::V), required("group", &R::Group), present("d", &R::Device),
                    present("want", &R::Want)};
}

constexpr auto jsonFields(const EpochPacket*) {
  using namespace recordfield;
  using R = EpochPacket;
  return std::tuple{required("v", &R::V),    required("group", &R::Group), present("d", &R::Device),
                    present("k", &R::KeyID), required("pos", &R::Pos),     required("why", &R::Why),
                    present("to", &R::To),   present("sig", &R::Sig)};
}

constexpr auto jsonFields(const ChainKey*) {
  using namespace recordfield;
  using R = ChainKey;
  return std::tuple{present("key", &R::Key), required("i", &R::Iter)};
}

constexpr auto jsonFields(const SenderKey*) {
  using namespace recordfield;
  using R = SenderKey;
  return std::tuple{present("k", &R::KeyID), required("first", &R::First),
                    required("next", &R::Next)};
}

constexpr auto jsonFields(const HistoryEntry*) {
  using namespace recordfield;
  using R = HistoryEntry;
  return std::tuple{required("c", &R::Chat),   required("u", &R::User),   present("d", &R::Device),
                    present("k", &R::KeyID),   required("ck", &R::Chain), omitEmpty("g", &R::Group),
                    omitEmpty("cd", &R::Card), omitEmpty("e", &R::Epoch)};
}

constexpr auto jsonFields(const HistoryPacket*) {
  using namespace recordfield;
  using R = HistoryPacket;
  return std::tuple{required("v", &R::V),       present("d", &R::Device),
                    present("to", &R::To),      required("n", &R::N),
                    required("last", &R::Last), present("sealed", &R::Sealed),
                    present("sig", &R::Sig)};
}

constexpr auto jsonFields(const KeyPacket*) {
  using namespace recordfield;
  using R = KeyPacket;
  return std::tuple{required("v", &R::V),    required("chat", &R::Chat), present("d", &R::Device),
                    present("k", &R::KeyID), required("i", &R::Iter),    present("to", &R::To),
                    present("sig", &R::Sig)};
}

constexpr auto jsonFields(const LinkPacket*) {
  using namespace recordfield;
  using R = LinkPacket;
  return std::tuple{required("v", &R::V), present("d", &R::Device), present("to", &R::To),
                    present("sealed", &R::Sealed), present("tag", &R::Tag)};
}

constexpr auto jsonFields(const SASPiece*) {
  using namespace recordfield;
  using R = SASPiece;
  return std::tuple{required("k", &R::Kind), required("c", &R::Colour)};
}

}  // namespace kandro::e2ee
