// Sealed media without a network: the media record and bodies, the forward
// rules, the sealing decision on a manual clock, and opening a sealed stream
// into a fresh name.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/file_io.h"
#include "pkg/e2ee/file_stream.h"
#include "pkg/frame/json_record_impl.h"
#include "sdk/client/files/file_test_support.h"
#include "sdk/client/files/sealed_decision.h"
#include "sdk/client/files/sealed_forward.h"
#include "sdk/client/files/sealed_media_record.h"
#include "sdk/client/files/sealed_open.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/key_manager.h"

namespace kandro::client {
namespace {

using namespace filetest;
using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr const char* kFileID = "0b8e7c9e-5d1f-4a55-9b61-2f1f3c0d9a10";
const std::vector<uint8_t> kKey(32, 7);

SealedMedia photo() {
  SealedMedia m;
  m.FileID = kFileID;
  m.Type = "photo";
  m.Size = 1234;
  m.Key = e2ee::base64UrlEncode(kKey);
  m.Name = "photo.jpg";
  return m;
}

TEST(SealedMediaRecord, BodyCarriesTheMediaKeysThenKeyAndName) {
  SealedMedia m = photo();
  m.MIME = "image/jpeg";
  auto body = sealedMediaBody(m);
  ASSERT_TRUE(body.ok());
  // Compact, media keys first and at the record's own level, then the key.
  EXPECT_EQ(*body, std::string(R"({"media":{"file_id":")") + kFileID +
                       R"(","type":"photo","mime":"image/jpeg","size":1234,"key":")" + m.Key +
                       R"(","name":"photo.jpg"}})");
  EXPECT_EQ(m.Key.size(), 43u);

  auto plain = plainMediaBody(m);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(json::parse(*plain)["media"].count("key"), 0u);
  EXPECT_EQ(json::parse(*plain)["media"].count("name"), 0u);

  // Unknown keys are ignored; a forward without "from" or "to_channel" reads
  // them as empty.
  auto fwd = frame::decodeJson<MediaForward>(std::string(R"({"media":{"file_id":")") + kFileID +
                                             R"(","type":"gif","extra":1}})");
  ASSERT_TRUE(fwd.ok()) << fwd.error().message();
  EXPECT_EQ(fwd->Media.Type, "gif");
  EXPECT_TRUE(fwd->Media.Key.empty());
  EXPECT_TRUE(fwd->From.empty());
  EXPECT_FALSE(fwd->ToChannel);
}

TEST(SealedMediaForward, RulesOfTheStoredCopy) {
  constexpr int64_t kNow = 1'800'000'000'000;
  auto sealed = [](auto edit) {
    MediaForward f{photo(), "", false};
    edit(f);
    return f;
  };
  auto plain = [](auto edit) {
    MediaForward f{photo(), "", false};
    f.Media.Key.clear();
    f.Media.Name.clear();
    edit(f);
    return f;
  };
  auto none = [](MediaForward&) {};
  struct Case {
    const char* name;
    MediaForward f;
    std::string target;
    bool targetSealed;
    Error want;  // ok for a forward that is sent
  };
  const Case cases[] = {
      {"sealed photo into a sealed chat", sealed(none), "carol", true, okStatus()},
      {"sealed photo into a plain chat", sealed(none), "carol", false, ErrUploadAgain},
      {"expired one millisecond ago", sealed([](auto& f) { f.Media.ExpiresAt = kNow - 1; }),
       "carol", true, ErrUploadAgain},
      {"expires right now", sealed([](auto& f) { f.Media.ExpiresAt = kNow; }), "carol", true,
       ErrUploadAgain},
      {"expires later", sealed([](auto& f) { f.Media.ExpiresAt = kNow + 1; }), "carol", true,
       okStatus()},
      {"not a uuid", sealed([](auto& f) { f.Media.FileID = "photo-1"; }), "carol", true,
       ErrNotStoredFile},
      {"31-byte key",
       sealed([](auto& f) { f.Media.Key = e2ee::base64UrlEncode(std::vector<uint8_t>(31, 1)); }),
       "carol", true, ErrNotSealedMedia},
      {"33-byte key",
       sealed([](auto& f) { f.Media.Key = e2ee::base64UrlEncode(std::vector<uint8_t>(33, 1)); }),
       "carol", true, ErrNotSealedMedia},
      {"key that is not base64url", sealed([](auto& f) { f.Media.Key = "not a key!"; }), "carol",
       true, ErrNotSealedMedia},
      {"sealed item of an unknown type", sealed([](auto& f) { f.Media.Type = "document"; }),
       "carol", true, ErrNotSealedMedia},
      {"sealed file", sealed([](auto& f) { f.Media.Type = "file"; }), "carol", true, okStatus()},
      {"plain photo into a plain chat", plain(none), "carol", false, okStatus()},
      {"plain photo into a sealed chat", plain(none), "carol", true, ErrUploadAgain},
      {"plain file", plain([](auto& f) { f.Media.Type = "file"; }), "carol", false, ErrUploadAgain},
      {"plain item of an unknown type", plain([](auto& f) { f.Media.Type = "document"; }), "carol",
       false, ErrUploadAgain},
      {"plain photo to a channel", plain([](auto& f) { f.ToChannel = true; }), "carol", false,
       ErrUploadAgain},
      {"plain photo from a special store", plain([](auto& f) { f.Media.Store = "channel"; }),
       "carol", false, ErrUploadAgain},
      {"plain photo from g-a to g-b", plain([](auto& f) { f.From = "g-a"; }), "g-b", false,
       ErrUploadAgain},
      {"plain photo back into g-a", plain([](auto& f) { f.From = "g-a"; }), "g-a", false,
       okStatus()},
      {"plain photo from a direct chat into a group", plain([](auto& f) { f.From = "bob"; }), "g-a",
       false, okStatus()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = planForward(c.f, c.target, c.targetSealed, kNow);
    if (!c.want.ok()) {
      ASSERT_FALSE(plan.ok());
      EXPECT_TRUE(errors::is(plan.error(), c.want)) << plan.error().message();
      continue;
    }
    ASSERT_TRUE(plan.ok()) << plan.error().message();
    const json media = json::parse(plan->body)["media"];
    EXPECT_EQ(media["file_id"], c.f.Media.FileID);
    EXPECT_EQ(plan->sealed, !c.f.Media.Key.empty());
    EXPECT_EQ(media.contains("key"), plan->sealed);
    if (plan->sealed) {
      EXPECT_EQ(media["key"], c.f.Media.Key);
    }
  }
}

// A key manager's view of one peer, scripted by the test.
struct PeerScript {
  std::mutex mu;
  std::string state = "unknown";
  bool serverWithout = false;
  bool ready = true;
  int asks = 0;
  // Groups known as encrypted, and those whose keys are held.
  std::set<std::string> encryptedGroups;
  std::set<std::string> groupsWithKeys;
  // Groups just come into, whose state or epoch is not known yet.
  std::set<std::string> enteredGroups;

  SealingEnv env(concurrency::Clock& clock, const concurrency::Context& ctx, bool keys = true) {
    return SealingEnv{
        .clock = clock,
        .ctx = ctx,
        .hasKeyManager = keys,
        .serverWithoutE2EE =
            [this] {
              std::lock_guard lk(mu);
              return serverWithout;
            },
        .peerEncryption =
            [this](const std::string&, bool ask) {
              std::lock_guard lk(mu);
              asks += ask ? 1 : 0;
              return state;
            },
        .deviceReady =
            [this] {
              std::lock_guard lk(mu);
              return ready;
            },
        .encryptedGroup = [this](const std::string& g) { return encryptedGroups.contains(g); },
        .holdsGroupKeys = [this](const std::string& g) { return groupsWithKeys.contains(g); },
        .groupSendsMayGo =
            [this](const std::string& g) {
              std::lock_guard lk(mu);
              return !enteredGroups.contains(g);
            },
    };
  }
  void set(std::string s) {
    std::lock_guard lk(mu);
    state = std::move(s);
  }
};

TEST(SealingDecision, AnswersAtOnceFromWhatIsKnown) {
  concurrency::ManualClock clock;
  const auto ctx = concurrency::Context::background();
  struct Case {
    const char* name;
    bool keys;
    std::string state;
    bool serverWithout;
    bool ready;
    std::string target;
    Result<bool> want;
  };
  const Case cases[] = {
      {"no key manager", false, "encrypted", false, true, "bob", false},
      {"peer with keys", true, "encrypted", false, true, "bob", true},
      {"peer without keys", true, "clear", false, true, "bob", false},
      {"peer's keys gone", true, "gone", false, true, "bob", ErrPeerKeysGone},
      {"device without the account key", true, "encrypted", false, false, "bob", ErrNoAccountKey},
      {"server without encryption, peer never seen", true, "unknown", true, true, "bob", false},
      {"server without encryption, peer with keys", true, "encrypted", true, true, "bob",
       ErrServerWithoutE2EE},
      {"plain group", true, "encrypted", false, true, "g-team", false},
      {"encrypted group with its keys", true, "clear", false, true, "g-sealed", true},
      {"encrypted group before its keys", true, "encrypted", false, true, "g-waiting",
       ErrNoGroupEpoch},
      {"encrypted group, no key manager", false, "encrypted", false, true, "g-sealed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerScript p;
    p.encryptedGroups = {"g-sealed", "g-waiting"};
    p.groupsWithKeys = {"g-sealed"};
    p.state = c.state;
    p.serverWithout = c.serverWithout;
    p.ready = c.ready;
    auto got = decideSealing(p.env(clock, ctx, c.keys), c.target);
    ASSERT_EQ(got.ok(), c.want.ok()) << (got.ok() ? "" : got.error().message());
    if (got.ok()) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_TRUE(errors::is(got.error(), c.want.error())) << got.error().message();
    }
  }
}

// Moves the clock one poll at a time, each time once the decision sleeps
// until the next poll, until the decision is made.
template <typename F>
Result<bool> runPolls(concurrency::ManualClock& clock, F& decided, int keysAfterPolls,
                      const std::function<void()>& keysCome) {
  const auto start = clock.now();
  for (int n = 1; decided.wait_for(0s) != std::future_status::ready; ++n) {
    if (!clock.waitForSleeperUntil(start + n * kSealingPoll, 1s)) break;
    if (n == keysAfterPolls) keysCome();
    clock.advance(kSealingPoll);
  }
  return decided.get();
}
template <typename F>
Result<bool> runPolls(concurrency::ManualClock& clock, F& decided, int keysAfterPolls,
                      PeerScript& p) {
  return runPolls(clock, decided, keysAfterPolls, [&p] { p.set("encrypted"); });
}

TEST(SealingDecision, WaitsForKeysThatArriveAndGivesUpAfterTenSeconds) {
  const auto ctx = concurrency::Context::background();
  {
    concurrency::ManualClock clock;
    PeerScript p;
    auto env = p.env(clock, ctx);
    auto decided = std::async(std::launch::async, [&] { return decideSealing(env, "bob"); });
    // The keys arrive 300 ms after the send started.
    auto got = runPolls(clock, decided, 3, p);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_TRUE(*got);
    EXPECT_EQ(p.asks, 1);  // only the first pass asks the directory
  }
  {
    concurrency::ManualClock clock;
    PeerScript p;
    auto env = p.env(clock, ctx);
    const auto start = clock.now();
    auto decided = std::async(std::launch::async, [&] { return decideSealing(env, "bob"); });
    auto got = runPolls(clock, decided, -1, p);
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(errors::is(got.error(), ErrUndecided));
    EXPECT_EQ(got.error().message(), "e2ee: the peer's keys are not known yet, nothing is sent");
    EXPECT_EQ(clock.now() - start, kSealingWait);
  }
}

// A group just come into is neither plain nor sealed until its state and
// its epoch are known here: its files wait, and never leave in the clear.
TEST(SealingDecision, WaitsForAGroupJustComeIntoAndGivesUpAfterItsWait) {
  const auto ctx = concurrency::Context::background();
  {
    concurrency::ManualClock clock;
    PeerScript p;
    p.enteredGroups = {"g-new"};
    auto env = p.env(clock, ctx);
    auto decided = std::async(std::launch::async, [&] { return decideSealing(env, "g-new"); });
    auto got = runPolls(clock, decided, 3, [&p] {
      std::lock_guard lk(p.mu);
      p.encryptedGroups.insert("g-new");
      p.groupsWithKeys.insert("g-new");
      p.enteredGroups.clear();
    });
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_TRUE(*got);
  }
  {
    concurrency::ManualClock clock;
    PeerScript p;
    p.enteredGroups = {"g-new"};
    auto env = p.env(clock, ctx);
    const auto start = clock.now();
    auto decided = std::async(std::launch::async, [&] { return decideSealing(env, "g-new"); });
    auto got = runPolls(clock, decided, -1, p);
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(errors::is(got.error(), ErrNoGroupEpoch));
    EXPECT_EQ(clock.now() - start, kGroupEntryWait);
  }
}

std::vector<uint8_t> sealBytes(const std::vector<uint8_t>& plain) {
  e2ee::SpanReaderAt src(plain);
  auto r = e2ee::SealFile(src, static_cast<int64_t>(plain.size()), kKey, kFileID, 0);
  EXPECT_TRUE(r.ok());
  std::vector<uint8_t> out(static_cast<size_t>(e2ee::sealedFileSize(plain.size())));
  size_t at = 0;
  while (at < out.size()) {
    auto got = r->Read(std::span(out).subspan(at));
    at += got.n;
    if (!got.err.ok()) break;
  }
  EXPECT_EQ(at, out.size());
  return out;
}

TEST(SealedOpening, OpensIntoAFreshSafeName) {
  const auto plain = randomBytes(150'000, 3);  // three chunks
  const auto sealed = sealBytes(plain);
  struct Case {
    const char* name;
    std::vector<std::string> present;
    std::string display;
    std::string want;
  };
  const Case cases[] = {
      {"free name", {}, "photo.jpg", "photo.jpg"},
      {"two taken", {"photo.jpg", "photo 2.jpg"}, "photo.jpg", "photo 3.jpg"},
      {"last extension only", {"archive.tar.gz"}, "archive.tar.gz", "archive.tar 2.gz"},
      {"no extension", {"notes"}, "notes", "notes 2"},
      {"path from the peer", {}, "../../x", "x"},
      {"hidden file", {}, ".profile", "_profile"},
      {"control characters", {}, "a\nb.txt", "a_b.txt"},
      {"nothing", {}, "", "file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& p : c.present) writeFile(dir.path + "/" + p, {1});
    const std::string stream = dir.path + "/" + kFileID;
    writeFile(stream, sealed);
    auto opened = openSealedDownload(stream, kFileID, kKey, c.display);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(opened->path, dir.path + "/" + c.want);
    EXPECT_EQ(opened->size, static_cast<int64_t>(plain.size()));
    EXPECT_EQ(readFile(opened->path), plain);
    EXPECT_FALSE(std::filesystem::exists(stream));  // only the plain file remains
    EXPECT_EQ(listDir(dir.path).size(), c.present.size() + 1);
  }
}

TEST(SealedOpening, AStreamThatDoesNotAuthenticateLeavesNothing) {
  const auto sealed = sealBytes(randomBytes(150'000, 4));
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> key;
  };
  const Case cases[] = {
      {"cut after its first chunk",
       {sealed.begin(), sealed.begin() + static_cast<ptrdiff_t>(e2ee::kSealedFileChunkSize)},
       kKey},
      {"cut inside a chunk", {sealed.begin(), sealed.end() - 5}, kKey},
      {"empty", {}, kKey},
      {"another key", sealed, std::vector<uint8_t>(32, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string stream = dir.path + "/" + kFileID;
    writeFile(stream, c.stream);
    auto opened = openSealedDownload(stream, kFileID, c.key, "photo.jpg");
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(errors::is(opened.error(), e2ee::ErrFileDoesNotOpen)) << opened.error().message();
    EXPECT_TRUE(listDir(dir.path).empty());
  }
}

TEST(SealedOpening, AMissingStreamIsAnErrorThatCreatesNothing) {
  TempDir dir;
  auto opened = openSealedDownload(dir.path + "/gone", kFileID, kKey, "photo.jpg");
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(listDir(dir.path).empty());
}

}  // namespace
}  // namespace kandro::client
