// The record of a sealed media message this device has sent.
#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

using SealedMediaSentTest = AppStateTest;

TEST_F(SealedMediaSentTest, CreatesOrCompletesOneRow) {
  const std::string doc =
      R"({"peer":"alice","message_id":"s1","body":{"media":{"file_id":"f1","type":"voice","mime":"audio/ogg","key":"k","expires_at":1900000000000}}})";
  vm_->media().recordSealedMediaSent(doc);
  vm_->media().recordSealedMediaSent(doc);
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->kind(), Kind::media);
  EXPECT_TRUE(rows[0]->isOutgoing());
  EXPECT_EQ(rows[0]->senderKandroId(), "me");
  EXPECT_EQ(rows[0]->mediaType(), "voice");
  EXPECT_TRUE(rows[0]->sealedMediaJSON());
  EXPECT_EQ(rows[0]->mediaExpiresAt(), store::dateFromSeconds(1900000000.0));
  EXPECT_EQ(rows[0]->fileState(), FileState::idle);
  EXPECT_EQ(updated_.size(), 3u) << "the chat made, the row, the row completed";
}

TEST_F(SealedMediaSentTest, Cases) {
  auto chat = s().chats().ensureChat("bob");
  auto upload = addMessage(*chat, "", 10, Kind::fileNotif, true, "me");
  upload->setFileId("upload-f2");
  ASSERT_TRUE(ctx().save().ok());
  vm_->media().recordSealedMediaSent(
      R"({"peer":"bob","message_id":"s2","body":{"media":{"file_id":"f2","type":"file","key":"k"}}})");
  auto rows = rowsOf("bob");
  ASSERT_EQ(rows.size(), 1u) << "the upload row is completed";
  EXPECT_FALSE(rows[0]->messageId()) << "it keeps its own wire id";
  EXPECT_TRUE(rows[0]->sealedMediaJSON());

  host_.selfId_ = "";
  vm_->media().recordSealedMediaSent(
      R"({"peer":"carol","message_id":"s3","body":{"media":{"file_id":"f3","type":"file","name":"a.txt"}}})");
  auto file = s().messages().message("s3");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind(), Kind::fileNotif);
  EXPECT_EQ(file->senderKandroId(), "me");
  EXPECT_EQ(file->fileName(), "a.txt");
  EXPECT_FALSE(file->sealedMediaJSON()) << "no key, no sealed description";
  EXPECT_FALSE(file->mediaType()) << "a file gets no media fields";

  for (const char* bad :
       {"not json", R"({"peer":"dave","message_id":"s4"})",
        R"({"peer":"dave","message_id":"s4","body":{"media":{"type":"x"}}})",
        R"({"peer":"","message_id":"s4","body":{"media":{"file_id":"f","type":"x"}}})"}) {
    SCOPED_TRACE(bad);
    vm_->media().recordSealedMediaSent(bad);
  }
  EXPECT_FALSE(chatOf("dave"));
  EXPECT_FALSE(chatOf(""));
}

}  // namespace
}  // namespace kandro::state::testing
