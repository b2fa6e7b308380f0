// Download reception, completion and the peer transfer path against a
// recording transport: chunk order, acknowledgements, bounds on early chunks,
// hostile names and the legacy frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <thread>

#include "pkg/e2ee/file_io.h"
#include "pkg/e2ee/file_stream.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"
#include "sdk/client/files/file_records.h"
#include "sdk/client/files/file_test_support.h"

namespace kandro::client {
namespace {

using namespace filetest;
using testsupport::RecordingTransport;

std::string chunkPayload(const std::string& id, int64_t index, std::string_view data) {
  return "{\"file_id\":\"" + id + "\",\"index\":" + std::to_string(index) + "}\x1e" +
         std::string(data);
}

class FileReceive : public ::testing::Test {
 protected:
  // `clock`, when given, is the client's clock.
  explicit FileReceive(concurrency::Clock* clock = nullptr) {
    auto c = newClientWith(
        {WithToken("tok"), WithLogger(std::make_shared<logger::SilentLogger>()),
         WithDownloadDir(dir.path),
         WithFileTransferProgress([this](const FileTransferProgressEvent& e) { progress.add(e); }),
         [clock](Options& o) {
           o.AutoResync = false;
           if (clock != nullptr) o.clock = clock;
         }},
        [this](const transport::Options&) {
          auto t = std::make_unique<RecordingTransport>();
          rec = t.get();
          return Result<std::unique_ptr<transport::Transport>>(std::move(t));
        });
    client = *c;
    client->files().OnFileReceived([this](const frame::ReceivedFile& f) { received.add(f); });
    client->files().OnFileCancel(
        [this](const std::string& key, const std::string& why) { cancels.add(key + " " + why); });
    client->hooks().onOperationError.set(
        [this](frame::FrameType, const std::string& text) { opErrors.add(text); });
    client->Start();
  }
  ~FileReceive() override { (void)client->Close(); }

  void deliver(frame::FrameType type, const std::string& payload) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    rec->deliver(std::move(f));
  }
  std::vector<std::string> written(frame::FrameType type) {
    std::vector<std::string> out;
    for (const auto& w : rec->snapshot()) {
      if (w.type == type) out.push_back(w.payload);
    }
    return out;
  }
  void announce(const std::string& id, const std::string& name, int64_t size) {
    deliver(frame::FrameFileAvailable,
            "{\"file_id\":\"" + id + "\",\"filename\":" + nlohmannQuote(name) +
                ",\"size\":" + std::to_string(size) + ",\"sender_id\":\"alice\",\"sequence\":1}");
  }
  static std::string nlohmannQuote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '\n') {
        out += "\\n";
      } else {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
      }
    }
    return out + "\"";
  }

  TempDir dir;
  RecordingTransport* rec = nullptr;
  std::shared_ptr<Client> client;
  Collector<frame::ReceivedFile> received;
  Collector<std::string> opErrors;
  Collector<std::string> cancels;  // "key reason"
  Collector<FileTransferProgressEvent> progress;
};

TEST_F(FileReceive, OutOfOrderChunksAreAssembledAndAcknowledged) {
  announce("f1", "../../x", 9);
  ASSERT_TRUE(client->files().DownloadFile("f1").ok());
  ASSERT_TRUE(client->files().DownloadFile("f1").ok());  // a second call sends nothing
  ASSERT_TRUE(rec->waitWritten(1));
  EXPECT_EQ(written(frame::FrameFileDownloadRequest),
            std::vector<std::string>{"{\"file_id\":\"f1\",\"start_chunk\":0}"});
  deliver(frame::FrameFileChunkServer, chunkPayload("f1", 1, "aaa"));
  deliver(frame::FrameFileChunkServer, chunkPayload("f1", 3, "ccc"));
  deliver(frame::FrameFileChunkServer, chunkPayload("f1", 3, "ccc"));  // duplicate
  deliver(frame::FrameFileChunkServer, chunkPayload("f1", 2, "bbb"));
  deliver(frame::FrameFileDownloadEnd,
          "{\"file_id\":\"f1\",\"total_chunks\":3,\"sha256\":\"" +
              sha256Hex(std::vector<uint8_t>{'a', 'a', 'a', 'b', 'b', 'b', 'c', 'c', 'c'}) + "\"}");
  ASSERT_TRUE(received.waitCount(1));
  auto f = received.items()[0];
  EXPECT_EQ(f.LocalPath, dir.path + "/_____x");
  EXPECT_EQ(f.Filename, "_____x");
  EXPECT_EQ(readFile(f.LocalPath),
            (std::vector<uint8_t>{'a', 'a', 'a', 'b', 'b', 'b', 'c', 'c', 'c'}));
  ASSERT_TRUE(rec->waitWritten(3));
  // The batch acknowledgement after the first chunk, then the final one for
  // the three accepted chunks.
  EXPECT_EQ(
      written(frame::FrameFileAck),
      (std::vector<std::string>{
          "{\"file_id\":\"f1\",\"chunk_index\":1,\"acked_up_to\":0,\"status\":\"ok\",\"sw\":16,"
          "\"sc\":65536}",
          "{\"file_id\":\"f1\",\"chunk_index\":2,\"acked_up_to\":2,\"status\":\"ok\",\"sw\":16,"
          "\"sc\":65536}"}));
  std::vector<int64_t> done;
  for (const auto& e : progress.items()) done.push_back(e.Done);
  EXPECT_EQ(done, (std::vector<int64_t>{3, 3, 9, 9}));
}

// A sender that raised the window to the largest one gets no bigger hint
// back: 1.25 x 128 is capped at 128.
// A sealed download started twice keeps one request and opens with the key
// and name of the later call; a key of the wrong length requests nothing.
TEST_F(FileReceive, ALaterSealedDownloadReplacesKeyAndName) {
  const std::vector<uint8_t> first(32, 1), second(32, 2);
  const std::vector<uint8_t> plain{'s', 'e', 'a', 'l', 'e', 'd'};
  e2ee::SpanReaderAt src(plain);
  auto sealer = e2ee::SealFile(src, static_cast<int64_t>(plain.size()), second, "f1", 0);
  ASSERT_TRUE(sealer.ok());
  std::vector<uint8_t> stream(static_cast<size_t>(e2ee::sealedFileSize(plain.size())));
  ASSERT_EQ(sealer->Read(stream).n, stream.size());

  EXPECT_EQ(client->files()
                .DownloadSealedMedia("f0", "photo", std::vector<uint8_t>(31, 1), "x.jpg")
                .message(),
            "e2ee: a sealed file's key is 32 bytes");
  ASSERT_TRUE(client->files().DownloadSealedMedia("f1", "photo", first, "first.jpg").ok());
  ASSERT_TRUE(client->files().DownloadSealedMedia("f1", "photo", second, "second.jpg").ok());
  ASSERT_TRUE(rec->waitWritten(1));
  EXPECT_EQ(
      written(frame::FrameFileDownloadRequest),
      std::vector<std::string>{"{\"file_id\":\"f1\",\"start_chunk\":0,\"media_type\":\"photo\"}"});
  announce("f1", "f1", static_cast<int64_t>(stream.size()));
  deliver(frame::FrameFileChunkServer,
          chunkPayload("f1", 1, std::string(stream.begin(), stream.end())));
  deliver(frame::FrameFileDownloadEnd,
          "{\"file_id\":\"f1\",\"total_chunks\":1,\"sha256\":\"" + sha256Hex(stream) + "\"}");
  ASSERT_TRUE(received.waitCount(1));
  auto f = received.items()[0];
  EXPECT_EQ(f.Filename, "second.jpg");
  EXPECT_EQ(f.LocalPath, dir.path + "/second.jpg");
  EXPECT_EQ(f.Size, static_cast<int64_t>(plain.size()));
  EXPECT_EQ(readFile(f.LocalPath), plain);
  EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"second.jpg"});
}

TEST_F(FileReceive, WindowHintIsCappedAfterTheSenderRaisedIt) {
  announce("f1", "w.bin", 4);
  ASSERT_TRUE(client->files().DownloadFile("f1").ok());
  ASSERT_TRUE(rec->waitWritten(1));
  deliver(frame::FrameFileMetadata,
          "{\"file_id\":\"f1\",\"filename\":\"w.bin\",\"size\":4,\"sender_id\":\"alice\","
          "\"target_id\":\"me\",\"chunk_size\":1,\"window_size\":128}");
  for (int64_t i = 1; i <= 4; ++i) deliver(frame::FrameFileChunkServer, chunkPayload("f1", i, "a"));
  ASSERT_TRUE(rec->waitWritten(3));
  const auto acks = written(frame::FrameFileAck);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[1],
            "{\"file_id\":\"f1\",\"chunk_index\":4,\"acked_up_to\":3,\"status\":\"ok\",\"sw\":128,"
            "\"sc\":65536}");
}

TEST_F(FileReceive, AnnouncedNamesLoseTheirDirectionControls) {
  announce("f9", "invoice\u202Efdp.exe", 3);
  auto files = client->files().GetAvailableFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].Filename, "invoicefdp.exe");
}

TEST_F(FileReceive, EarlyChunksBeyondTheBufferAreDropped) {
  announce("f2", "big.bin", 0);
  ASSERT_TRUE(client->files().DownloadFile("f2").ok());
  // A sender cannot make the client hold chunks far ahead of the gap.
  deliver(frame::FrameFileChunkServer, chunkPayload("f2", 1 + kMaxChunksAhead + 1, "zz"));
  deliver(frame::FrameFileChunkServer, chunkPayload("f2", 1, "a"));
  deliver(frame::FrameFileDownloadEnd, "{\"file_id\":\"f2\",\"total_chunks\":1}");
  ASSERT_TRUE(received.waitCount(1));
  EXPECT_EQ(readFile(received.items()[0].LocalPath), std::vector<uint8_t>{'a'});
}

TEST_F(FileReceive, ShortDownloadFailsAfterStragglerWait) {
  announce("f3", "short.bin", 10);
  ASSERT_TRUE(client->files().DownloadFile("f3").ok());
  deliver(frame::FrameFileChunkServer, chunkPayload("f3", 1, "12345"));
  deliver(frame::FrameFileDownloadEnd, "{\"file_id\":\"f3\",\"total_chunks\":2}");
  ASSERT_TRUE(opErrors.waitCount(1));
  EXPECT_EQ(opErrors.items()[0],
            "download incomplete or over-received: got 5 of 10 bytes for \"short.bin\"");
  EXPECT_TRUE(listDir(dir.path).empty());
}

// A download that fails at its end (a digest that does not match, more bytes
// than announced, a sealed file that does not open) ends for the app as a
// transfer that ended without its file: the file-cancel callback names it
// with the reason that the operation error carries, and no event reports it
// finished. A plain file's announcement stays, so that it can be fetched
// again.
TEST_F(FileReceive, ADownloadThatFailsAtItsEndIsReportedAsEnded) {
  const std::vector<uint8_t> plain{'s', 'e', 'a', 'l', 'e', 'd'};
  e2ee::SpanReaderAt src(plain);
  auto sealer = e2ee::SealFile(src, static_cast<int64_t>(plain.size()), std::vector<uint8_t>(32, 7),
                               "sealed", 0);
  ASSERT_TRUE(sealer.ok());
  std::string stream(static_cast<size_t>(e2ee::sealedFileSize(plain.size())), '\0');
  ASSERT_EQ(sealer->Read(std::span(reinterpret_cast<uint8_t*>(stream.data()), stream.size())).n,
            stream.size());
  const std::string abd = "abd";
  struct Case {
    std::string id, name, bytes, sha256;
    int64_t size;
    std::string reasonStart;
  };
  const std::array cases{
      Case{"hash", "h.bin", "abc", sha256Hex(std::vector<uint8_t>(abd.begin(), abd.end())), 3,
           "content hash mismatch after full download for \"h.bin\": expected " +
               sha256Hex(std::vector<uint8_t>(abd.begin(), abd.end())) + ", computed " +
               sha256Hex(std::vector<uint8_t>{'a', 'b', 'c'})},
      Case{"over", "o.bin", "abcd", "", 3,
           "download incomplete or over-received: got 4 of 3 bytes for \"o.bin\""},
      // Opened with a key other than the one it was sealed with.
      Case{"sealed", "sealed", stream, "", static_cast<int64_t>(stream.size()),
           "the file \"s.jpg\" could not be decrypted: "},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    announce(c.id, c.name, c.size);
    if (c.id == "sealed") {
      ASSERT_TRUE(client->files()
                      .DownloadSealedMedia(c.id, "photo", std::vector<uint8_t>(32, 8), "s.jpg")
                      .ok());
    } else {
      ASSERT_TRUE(client->files().DownloadFile(c.id).ok());
    }
    deliver(frame::FrameFileChunkServer, chunkPayload(c.id, 1, c.bytes));
    deliver(frame::FrameFileDownloadEnd,
            "{\"file_id\":\"" + c.id + "\",\"total_chunks\":1" +
                (c.sha256.empty() ? "" : ",\"sha256\":\"" + c.sha256 + "\"") + "}");
    ASSERT_TRUE(cancels.waitCount(++n));
    ASSERT_TRUE(opErrors.waitCount(n));
    const std::string reason = opErrors.items()[n - 1];
    EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
    EXPECT_EQ(cancels.items()[n - 1], c.name + "|" + c.id + " " + reason);
    for (const auto& e : progress.items()) {
      if (e.FileID == c.id) EXPECT_FALSE(e.Finished);
    }
    EXPECT_TRUE(received.items().empty());
    EXPECT_TRUE(listDir(dir.path).empty());
    // A sealed stream that arrived whole but did not open is no longer
    // announced; its next download goes by the id and key alone.
    const auto available = client->files().GetAvailableFiles();
    EXPECT_EQ(std::any_of(available.begin(), available.end(),
                          [&](const AvailableFile& f) { return f.FileID == c.id; }),
              c.id != "sealed");
  }
}

// Made before the client that runs on it.
struct ManualClockHolder {
  concurrency::ManualClock clock;
};

class FileReceiveOnManualClock : protected ManualClockHolder, public FileReceive {
 protected:
  FileReceiveOnManualClock() : FileReceive(&clock) {}
};

// A download that ends short waits for straggling chunks. Cancelled during
// that wait and started again, the new download is its own: the old wait
// neither fails it nor deletes its file when it runs out. The same for a
// download abandoned by a reconnect.
TEST_F(FileReceiveOnManualClock, AStragglerWaitLeavesTheNextDownloadOfTheFileAlone) {
  struct Case {
    const char* id;
    std::function<void(Client&)> end;
  };
  const std::array cases{
      Case{"cancelled", [](Client& c) { ASSERT_TRUE(c.files().CancelDownload("cancelled").ok()); }},
      Case{"abandoned", [](Client& c) { (void)c.files().abandonDownloads(); }},
  };
  const std::string whole = "1234567890";
  size_t done = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    const std::string id = k.id;
    auto end = [&](const std::string& extra) {
      deliver(frame::FrameFileDownloadEnd,
              "{\"file_id\":\"" + id + "\",\"total_chunks\":2" + extra + "}");
    };
    announce(id, id + ".bin", 10);
    ASSERT_TRUE(client->files().DownloadFile(id).ok());
    deliver(frame::FrameFileChunkServer, chunkPayload(id, 1, "12345"));
    end("");
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + std::chrono::milliseconds(50)));
    k.end(*client);
    ASSERT_TRUE(client->files().DownloadFile(id).ok());
    // The old wait runs out.
    clock.advance(std::chrono::seconds(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    deliver(frame::FrameFileChunkServer, chunkPayload(id, 1, "12345"));
    deliver(frame::FrameFileChunkServer, chunkPayload(id, 2, "67890"));
    end(",\"sha256\":\"" + sha256Hex(std::vector<uint8_t>(whole.begin(), whole.end())) + "\"");
    ASSERT_TRUE(received.waitCount(++done));
    const std::string path = received.items()[done - 1].LocalPath;
    EXPECT_EQ(path, dir.path + "/" + id + ".bin");
    EXPECT_EQ(readFile(path), std::vector<uint8_t>(whole.begin(), whole.end()));
    EXPECT_TRUE(opErrors.items().empty());
  }
}

// Close in the middle of a download deletes what it had received: left
// under the file's name, the part would pass for the whole file.
TEST_F(FileReceive, CloseDeletesADownloadItCutOff) {
  announce("f1", "r.pdf", 10);
  ASSERT_TRUE(client->files().DownloadFile("f1").ok());
  deliver(frame::FrameFileChunkServer, chunkPayload("f1", 1, "12345"));
  // The chunk is written once the download's file exists.
  for (int i = 0; i < 500 && listDir(dir.path).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(listDir(dir.path), std::vector<std::string>{"r.pdf"});
  ASSERT_TRUE(client->Close().ok());
  EXPECT_TRUE(listDir(dir.path).empty());
}

TEST_F(FileReceive, PeerTransferLandsSafelyInArrivalOrder) {
  writeFile(dir.path + "/.._notes.txt", {1});
  writeFile(dir.path + "/___notes.txt", {2});
  deliver(frame::FrameFileMetadata,
          "{\"file_id\":\"p1\",\"filename\":\"../notes.txt\",\"size\":6,\"sender_id\":\"carol\","
          "\"target_id\":\"me\",\"chunk_size\":2}");
  deliver(frame::FrameFileChunk, chunkPayload("p1", 3, "cc"));
  deliver(frame::FrameFileChunk, chunkPayload("p1", 1, "aa"));
  deliver(frame::FrameFileChunk, chunkPayload("p1", 2, "bb"));
  deliver(frame::FrameFileEnd, "{\"file_id\":\"p1\",\"total_chunks\":3}");
  ASSERT_TRUE(received.waitCount(1));
  auto f = received.items()[0];
  EXPECT_EQ(f.LocalPath, dir.path + "/___notes 2.txt");
  EXPECT_EQ(f.Size, 6);
  EXPECT_EQ(f.SenderID, "carol");
  EXPECT_EQ(readFile(f.LocalPath), (std::vector<uint8_t>{'c', 'c', 'a', 'a', 'b', 'b'}));
  EXPECT_EQ(readFile(dir.path + "/___notes.txt"), std::vector<uint8_t>{2});
}

// A peer that announces files and never ends them leaves nothing in the
// download folder: an announcement made again replaces the first one's
// part, and Close deletes the parts of every transfer still open.
TEST_F(FileReceive, PeerTransfersThatNeverEndLeaveNoFilesBehind) {
  auto waitFor = [](auto&& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  auto announcePeer = [&](int n) {
    const std::string id = "p" + std::to_string(n);
    deliver(frame::FrameFileMetadata, "{\"file_id\":\"" + id + "\",\"filename\":\"" + id +
                                          ".bin\",\"size\":4,\"sender_id\":\"carol\","
                                          "\"target_id\":\"me\",\"chunk_size\":2}");
  };
  for (size_t n = 0; n < kMaxPeerReceivers; ++n) announcePeer(static_cast<int>(n));
  ASSERT_TRUE(waitFor([&] { return listDir(dir.path).size() == kMaxPeerReceivers; }));
  announcePeer(0);
  auto has = [&](const std::string& name) {
    const auto names = listDir(dir.path);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ASSERT_TRUE(waitFor([&] { return has("p0 2.bin"); }));
  EXPECT_FALSE(has("p0.bin"));
  EXPECT_EQ(listDir(dir.path).size(), kMaxPeerReceivers);
  ASSERT_TRUE(client->Close().ok());
  EXPECT_EQ(listDir(dir.path), std::vector<std::string>{});
  EXPECT_TRUE(received.items().empty());
}

TEST_F(FileReceive, PeerTransferRefusesOversizedFiles) {
  deliver(frame::FrameFileMetadata, "{\"file_id\":\"p2\",\"filename\":\"huge\",\"size\":" +
                                        std::to_string(kMaxPeerFileBytes + 1) +
                                        ",\"sender_id\":\"x\",\"target_id\":\"me\","
                                        "\"chunk_size\":2}");
  deliver(frame::FrameFileEnd, "{\"file_id\":\"p2\",\"total_chunks\":0}");
  EXPECT_TRUE(listDir(dir.path).empty());
  EXPECT_TRUE(received.items().empty());
}

}  // namespace
}  // namespace kandro::client
