#include "app/chat/media_send_queue.h"

#include <gtest/gtest.h>

namespace kandro::chat::testing {
namespace {

MediaSendQueue::Send send(const char* peer, const char* fileId) {
  MediaSendQueue::Send s;
  s.peer = peer;
  s.path = QString("/media/") + fileId;
  s.payload.fileId = fileId;
  return s;
}

std::string idOf(const std::optional<MediaSendQueue::Send>& s) {
  return s ? s->payload.fileId : "-";
}

TEST(MediaSendQueueTest, SendsToOnePeerStartInTheOrderTheyWereMade) {
  MediaSendQueue q;
  q.reserve("bob", "photo-1");
  q.reserve("bob", "video");
  q.reserve("bob", "photo-2");
  q.reserve("bob", "broken");
  q.reserve("bob", "photo-3");
  // Ready out of order: nothing may start before the first is ready.
  EXPECT_EQ(idOf(q.ready(send("bob", "photo-2"))), "-");
  EXPECT_EQ(idOf(q.ready(send("bob", "photo-1"))), "photo-1");
  EXPECT_EQ(idOf(q.ready(send("bob", "photo-3"))), "-");
  // One upload at a time; the next waits for the video's file.
  EXPECT_EQ(idOf(q.finished("bob")), "-");
  EXPECT_EQ(idOf(q.ready(send("bob", "video"))), "video");
  EXPECT_EQ(idOf(q.finished("bob")), "photo-2");
  // A file that could not be prepared gives up its place.
  EXPECT_EQ(idOf(q.drop("bob", "broken")), "-") << "photo-2 is still uploading";
  EXPECT_EQ(idOf(q.finished("bob")), "photo-3");
  EXPECT_EQ(idOf(q.finished("bob")), "-");
  EXPECT_TRUE(q.idle());
}

TEST(MediaSendQueueTest, PeersDoNotWaitForEachOtherAndUnreservedSendsJoinTheLine) {
  MediaSendQueue q;
  q.reserve("bob", "slow");
  EXPECT_EQ(idOf(q.ready(send("carol", "voice"))), "voice") << "carol's line is free";
  // A retry or a recorded note has its file already: it goes behind the
  // sends the user made before it.
  EXPECT_EQ(idOf(q.ready(send("bob", "retry"))), "-");
  EXPECT_EQ(idOf(q.drop("bob", "slow")), "retry");
  EXPECT_EQ(idOf(q.finished("carol")), "-");
  EXPECT_EQ(idOf(q.finished("bob")), "-");
  EXPECT_TRUE(q.idle());
  // Reports about a peer the queue does not know change nothing.
  EXPECT_EQ(idOf(q.finished("dave")), "-");
  EXPECT_EQ(idOf(q.drop("dave", "x")), "-");
  EXPECT_TRUE(q.idle());
}

}  // namespace
}  // namespace kandro::chat::testing
