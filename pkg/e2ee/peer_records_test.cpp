// The records peers send one another and that the key store keeps, each read
// from the documents below and written again (or refused): the readers must
// keep taking and refusing exactly these. A refused document is
// "e2ee: malformed data" whatever went wrong in it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/call_key_packet.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/key_packet.h"
#include "pkg/e2ee/link_packet.h"
#include "pkg/e2ee/sas.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {
namespace {

template <typename T>
std::function<std::string(const std::string&)> reader() {
  return [](const std::string& text) -> std::string {
    auto read = fromJsonText<T>(text);
    if (!read.ok()) return read.error().message();
    return toJsonText(*read);
  };
}

struct Document {
  const char* reader;
  std::string text;
  std::string read;
};

TEST(PeerRecordsTest, EachReaderTakesAndRefusesWhatItAlwaysDid) {
  const std::map<std::string, std::function<std::string(const std::string&)>> readers = {
      {"verified", reader<VerifiedPeer>()},
      {"backup", reader<Backup>()},
      {"sealed", reader<SealedBackup>()},
      {"backup keys", reader<BackupKeysPacket>()},
      {"secret", reader<BackupSecret>()},
      {"call key", reader<CallKeyPacket>()},
      {"device", reader<Device>()},
      {"record", reader<Record>()},
      {"seen", reader<Seen>()},
      {"pos", reader<LogPos>()},
      {"epoch key", reader<EpochKey>()},
      {"epoch request", reader<EpochRequest>()},
      {"epoch", reader<EpochPacket>()},
      {"entry", reader<HistoryEntry>()},
      {"history", reader<HistoryPacket>()},
      {"key", reader<KeyPacket>()},
      {"link", reader<LinkPacket>()},
      {"sas", reader<SASPiece>()},
      {"chain", reader<ChainKey>()},
      {"sender key", reader<SenderKey>()},
  };
  const std::string bad = "e2ee: malformed data";
  const std::string entry = R"({"c":"c","u":"u","d":"AQ","k":"Ag","ck":{"key":"Aw","i":4})";
  const std::string device = R"({"id":"AQ","kem":"Ag","sig":"Aw","created":5})";
  const std::string record = R"({"v":1,"user":"u","account_key":"AQ","epoch":2,"version":3,)";
  const std::string key = R"({"v":1,"chat":"c","d":"AQ","k":"Ag","i":7,)";
  const std::vector<Document> documents = {
      {"verified", R"({"u":"bob","ak":"AQID"})", R"({"u":"bob","ak":"AQID"})"},
      {"verified", R"({"u":"bob","ak":null})", R"({"u":"bob","ak":""})"},
      {"verified", R"({"u":"bob"})", bad},
      {"verified", R"({"u":null,"ak":"AQ"})", bad},
      {"verified", R"({"u":"bob","ak":"A"})", bad},
      {"verified", R"({"u":"bob","ak":"AQ=="})", bad},
      {"verified", R"({"u":"bob","ak":"+/8"})", bad},
      {"verified", R"({"u":"bob","ak":"-_8"})", R"({"u":"bob","ak":"-_8"})"},
      {"verified", R"({"u":"bob","ak":"AQ\nID"})", R"({"u":"bob","ak":"AQID"})"},
      {"verified", R"({"u":"bob","ak":5})", bad},
      {"verified", "null", bad},
      {"verified", "[]", bad},
      {"verified", "\"x\"", bad},
      {"verified", "{", bad},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ","entries":[)" + entry + "}]}",
       R"({"v":1,"ver":2,"seed":"AQ","entries":[{"c":"c","u":"u","d":"AQ","k":"Ag","ck":{"key":"Aw","i":4}}]})"},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ","entries":null,"verified":null})",
       R"({"v":1,"ver":2,"seed":"AQ","entries":[]})"},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ","entries":[],"verified":[{"u":"b","ak":"AQ"}]})",
       R"({"v":1,"ver":2,"seed":"AQ","entries":[],"verified":[{"u":"b","ak":"AQ"}]})"},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ"})", bad},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ","entries":[null]})", bad},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ","entries":{}})", bad},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ","entries":[],"verified":[null]})", bad},
      {"backup", R"({"v":1,"ver":2,"seed":"AQ","entries":[],"verified":{}})", bad},
      {"backup", R"({"v":1,"ver":-2,"seed":"AQ","entries":[]})", bad},
      {"backup", R"({"v":1.0,"ver":2,"seed":"AQ","entries":[]})", bad},
      {"backup", R"({"v":-1,"ver":2,"seed":"AQ","entries":[]})",
       R"({"v":-1,"ver":2,"seed":"AQ","entries":[]})"},
      {"backup", R"({"v":9223372036854775808,"ver":2,"seed":"AQ","entries":[]})", bad},
      {"backup", R"({"v":1,"ver":18446744073709551615,"seed":"AQ","entries":[]})",
       R"({"v":1,"ver":18446744073709551615,"seed":"AQ","entries":[]})"},
      {"backup", R"({"v":null,"ver":2,"seed":"AQ","entries":[]})", bad},
      {"sealed", R"({"v":1,"ver":2,"kid":"AQ","nonce":"Ag","ct":"Aw","x":1})",
       R"({"v":1,"ver":2,"kid":"AQ","nonce":"Ag","ct":"Aw"})"},
      {"sealed", R"({"v":1,"ver":2,"kid":"AQ","nonce":"Ag"})", bad},
      {"backup keys", R"({"v":1,"d":"AQ","kid":"Ag","to":{"r":"Aw"},"sig":"BA"})",
       R"({"v":1,"d":"AQ","kid":"Ag","to":{"r":"Aw"},"sig":"BA"})"},
      {"backup keys", R"({"v":1,"d":"AQ","kid":"Ag","to":null,"sig":"BA"})",
       R"({"v":1,"d":"AQ","kid":"Ag","to":{},"sig":"BA"})"},
      {"backup keys", R"({"v":1,"d":"AQ","kid":"Ag","to":{"r":null},"sig":"BA"})",
       R"({"v":1,"d":"AQ","kid":"Ag","to":{"r":""},"sig":"BA"})"},
      {"backup keys", R"({"v":1,"d":"AQ","kid":"Ag","to":[],"sig":"BA"})", bad},
      {"backup keys", R"({"v":1,"d":"AQ","kid":"Ag","to":{"r":1},"sig":"BA"})", bad},
      {"backup keys", R"({"v":1,"d":"AQ","kid":"Ag","sig":"BA"})", bad},
      {"secret", R"({"key":"AQ","auth":"Ag"})", R"({"key":"AQ","auth":"Ag"})"},
      {"secret", R"({"key":"AQ"})", bad},
      {"call key", R"({"v":1,"call":"c1","d":"AQ","s":4294967295,"to":{"r":"Ag"},"sig":"Aw"})",
       R"({"v":1,"call":"c1","d":"AQ","s":4294967295,"to":{"r":"Ag"},"sig":"Aw"})"},
      {"call key", R"({"v":1,"call":"c1","d":"AQ","s":4294967296,"to":{},"sig":"Aw"})", bad},
      {"call key", R"({"v":1,"call":"c1","d":"AQ","s":1,"to":null,"sig":"Aw"})",
       R"({"v":1,"call":"c1","d":"AQ","s":1,"to":{},"sig":"Aw"})"},
      {"call key", R"({"v":1,"call":"c1","d":"AQ","s":1,"to":"x","sig":"Aw"})", bad},
      {"call key", R"({"v":1,"call":"c1","d":"AQ","s":1,"sig":"Aw"})", bad},
      {"call key", R"({"v":1,"call":7,"d":"AQ","s":1,"to":{},"sig":"Aw"})", bad},
      {"device", device, device},
      {"device", R"({"id":"AQ","kem":"Ag","sig":"Aw","created":-5})",
       R"({"id":"AQ","kem":"Ag","sig":"Aw","created":-5})"},
      {"device", R"({"id":"AQ","kem":"Ag","sig":"Aw","created":5.5})", bad},
      {"device", R"({"id":"AQ","kem":"Ag","sig":"Aw"})", bad},
      {"record", record + R"("devices":[)" + device + R"(],"sig":"BQ"})",
       record + R"("devices":[)" + device + R"(],"sig":"BQ"})"},
      {"record", record + R"("devices":null,"sig":"BQ"})", record + R"("devices":[],"sig":"BQ"})"},
      {"record", record + R"("devices":[null],"sig":"BQ"})", bad},
      {"record", record + R"("devices":{},"sig":"BQ"})", bad},
      {"record", record + R"("sig":"BQ"})", bad},
      {"record",
       R"({"v":1,"user":"u","account_key":"AQ","epoch":-1,"version":3,"devices":[],"sig":""})",
       bad},
      {"seen", R"({"account_key":"AQ","epoch":2,"version":3})",
       R"({"account_key":"AQ","epoch":2,"version":3})"},
      {"seen", R"({"account_key":"AQ","epoch":2})", bad},
      {"pos", R"({"sc":-1,"seq":2})", R"({"sc":-1,"seq":2})"},
      {"pos", R"({"sc":1,"seq":2.0})", bad},
      {"pos", R"({"sc":1})", bad},
      {"epoch key", R"({"k":"AQ","key":"Ag","pos":{"sc":1,"seq":2},"gen":3})",
       R"({"k":"AQ","key":"Ag","pos":{"sc":1,"seq":2},"gen":3})"},
      {"epoch key", R"({"k":"AQ","key":"Ag","pos":{"sc":1,"seq":2},"gen":null})",
       R"({"k":"AQ","key":"Ag","pos":{"sc":1,"seq":2}})"},
      {"epoch key", R"({"k":"AQ","key":"Ag","pos":{"sc":1,"seq":2}})",
       R"({"k":"AQ","key":"Ag","pos":{"sc":1,"seq":2}})"},
      {"epoch key", R"({"k":"AQ","key":"Ag","pos":{"sc":1,"seq":2},"gen":-1})", bad},
      {"epoch key", R"({"k":"AQ","key":"Ag","pos":null})", bad},
      {"epoch key", R"({"k":"AQ","key":"Ag","pos":[]})", bad},
      {"epoch key", R"({"k":"AQ","key":"Ag"})", bad},
      {"epoch request", R"({"v":1,"group":"g-1","d":"AQ","want":["Ag",null]})",
       R"({"v":1,"group":"g-1","d":"AQ","want":["Ag",""]})"},
      {"epoch request", R"({"v":1,"group":"g-1","d":"AQ","want":null})",
       R"({"v":1,"group":"g-1","d":"AQ","want":[]})"},
      {"epoch request", R"({"v":1,"group":"g-1","d":"AQ","want":"Ag"})", bad},
      {"epoch request", R"({"v":1,"group":"g-1","d":"AQ"})", bad},
      {"epoch",
       R"({"v":1,"group":"g-1","d":"AQ","k":"Ag","pos":{"sc":1,"seq":2},"why":"add","to":{"r":"Aw"},"sig":"BA"})",
       R"({"v":1,"group":"g-1","d":"AQ","k":"Ag","pos":{"sc":1,"seq":2},"why":"add","to":{"r":"Aw"},"sig":"BA"})"},
      {"epoch",
       R"({"v":1,"group":"g-1","d":"AQ","k":"Ag","pos":{"sc":1,"seq":2},"why":null,"to":{},"sig":"BA"})",
       bad},
      {"epoch", R"({"v":1,"group":"g-1","d":"AQ","k":"Ag","why":"add","to":{},"sig":"BA"})", bad},
      {"entry", entry + "}", entry + "}"},
      {"entry", entry + R"(,"g":"g-1","cd":"BA","e":{"k":"BQ","key":"Bg","pos":{"sc":0,"seq":1}}})",
       entry + R"(,"g":"g-1","cd":"BA","e":{"k":"BQ","key":"Bg","pos":{"sc":0,"seq":1}}})"},
      {"entry", entry + R"(,"g":null,"cd":null,"e":null})", entry + "}"},
      {"entry", entry + R"(,"g":1})", bad},
      {"entry", entry + R"(,"cd":1})", bad},
      {"entry", entry + R"(,"e":{"k":"BQ"}})", bad},
      {"entry", R"({"c":"c","u":"u","d":"AQ","k":"Ag"})", bad},
      {"entry", R"({"c":"c","u":"u","d":"AQ","k":"Ag","ck":null})", bad},
      {"history", R"({"v":1,"d":"AQ","to":"Ag","n":3,"last":true,"sealed":"Aw","sig":"BA"})",
       R"({"v":1,"d":"AQ","to":"Ag","n":3,"last":true,"sealed":"Aw","sig":"BA"})"},
      {"history", R"({"v":1,"d":"AQ","to":"Ag","n":3,"last":1,"sealed":"Aw","sig":"BA"})", bad},
      {"history", R"({"v":1,"d":"AQ","to":"Ag","n":3,"last":null,"sealed":"Aw","sig":"BA"})", bad},
      {"history", R"({"v":1,"d":"AQ","to":"Ag","n":3,"sealed":"Aw","sig":"BA"})", bad},
      {"key", key + R"("to":{"r":"Aw"},"sig":"BA"})", key + R"("to":{"r":"Aw"},"sig":"BA"})"},
      {"key", key + R"("to":{"r":"Aw"},"sig":"BA","i":8})",
       R"({"v":1,"chat":"c","d":"AQ","k":"Ag","i":8,"to":{"r":"Aw"},"sig":"BA"})"},
      {"key", key + R"("to":{"r":"Aw"}})", bad},
      {"key", R"({"v":1,"chat":"c","d":"AQ","k":"Ag","i":"7","to":{},"sig":"BA"})", bad},
      {"link", R"({"v":1,"d":"AQ","to":"Ag","sealed":"Aw","tag":"BA"})",
       R"({"v":1,"d":"AQ","to":"Ag","sealed":"Aw","tag":"BA"})"},
      {"link", R"({"v":1,"d":"AQ","to":"Ag","sealed":"Aw"})", bad},
      {"sas", R"({"k":3,"c":2})", R"({"k":3,"c":2})"},
      {"sas", R"({"c":255,"k":0})", R"({"k":0,"c":255})"},
      {"sas", R"({"k":3,"c":256})", bad},
      {"sas", R"({"k":-1,"c":2})", bad},
      {"sas", R"({"k":3.0,"c":2})", bad},
      {"sas", R"({"k":3})", bad},
      {"sas", R"({"k":null,"c":2})", bad},
      {"chain", R"({"key":"AQ","i":4})", R"({"key":"AQ","i":4})"},
      {"chain", R"({"key":"AQ","i":4294967296})", bad},
      {"chain", R"({"key":"AQ"})", bad},
      {"chain", R"({"i":4})", bad},
      {"sender key", R"({"k":"AQ","first":{"key":"Ag","i":0},"next":{"key":"Aw","i":5}})",
       R"({"k":"AQ","first":{"key":"Ag","i":0},"next":{"key":"Aw","i":5}})"},
      {"sender key", R"({"k":"AQ","first":{"key":"Ag","i":0}})", bad},
      {"sender key", R"({"k":"AQ","first":{"key":"Ag","i":0},"next":null})", bad},
  };
  for (const Document& d : documents) {
    SCOPED_TRACE(std::string(d.reader) + " " + d.text);
    EXPECT_EQ(readers.at(d.reader)(d.text), d.read);
  }
}

}  // namespace
}  // namespace kandro::e2ee
