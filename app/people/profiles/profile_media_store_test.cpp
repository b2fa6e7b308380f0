#include "app/people/profiles/profile_media_store.h"

#include <QFile>

#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_test_support.h"

namespace kandro::profile {
namespace {

using testing_support::pngPicture;
using testing_support::ProfileServiceFixture;
using testing_support::pumpUntil;

class ProfileMediaStoreTest : public ProfileServiceFixture {
 protected:
  // The own store of alice, attached, her profile in.
  std::unique_ptr<ProfileStore> aliceStore() {
    auto store = makeStore();
    store->media().log = [this](const QString& line) { lines << line; };
    attachAndWait(*store, "alice");
    return store;
  }

  QStringList lines;
};

TEST(ProfileMediaCompletenessTest, Table) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<int64_t> size;
    bool complete;
  };
  const QByteArray png = pngPicture();
  const std::array cases{
      Case{"picture", png, png.size(), true},
      Case{"picture of another size", png, png.size() + 1, false},
      Case{"picture cut short", png.left(png.size() / 2), std::nullopt, false},
      Case{"GIF header is not decoded", QByteArray("GIF89a\x01\x02", 8), std::nullopt, true},
      Case{"neither GIF nor picture", QByteArray("hello"), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProfileMediaStore::isComplete(c.bytes, c.size), c.complete);
  }
  EXPECT_EQ(mediaFileName("00aBf9"), "00aBf9");
  for (const char* unsafe : {"", "../x", "pm-1", "a/b"}) {
    SCOPED_TRACE(unsafe);
    const QString name = mediaFileName(unsafe);
    EXPECT_EQ(name.size(), 64);
    EXPECT_FALSE(name.contains('/') || name.contains('.'));
  }
  EXPECT_NE(mediaFileName("pm-1"), mediaFileName("pm-2"));
}

TEST_F(ProfileMediaStoreTest, OneChangeAtATimeAndFilesCheckedWhenFetched) {
  auto store = aliceStore();
  ProfileMediaStore& media = store->media();
  EXPECT_TRUE(media.isSupported());
  const QByteArray picture = pngPicture(10);
  media.queued = {pngPicture(20)};
  media.add(picture);
  EXPECT_TRUE(media.isChanging());
  media.add(pngPicture(30));  // ignored while the first is in flight
  media.reorder({"x"});       // likewise
  media.deleteItem("x");
  // The queued picture follows the first one's success.
  ASSERT_TRUE(pumpUntil([&] {
    return !media.isChanging() && media.queued.empty() && requests("media_put").size() == 2;
  }));
  ASSERT_TRUE(pumpUntil([&] { return !media.isChanging() && store->profile().media.size() == 2; }));
  EXPECT_EQ(requests("media_order").size() + requests("media_delete").size(), 0u);
  EXPECT_FALSE(media.error());

  // A full file whose size is not the announced one is not kept and is asked
  // for again; the right one is stored and counted.
  ProfileWireMedia item = store->profile().media[0];
  ASSERT_EQ(item.size, picture.size());
  ProfileWireMedia wrong = item;
  wrong.size = *item.size + 1;
  media.loadFile("alice", wrong);
  ASSERT_TRUE(pumpUntil([&] {
    return lines.contains("profile media: " + QString::fromStdString(item.id) +
                          " came cut, not kept");
  }));
  EXPECT_EQ(media.filesLoaded(), 0);
  media.loadFile("alice", item);
  ASSERT_TRUE(pumpUntil([&] { return media.filesLoaded() == 1; }));
  EXPECT_EQ(requests("media_get").size(), 2u);
  const QString path = media.folder(true) + "/" + mediaFileName(QString::fromStdString(item.id));
  EXPECT_EQ(readFileBytes(path), picture);

  // Previews: two loads before the answer send one request.
  media.loadThumbs("alice", store->profile().media);
  media.loadThumbs("alice", store->profile().media);
  ASSERT_TRUE(pumpUntil([&] { return media.thumbs().size() == 2; }));
  EXPECT_EQ(requests("media_thumbs").size(), 1u);
}

TEST_F(ProfileMediaStoreTest, RefusedAndLostChangesSayWhy) {
  auto store = aliceStore();
  ProfileMediaStore& media = store->media();
  media.add(QByteArray(kMaxProfileMediaBytes + 1, 'x'));
  EXPECT_EQ(media.error(), "This picture is too large for the profile gallery.");
  EXPECT_FALSE(media.isChanging());

  // An upload cut off by a reconnect is not sent again; the user is told and
  // the own profile is asked for.
  media.setError(std::nullopt);
  service->core().controls().swallowNext("alice", "profile", 1);
  media.add(pngPicture());
  ASSERT_TRUE(waitForRequests("media_put", 1));
  const size_t gets = requests("get").size();
  store->attach(connect("alice"), "alice");
  EXPECT_FALSE(media.isChanging());
  EXPECT_EQ(media.error(), "The gallery change was interrupted. Try again.");
  EXPECT_TRUE(
      lines.contains("profile media: change lost with the connection, asking for the profile"));
  ASSERT_TRUE(pumpUntil([&] { return requests("get").size() > gets; }));
  EXPECT_EQ(requests("media_put").size(), 1u);

  // A delete with no answer: sent once more after a reconnect, given up with
  // the watchdog text 60 s later.
  media.setError(std::nullopt);
  service->core().controls().swallowNext("alice", "profile", 2);
  media.deleteItem("pm-1");
  ASSERT_TRUE(waitForRequests("media_delete", 1));
  store->attach(connect("alice"), "alice");
  ASSERT_TRUE(waitForRequests("media_delete", 2));
  EXPECT_TRUE(media.isChanging());
  clock.advance(60);
  EXPECT_FALSE(media.isChanging());
  EXPECT_EQ(media.error(), "Could not reach the server. Try again.");
  EXPECT_TRUE(lines.contains("profile media: change got no answer, given up"));
}

}  // namespace
}  // namespace kandro::profile
