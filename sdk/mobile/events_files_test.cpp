// The file, progress and swarm adapters driven directly: what reaches the
// app, in which form, what is dropped, and the lines they log.
#include "sdk/mobile/events_files.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sdk/client/files/file_records.h"
#include "sdk/mobile/events_swarm.h"

namespace kandro::mobile {
namespace {

struct Recorder : logger::Logger {
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  void write(logger::Level, std::string_view message,
             std::span<const logger::Field> fields) override {
    std::string l(message);
    for (const auto& f : fields) l += " " + f.key + "=" + f.value;
    lines.push_back(l);
  }
  static Recorder& of(void* ctx) { return *static_cast<Recorder*>(ctx); }
};

void onProgress(char* key, char* direction, long long done, long long total, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string(key) + " " + direction + " " +
                                    std::to_string(done) + "/" + std::to_string(total));
}
void onAvail(char* id, char* name, long long size, char* sender, char* recipient, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("avail ") + id + " " + name + " " +
                                    std::to_string(size) + " " + sender + " " + recipient);
}
void onRecv(char* id, char* name, char* path, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("recv ") + id + " " + name + " " + path);
}
void onCancel(char* key, char* reason, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("cancel ") + key + " " + reason);
}
void onSwarm(unsigned char type, char* agent, char* raw, void* ctx) {
  Recorder::of(ctx).calls.push_back("swarm " + std::to_string(type) + " " + agent + " " + raw);
}

TEST(ProgressAdapter, PassesTheEventAsAppsSeeIt) {
  struct Case {
    const char* name;
    client::FileTransferProgressEvent ev;
    const char* want;
  };
  const std::array cases{
      Case{"unfinished upload never shows every byte",
           {"upload", "f1", "a.txt", 500, 500, false},
           "a.txt|f1 upload 499/500"},
      Case{"finished upload shows every byte",
           {"upload", "f1", "a.txt", 500, 500, true},
           "a.txt|f1 upload 500/500"},
      Case{"download passes unchanged",
           {"download", "f2", "b.bin", 500, 500, false},
           "b.bin|f2 download 500/500"},
      Case{"unknown total passes unchanged",
           {"upload", "f3", "c", 700, 0, false},
           "c|f3 upload 700/0"},
      Case{"no file name keys by the id alone",
           {"download", "f4", "", 1, 9, false},
           "|f4 download 1/9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    Entry e;
    onProgressAdapter(e, c.ev);  // nothing registered: dropped
    EXPECT_TRUE(r.calls.empty());
    setPair(e, &ClientCallbacks::onProgress, &ClientCallbacks::onProgUD, &onProgress,
            static_cast<void*>(&r));
    onProgressAdapter(e, c.ev);
    EXPECT_EQ(r.calls, std::vector<std::string>{c.want});
  }
}

TEST(FileAdapters, PassTheirValuesAndLogEvenWhenDropped) {
  Recorder r;
  Entry e;
  frame::FileAvailable fa;
  fa.FileID = "f1";
  fa.Filename = "holiday.jpg";
  fa.Size = 1234;
  fa.SenderID = "alice";
  fa.RecipientID = "bob";
  frame::ReceivedFile rf;
  rf.FileID = "f1";
  rf.Filename = "holiday.jpg";
  rf.LocalPath = "/dl/holiday.jpg";

  onFileAvailableAdapter(e, r, fa);
  onFileReceivedAdapter(e, r, rf);
  onFileCancelAdapter(e, r, "holiday.jpg|f1", "connection lost");
  EXPECT_TRUE(r.calls.empty());
  // The logger here is raw; file names are scrubbed by the handle's log core.
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"mobile: OnFileAvailable file_id=f1 filename=holiday.jpg",
                                      "mobile: OnFileReceived file_id=f1 filename=holiday.jpg",
                                      "mobile: OnFileCancel file_id=f1 reason=connection lost"}));

  void* ctx = &r;
  setPair(e, &ClientCallbacks::onFileAvail, &ClientCallbacks::onFAUD, &onAvail, ctx);
  setPair(e, &ClientCallbacks::onFileRecv, &ClientCallbacks::onFRUD, &onRecv, ctx);
  setPair(e, &ClientCallbacks::onFileCancel, &ClientCallbacks::onFCUD, &onCancel, ctx);
  onFileAvailableAdapter(e, r, fa);
  onFileReceivedAdapter(e, r, rf);
  onFileCancelAdapter(e, r, "holiday.jpg|f1", "cancelled");
  EXPECT_EQ(r.calls, (std::vector<std::string>{"avail f1 holiday.jpg 1234 alice bob",
                                               "recv f1 holiday.jpg /dl/holiday.jpg",
                                               "cancel holiday.jpg|f1 cancelled"}));
}

TEST(SwarmAdapter, PassesTheLowByteAndDropsEventsWithoutAgent) {
  Recorder r;
  Entry e;
  const std::string payload = R"({"agent_id":"ag-1","x":1})";
  client::SwarmEvent ev{50, "ag-1", std::vector<uint8_t>(payload.begin(), payload.end())};
  onSwarmEventAdapter(e, ev);
  EXPECT_TRUE(r.calls.empty());
  setPair(e, &ClientCallbacks::onSwarmEvent, &ClientCallbacks::onSwarmEventUD, &onSwarm,
          static_cast<void*>(&r));
  onSwarmEventAdapter(e, ev);
  client::SwarmEvent anonymous{51, "", ev.Raw};
  onSwarmEventAdapter(e, anonymous);
  EXPECT_EQ(r.calls, std::vector<std::string>{"swarm 50 ag-1 " + payload});
}

}  // namespace
}  // namespace kandro::mobile
