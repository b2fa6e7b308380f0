// Forwarding media and files through the chat view model: by reference with
// the service's three kinds of answer, by re-upload from the local copy, and
// queued behind a download, over the recording client.
#include <array>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "app/chat/chat_test_support.h"
#include "app/media/prep/media_folders.h"

namespace kandro::chat::testing {
namespace {

using nlohmann::json;
using Kind = KandroChatMessage::MessageKind;

class ForwardingTest : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    QDir(media::mediaRootFolder()).removeRecursively();
  }
  void TearDown() override {
    waitUntil([&] { return vm_->files().transfers().mediaIds().empty(); });
    ChatVmTest::TearDown();
    QDir(media::mediaRootFolder()).removeRecursively();
  }
  store::MessagePtr addRow(Kind kind, const std::string& fileId,
                           const std::optional<std::string>& type,
                           const std::string& peer = "bob") {
    auto chat = storage_.chats().ensureChat(peer);
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(), kind, "bob", false,
                                     Stored::done, store::now());
    m->setFileId(fileId);
    m->setMediaType(type);
    m->setFileName(std::string("clip.bin"));
    EXPECT_TRUE(storage_.messages().insertMessage(m, *chat, true).ok());
    return m;
  }
  std::vector<std::string> callsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : lastClient().calls()) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
  bool logged(const QString& text) {
    for (const auto& line : activityLog_.panel().lines()) {
      if (line.endsWith("] " + text)) return true;
    }
    return false;
  }
};

TEST_F(ForwardingTest, ByReferenceAnswersDecideWhatHappensNext) {
  connectAs(*vm_, "alice");
  auto photo = addRow(Kind::media, "p1", std::string("photo"));
  photo->setBody(std::string("look"));
  photo->setFilePath(
      writeTestFile(media::mediaRootFolder() + "/photo/p1.jpg", "jpeg").toStdString());
  storage_.chats().ensureChat("news")->setKindRaw(
      std::string(store::rawValue(store::ChatKind::channel)));

  const auto doc = vm_->files().forwardMedia(*photo, "news");
  ASSERT_TRUE(doc);
  const json j = json::parse(*doc);
  EXPECT_EQ(j["from"], "bob");
  EXPECT_EQ(j["to_channel"], true);
  EXPECT_EQ(j["media"]["file_id"], "p1");
  EXPECT_EQ(j["media"]["caption"], "look");
  EXPECT_EQ(json::parse(*vm_->files().forwardMedia(*photo, "carol"))["to_channel"], false);

  struct Case {
    const char* label;
    std::optional<std::string> answer;
    bool failedLine, reupload;
  };
  const std::array<Case, 3> cases{{
      {"null", std::nullopt, true, false},
      {"empty: upload again", std::string(""), false, true},
      {"an id: posted", std::string("m-9"), false, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    activityLog_.panel().clear();
    lastClient().transfers().forwardAnswer = c.answer;
    const std::size_t sendsBefore = callsStarting("sendMedia|carol|").size();
    const std::size_t forwardsBefore = callsStarting("forwardMedia|carol|").size();
    vm_->actions().forward({photo}, "carol", {});
    ASSERT_TRUE(waitUntil(
        [&] { return callsStarting("forwardMedia|carol|").size() == forwardsBefore + 1; }));
    // The answer is handled on the main thread after the call returns on a
    // transfer thread: wait for what it leads to, not for the call alone.
    if (c.failedLine) {
      ASSERT_TRUE(waitUntil([&] { return logged("✗ media not forwarded"); }));
    }
    drainEvents();
    if (c.reupload) {
      ASSERT_TRUE(
          waitUntil([&] { return callsStarting("sendMedia|carol|").size() == sendsBefore + 1; }));
      // A new message with a new file id, the caption kept.
      const json sent =
          json::parse(callsStarting("sendMedia|carol|")
                          .back()
                          .substr(callsStarting("sendMedia|carol|").back().find('{')));
      EXPECT_NE(sent["file_id"], "p1");
      EXPECT_EQ(sent["caption"], "look");
    } else {
      EXPECT_EQ(callsStarting("sendMedia|carol|").size(), sendsBefore);
    }
    EXPECT_EQ(logged("✗ media not forwarded"), c.failedLine);
  }
}

TEST_F(ForwardingTest, QueuedForwardsRunInOrderOnceTheDownloadCompletes) {
  connectAs(*vm_, "alice");
  auto file = addRow(Kind::fileNotif, "f1", std::nullopt);
  file->setFileState(Stored::idle);
  // Files carry no forward document: they go by re-upload, here after the
  // download they wait for.
  EXPECT_FALSE(vm_->files().forwardMedia(*file, "carol"));
  EXPECT_TRUE(vm_->files().forwardMediaByUpload(file, "carol"));
  EXPECT_TRUE(vm_->files().forwardMediaByUpload(file, "dave"));
  EXPECT_EQ(vm_->files().forwardsAwaitingDownload().at("f1"),
            (std::vector<QString>{"carol", "dave"}));
  ASSERT_TRUE(waitUntil([&] { return !callsStarting("download|f1").empty(); }));

  // A completion for a file nobody waits for changes nothing here.
  vm_->files().resumeForwardsAwaitingDownload("other");
  const QString saved =
      writeTestFile(dir_.path() + "/Documents/kandro-downloads/clip.bin", "bytes");
  vm_->files().handleFileReceived("f1", "clip.bin", saved.toStdString());
  EXPECT_TRUE(vm_->files().forwardsAwaitingDownload().empty());
  ASSERT_TRUE(waitUntil([&] { return callsStarting("sendFile|").size() == 2; }));
  // Both re-uploads were started, in the order asked (the uploads
  // themselves run side by side).
  auto carol = storage_.chats().chat(std::string("carol"));
  auto dave = storage_.chats().chat(std::string("dave"));
  ASSERT_TRUE(carol && dave);
  const auto toCarol = storage_.messages().messages(carol->id(), std::nullopt, 10);
  const auto toDave = storage_.messages().messages(dave->id(), std::nullopt, 10);
  ASSERT_EQ(toCarol.size(), 1u);
  ASSERT_EQ(toDave.size(), 1u);
  EXPECT_LE(toCarol[0]->timestamp(), toDave[0]->timestamp());
  EXPECT_EQ(toCarol[0]->fileName(), std::optional<std::string>("clip.bin"));
}

TEST_F(ForwardingTest, ForwardsOfAFailedDownloadAreDroppedAndExpiredOnesRefused) {
  connectAs(*vm_, "alice");
  lastClient().transfers().downloadStatus = -1;
  auto file = addRow(Kind::fileNotif, "f2", std::nullopt);
  EXPECT_TRUE(vm_->files().forwardMediaByUpload(file, "carol"));
  // The download is refused: nobody waits for it any more.
  ASSERT_TRUE(waitUntil([&] { return vm_->files().forwardsAwaitingDownload().empty(); }));

  auto video = addRow(Kind::media, "v2", std::string("video"));
  EXPECT_TRUE(vm_->files().forwardMediaByUpload(video, "carol"));
  ASSERT_TRUE(waitUntil([&] { return vm_->files().forwardsAwaitingDownload().empty(); }));

  // A lost connection keeps the forward waiting; the service's "expired"
  // ends it.
  lastClient().transfers().downloadStatus = 0;
  EXPECT_TRUE(vm_->files().forwardMediaByUpload(video, "carol"));
  vm_->files().mediaTransferFailed("v2", "connection lost");
  EXPECT_EQ(vm_->files().forwardsAwaitingDownload().count("v2"), 1u);
  vm_->files().mediaTransferFailed("v2", "expired");
  EXPECT_TRUE(vm_->files().forwardsAwaitingDownload().empty());
  EXPECT_FALSE(vm_->files().forwardMediaByUpload(video, "carol"));
  EXPECT_TRUE(logged("✗ not forwarded: the file has expired"));

  // A media row whose type is not a media kind goes out as a plain file.
  auto odd = addRow(Kind::media, "o1", std::string("../photo"));
  odd->setFilePath(writeTestFile(media::mediaRootFolder() + "/photo/o1.bin", "x").toStdString());
  EXPECT_TRUE(vm_->files().forwardMediaByUpload(odd, "carol"));
  ASSERT_TRUE(waitUntil([&] { return !callsStarting("sendFile|").empty(); }));
}

}  // namespace
}  // namespace kandro::chat::testing
