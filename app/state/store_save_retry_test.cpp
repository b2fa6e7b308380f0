// Rows saved while the disk is full reach the store file by themselves once
// there is room again.
#include "app/state/store_save_retry.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/store/chat_store.h"
#include "app/store/fault_vfs.h"
#include "app/store/store_test_support.h"

namespace kandro::state {
namespace {

using namespace std::chrono_literals;

TEST(StoreSaveRetry, SavesWhatAFullDiskLeftPendingOnceThereIsRoom) {
  store::testing::TempDir dir;
  store::testing::FaultVfs vfs;
  auto ctx = store::openChatStore(dir.path());
  ASSERT_TRUE(ctx.ok()) << ctx.error().message();
  store::StorageService storage;
  storage.configure(*ctx);
  StoreSaveRetry retry(storage, 5ms);
  std::vector<std::string> failures;
  store::StorageOptions options;
  options.saveFailed = [&](const std::string& error) {
    failures.push_back(error);
    retry.saveFailed();
  };
  storage.setOptions(options);
  QSignalSpy tries(&retry, &StoreSaveRetry::retried);

  vfs.setDiskFull(true);
  store::ChatPtr chat = storage.chats().ensureChat("bob");  // its save fails
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(chat->hasUnsavedChanges());
  EXPECT_TRUE(retry.isScheduled());

  // A try while the disk is still full fails and schedules the next one.
  ASSERT_TRUE(tries.wait(5000));
  EXPECT_FALSE(tries.takeFirst().at(0).toBool());
  EXPECT_EQ(failures.size(), 2u);
  EXPECT_TRUE(retry.isScheduled());

  vfs.setDiskFull(false);
  ASSERT_TRUE(tries.wait(5000));
  EXPECT_TRUE(tries.takeFirst().at(0).toBool());
  EXPECT_FALSE(chat->hasUnsavedChanges());
  EXPECT_FALSE(retry.isScheduled());

  // The chat is in the file.
  ctx->reset();
  storage.configure(nullptr);
  auto again = store::openChatStore(dir.path());
  ASSERT_TRUE(again.ok());
  auto chats = (*again)->fetch<store::Chat>();
  ASSERT_TRUE(chats.ok());
  ASSERT_EQ(chats->size(), 1u);
  EXPECT_EQ(chats->front()->peerKandroId(), "bob");
}

}  // namespace
}  // namespace kandro::state
