// An upload attempt that ended (cancelled, or cut by a new connection) leaves
// nothing to the next attempt of the file. What it had queued stays
// unwritten: the frames wait in the client's send queues while the transport
// is not ready for more, the connection is replaced, the file is sent again
// under its id, and only then does the transport take frames again; the new
// connection carries the new attempt alone. And what the service had
// acknowledged of it before it read the next attempt's metadata counts for
// nothing in the next attempt's window.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/files/file_records.h"
#include "sdk/client/files/file_test_support.h"
#include "sdk/client/files/held_transport_for_test.h"

namespace kandro::client {
namespace {

using namespace filetest;
using std::chrono::seconds;
using testsupport::HeldTransport;

constexpr const char* kResentID = "123e4567-e89b-42d3-a456-426614174000";
constexpr int64_t kResentChunk = 65536;

// Counts the upload attempts whose metadata was queued, from the client's
// log line that follows the queuing.
class AttemptLog final : public logger::Logger {
 public:
  void write(logger::Level, std::string_view message, std::span<const logger::Field>) override {
    if (message != "starting file upload to server Object Store") return;
    std::lock_guard lk(mu_);
    ++queued_;
    cv_.notify_all();
  }
  bool waitQueued(int n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, seconds(20), [&] { return queued_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int queued_ = 0;
};

std::string describe(const HeldTransport::Sent& s) {
  std::string out = "type " + std::to_string(s.type) + " stream " + std::to_string(s.stream);
  if (s.type == frame::FrameFileUploadChunk) {
    out += " " + s.payload.substr(0, s.payload.find('\x1e'));
  }
  return out;
}

TEST(UploadFramesAfterReconnect, AnEndedAttemptsQueuedFramesNeverReachTheNextConnection) {
  struct Case {
    const char* name;
    bool cancelled;  // alice cancels; otherwise the new connection cuts the attempt
  };
  const std::array<Case, 2> cases{{{"cancelled", true}, {"cut by the new connection", false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldTransport* t = nullptr;
    auto log = std::make_shared<AttemptLog>();
    Collector<FileTransferProgressEvent> progress;
    auto client = testsupport::startedClientOnHeldTransport(
        t, log,
        {WithFileTransferProgress([&](const FileTransferProgressEvent& e) { progress.add(e); })});
    ASSERT_TRUE(client);
    TempDir dir;
    const std::string path = dir.path + "/report.png";  // never compressed
    writeFile(path, randomBytes(static_cast<size_t>(24 * kResentChunk), 7));
    auto answer = [&](const char* status) {
      t->deliver(frame::FrameFileUploadMetadata,
                 std::string("{\"file_id\":\"") + kResentID + "\",\"status\":\"" + status + "\"}");
    };

    auto first = std::async(std::launch::async,
                            [&] { return client->files().SendFileWithID("", path, kResentID); });
    auto meta = t->waitFor([](const auto& s) { return s.type == frame::FrameFileUploadMetadata; });
    ASSERT_TRUE(meta);
    const uint32_t oldStream = meta->stream;
    // The transport takes nothing more: the attempt's chunks (a window of
    // 16) wait in the client's queues.
    t->hold(true);
    answer("ready");
    ASSERT_TRUE(progress.waitFor(
        [](const auto& v) { return !v.empty() && v.back().Done >= 16 * kResentChunk; }));
    if (c.cancelled) {
      ASSERT_TRUE(client->files().CancelUpload(kResentID).ok());
      ASSERT_EQ(first.wait_for(seconds(20)), std::future_status::ready);
      EXPECT_FALSE(first.get().ok());
    }

    t->reconnect();
    std::future<Status> again;
    if (c.cancelled) {
      again = std::async(std::launch::async,
                         [&] { return client->files().SendFileWithID("", path, kResentID); });
    }
    // The new attempt's metadata waits behind whatever the client holds.
    ASSERT_TRUE(log->waitQueued(2));
    t->hold(false);
    auto newMeta = t->waitFor([&](const auto& s) {
      return s.type == frame::FrameFileUploadMetadata && s.stream != oldStream;
    });
    ASSERT_TRUE(newMeta);
    answer("ready");
    ASSERT_TRUE(t->waitFor([&](const auto& s) {
      return s.type == frame::FrameFileUploadChunk && s.stream == newMeta->stream;
    }));

    // On the new connection: the new attempt's metadata first, then its
    // chunks; nothing of the attempt that ended, not even its cancel.
    std::vector<HeldTransport::Sent> onNew;
    for (const auto& s : t->sent()) {
      if (s.conn == 2) onNew.push_back(s);
    }
    ASSERT_FALSE(onNew.empty());
    EXPECT_EQ(onNew.front().stream, newMeta->stream) << describe(onNew.front());
    for (const auto& s : onNew) {
      EXPECT_NE(s.stream, oldStream) << describe(s);
      EXPECT_NE(s.type, frame::FrameFileCancel) << describe(s);
    }
    (void)client->Close();
    if (again.valid()) (void)again.get();
    if (!c.cancelled) (void)first.get();
  }
}

TEST(UploadFramesAfterReconnect, AnEarlierAttemptsAcknowledgementsDoNotOpenTheNextOnesWindow) {
  constexpr int64_t kChunk = 32768;
  constexpr int64_t kChunks = 48;
  HeldTransport* t = nullptr;
  auto client = testsupport::startedClientOnHeldTransport(
      t, std::make_shared<logger::SilentLogger>(), {[](Options& o) { o.FileChunkSize = kChunk; }});
  ASSERT_TRUE(client);
  TempDir dir;
  const std::string path = dir.path + "/report.png";  // never compressed
  writeFile(path, randomBytes(static_cast<size_t>(kChunks * kChunk), 9));
  auto answer = [&] {
    t->deliver(frame::FrameFileUploadMetadata,
               std::string("{\"file_id\":\"") + kResentID + "\",\"status\":\"ready\"}");
  };
  // The acknowledgement of the chunks up to `index`, as the service sends it
  // after every fourth chunk (with the chunk size it wants kept) and as the
  // final one.
  auto ack = [&](int64_t index, bool final) {
    nlohmann::json a = {
        {"file_id", kResentID}, {"acked_up_to", index}, {"status", "ok"}, {"sc", kChunk}};
    if (final) a["final"] = true;
    t->deliver(frame::FrameFileAck, a.dump());
  };
  auto metadataOf = [&](std::optional<uint32_t> other) {
    return t->waitFor([&](const auto& s) {
      return s.type == frame::FrameFileUploadMetadata && (!other || s.stream != *other);
    });
  };
  auto sent = [&](uint32_t stream, int64_t index) {
    const std::string head = nlohmann::json{{"file_id", kResentID}, {"index", index}}.dump();
    return t->waitFor([&](const auto& s) {
      return s.type == frame::FrameFileUploadChunk && s.stream == stream &&
             s.payload.substr(0, s.payload.find('\x1e')) == head;
    });
  };
  auto ended = [&](uint32_t stream) {
    return t->waitFor(
        [&](const auto& s) { return s.type == frame::FrameFileUploadEnd && s.stream == stream; });
  };

  // The first attempt sends the whole file; the service stores it.
  auto upload = std::async(std::launch::async,
                           [&] { return client->files().SendFileWithID("", path, kResentID); });
  auto first = metadataOf(std::nullopt);
  ASSERT_TRUE(first);
  answer();
  for (int64_t i = 3; i < kChunks; i += 4) {
    ASSERT_TRUE(sent(first->stream, i)) << i;
    ack(i, false);
  }
  ASSERT_TRUE(ended(first->stream));

  // A new connection cuts the attempt before it hears the final
  // acknowledgement, which the service sent before it read the next
  // attempt's metadata; the service takes the next attempt from the start.
  t->reconnect();
  auto second = metadataOf(first->stream);
  ASSERT_TRUE(second);
  ack(kChunks - 1, true);
  answer();
  // The next attempt's window opens with its own acknowledgements, all of
  // them below the first attempt's last.
  for (int64_t i = 3; i < kChunks; i += 4) {
    ASSERT_TRUE(sent(second->stream, i)) << i;
    ack(i, false);
  }
  ASSERT_TRUE(ended(second->stream));
  ack(kChunks - 1, true);
  ASSERT_EQ(upload.wait_for(seconds(20)), std::future_status::ready);
  const Status s = upload.get();
  EXPECT_TRUE(s.ok()) << s.message();
  (void)client->Close();
}

}  // namespace
}  // namespace kandro::client
