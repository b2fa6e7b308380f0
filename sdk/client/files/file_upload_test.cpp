// The upload protocol against a recording transport: the frames an attempt
// writes, the service's answers (ready, refused), the storage confirmation,
// and the acknowledgement queue that never blocks the receive path.
#include <gtest/gtest.h>

#include <array>
#include <future>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"
#include "sdk/client/files/file_records.h"
#include "sdk/client/files/file_test_support.h"

namespace kandro::client {
namespace {

using namespace filetest;
using testsupport::RecordingTransport;

class FileUpload : public ::testing::Test {
 protected:
  FileUpload() {
    auto c = newClientWith({WithToken("tok"), WithLogger(std::make_shared<logger::SilentLogger>()),
                            [](Options& o) { o.AutoResync = false; }},
                           [this](const transport::Options&) {
                             auto t = std::make_unique<RecordingTransport>();
                             rec = t.get();
                             return Result<std::unique_ptr<transport::Transport>>(std::move(t));
                           });
    client = *c;
    client->files().OnFileCancel(
        [this](const std::string& key, const std::string& why) { cancels.add(key + " " + why); });
    client->Start();
  }
  ~FileUpload() override { (void)client->Close(); }

  void deliver(frame::FrameType type, const std::string& payload) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    rec->deliver(std::move(f));
  }
  // Waits for the first written frame of `type`.
  std::string waitFrame(frame::FrameType type) {
    for (size_t n = 1;; ++n) {
      if (!rec->waitWritten(n)) return "";
      auto w = rec->snapshot();
      for (const auto& x : w) {
        if (x.type == type) return x.payload;
      }
    }
  }

  // Waits until `n` frames of `type` were written.
  bool waitCount(frame::FrameType type, size_t n) {
    for (size_t total = 1;; ++total) {
      if (!rec->waitWritten(total)) return false;
      auto w = rec->snapshot();
      if (static_cast<size_t>(std::count_if(w.begin(), w.end(),
                                            [&](const auto& x) { return x.type == type; })) >= n) {
        return true;
      }
    }
  }

  TempDir dir;
  RecordingTransport* rec = nullptr;
  std::shared_ptr<Client> client;
  Collector<std::string> cancels;
};

constexpr const char* kID = "123e4567-e89b-42d3-a456-426614174000";

TEST_F(FileUpload, EmptyImageSendsOnlyMetadataAndEnd) {
  writeFile(dir.path + "/a:b.png", {});
  auto sent = std::async(std::launch::async, [&] {
    return client->files().SendFileWithID("bob", dir.path + "/a:b.png", kID);
  });
  EXPECT_EQ(
      waitFrame(frame::FrameFileUploadMetadata),
      std::string("{\"file_id\":\"") + kID +
          "\",\"filename\":\"a_b.png\",\"size\":0,\"mime\":\"image/png\",\"recipient\":\"bob\","
          "\"chunk_size\":65536,\"total_chunks\":0,\"compression\":\"\",\"resume_from\":0}");
  deliver(frame::FrameFileUploadMetadata,
          std::string("{\"file_id\":\"") + kID + "\",\"status\":\"ready\"}");
  EXPECT_EQ(waitFrame(frame::FrameFileUploadEnd), std::string("{\"file_id\":\"") + kID +
                                                      "\",\"total_chunks\":0,\"sha256\":\"" +
                                                      sha256Hex("") + "\"}");
  deliver(frame::FrameFileAck, std::string("{\"file_id\":\"") + kID +
                                   "\",\"chunk_index\":0,\"acked_up_to\":-1,\"status\":\"ok\","
                                   "\"final\":true}");
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(sent.get().ok());
  for (const auto& w : rec->snapshot()) EXPECT_NE(w.type, frame::FrameFileUploadChunk);
}

TEST_F(FileUpload, ServiceAnswersEndTheAttempt) {
  struct Case {
    const char* name;
    std::string answer;  // the service's answer to the metadata
    std::string ack;     // then its final acknowledgement ("" for none)
    std::string err;
  };
  const std::array<Case, 3> cases{{
      {"refused without text", "{\"status\":\"refused\"}", "",
       "upload refused: refused by the server"},
      {"refused with text", "{\"status\":\"refused\",\"error\":\"quota\"}", "",
       "upload refused: quota"},
      {"rejected after storage", "{\"status\":\"ready\"}",
       "{\"status\":\"error\",\"error\":\"disk\",\"final\":true}",
       "upload rejected after storage: disk"},
  }};
  writeFile(dir.path + "/notes.png", {1, 2, 3});
  size_t metas = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = std::async(std::launch::async, [&] {
      return client->files().SendFileWithID("", dir.path + "/notes.png", kID);
    });
    // The session exists once its metadata was written.
    ASSERT_TRUE(waitCount(frame::FrameFileUploadMetadata, ++metas));
    auto withID = [](std::string json) {
      return "{\"file_id\":\"" + std::string(kID) + "\"," + json.substr(1);
    };
    deliver(frame::FrameFileUploadMetadata, withID(c.answer));
    if (!c.ack.empty()) deliver(frame::FrameFileAck, withID(c.ack));
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(sent.get().message(), c.err);
    ASSERT_TRUE(cancels.waitFor([&](const auto& v) {
      return std::find(v.begin(), v.end(), std::string("notes.png|") + kID + " " + c.err) !=
             v.end();
    }));
    EXPECT_EQ(client->files().CancelUpload(kID).message(),
              std::string("no upload session found for fileID=") + kID);
  }
}

TEST_F(FileUpload, BadFileIDsAreRefusedBeforeSending) {
  writeFile(dir.path + "/x.txt", {1});
  Status s = client->files().SendFileWithID("bob", dir.path + "/x.txt", "not-a-uuid");
  EXPECT_EQ(s.message(), "file id must be a UUID: invalid UUID length: 10");
  frame::MessageMediaEvent m;
  m.FileID = "zz";
  auto [id, err] = client->files().SendMedia("bob", dir.path + "/x.txt", m);
  EXPECT_EQ(id, "");
  EXPECT_EQ(err.message(), "media file id must be a UUID: invalid UUID length: 2");
  EXPECT_EQ(client->files()
                .SendFile("bob", dir.path + "/missing")
                .message()
                .rfind("failed to stat file: ", 0),
            0u);
  for (const auto& w : rec->snapshot()) EXPECT_NE(w.type, frame::FrameFileUploadMetadata);
}

}  // namespace
}  // namespace kandro::client
