// The records that peers exchange are written with their keys in the records'
// own order, and read back whatever the order of the keys.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/key_packet.h"

namespace kandro::e2ee {
namespace {

// One byte each: AQ, Ag, Aw, BA, BQ, Bg in unpadded base64url.
Bytes b(uint8_t v) { return Bytes(std::vector<uint8_t>{v}); }

HistoryEntry chatEntry() {
  HistoryEntry e;
  e.Chat = "c";
  e.User = "u";
  e.Device = b(1);
  e.KeyID = b(2);
  e.Chain = ChainKey{b(3), 4};
  return e;
}

struct Case {
  const char* name;
  std::function<std::string()> write;
  // Reads `text` and writes the result again.
  std::function<Result<std::string>(std::string_view)> rewrite;
  const char* golden;
};

template <typename T>
Case row(const char* name, T value, const char* golden) {
  return Case{name, [value] { return toJsonText(value); },
              [](std::string_view text) -> Result<std::string> {
                auto read = fromJsonText<T>(text);
                if (!read.ok()) return read.error();
                return toJsonText(*read);
              },
              golden};
}

TEST(RecordKeyOrder, WrittenInTheRecordsOrderAndReadInAnyOrder) {
  Record record;
  record.V = 1;
  record.User = "u";
  record.AccountKey = b(1);
  record.Epoch = 2;
  record.Version = 3;
  record.Devices = {Device{b(2), b(3), b(4), 5}};
  record.Sig = b(5);

  KeyPacket key;
  key.V = 1;
  key.Chat = "c";
  key.Device = b(1);
  key.KeyID = b(2);
  key.Iter = 7;
  key.To = {{"r", b(3)}};
  key.Sig = b(4);

  HistoryEntry group;
  group.Group = "g";
  group.Card = b(4);
  group.Epoch = EpochKey{b(5), b(6), LogPos{1, 2}};

  HistoryPacket history;
  history.V = 1;
  history.Device = b(1);
  history.To = b(2);
  history.N = 3;
  history.Last = true;
  history.Sealed = b(3);
  history.Sig = b(4);

  Backup backup;
  backup.V = 1;
  backup.Version = 9;
  backup.Seed = b(1);
  backup.Entries = {chatEntry()};
  backup.Verified = {VerifiedPeer{"p", b(2)}};

  SealedBackup sealed;
  sealed.V = 1;
  sealed.Version = 9;
  sealed.Kid = b(1);
  sealed.Nonce = b(2);
  sealed.Sealed = b(3);

  BackupKeysPacket backupKeys;
  backupKeys.V = 1;
  backupKeys.Device = b(1);
  backupKeys.Kid = b(2);
  backupKeys.To = {{"x", b(3)}};
  backupKeys.Sig = b(4);

  const std::array<Case, 10> cases{{
      row("directory record", record,
          R"({"v":1,"user":"u","account_key":"AQ","epoch":2,"version":3,)"
          R"("devices":[{"id":"Ag","kem":"Aw","sig":"BA","created":5}],"sig":"BQ"})"),
      row("seen", Seen{b(1), 2, 3}, R"({"account_key":"AQ","epoch":2,"version":3})"),
      row("key packet", key,
          R"({"v":1,"chat":"c","d":"AQ","k":"Ag","i":7,"to":{"r":"Aw"},"sig":"BA"})"),
      row("chat history entry", chatEntry(),
          R"({"c":"c","u":"u","d":"AQ","k":"Ag","ck":{"key":"Aw","i":4}})"),
      row("group history entry", group,
          R"({"c":"","u":"","d":"","k":"","ck":{"key":"","i":0},"g":"g","cd":"BA",)"
          R"("e":{"k":"BQ","key":"Bg","pos":{"sc":1,"seq":2}}})"),
      row("history packet", history,
          R"({"v":1,"d":"AQ","to":"Ag","n":3,"last":true,"sealed":"Aw","sig":"BA"})"),
      row("backup secret", BackupSecret{b(1), b(2)}, R"({"key":"AQ","auth":"Ag"})"),
      row("backup", backup,
          R"({"v":1,"ver":9,"seed":"AQ","entries":[{"c":"c","u":"u","d":"AQ","k":"Ag",)"
          R"("ck":{"key":"Aw","i":4}}],"verified":[{"u":"p","ak":"Ag"}]})"),
      row("sealed backup", sealed, R"({"v":1,"ver":9,"kid":"AQ","nonce":"Ag","ct":"Aw"})"),
      row("backup keys packet", backupKeys,
          R"({"v":1,"d":"AQ","kid":"Ag","to":{"x":"Aw"},"sig":"BA"})"),
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.write(), c.golden);
    // The same record with its keys the other way round reads back to the
    // same record.
    const auto written = nlohmann::ordered_json::parse(c.golden);
    nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
    for (auto it = written.rbegin(); it != written.rend(); ++it) reversed[it.key()] = it.value();
    auto again = c.rewrite(reversed.dump());
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(*again, c.golden);
  }
}

}  // namespace
}  // namespace kandro::e2ee
