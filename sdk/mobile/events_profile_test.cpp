// The profile, avatar, profile-media and contacts answers as the app
// receives them: byte-exact documents, bytes beside the document, and no
// fallback to another callback.
#include "sdk/mobile/events_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pkg/frame/json_record_impl.h"

namespace kandro::mobile {
namespace {

struct Seen {
  std::vector<std::string> calls;
  static Seen& of(void* ctx) { return *static_cast<Seen*>(ctx); }
};

void onDoc(char* doc, void* ctx) { Seen::of(ctx).calls.push_back(std::string("doc ") + doc); }
void onBytes(char* doc, unsigned char* data, int len, void* ctx) {
  std::string bytes = data ? std::string(reinterpret_cast<char*>(data), len) : "NULL";
  Seen::of(ctx).calls.push_back(std::string(doc) + " [" + bytes + "] " + std::to_string(len));
}

frame::ProfileResponse answer(std::string_view json) {
  auto r = frame::decodeJson<frame::ProfileResponse>(json);
  EXPECT_TRUE(r.ok()) << r.error().message();
  return r.ok() ? *r : frame::ProfileResponse{};
}

TEST(ProfileDocuments, KeepRecordOrderAndLeaveEmptyKeysOut) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  const std::array cases{
      Case{"profile view with embedded data",
           R"({"username":"alice","req_id":"p1","op":"result","profile":{"email":"a@x",)"
           R"("updated_at":7,"rev":2,"username":"alice","fields":{"name":{"public":true,)"
           R"("value":"<Al>"}},"avatar":{"public":false,"rev":3}}})",
           R"({"op":"result","req_id":"p1","username":"alice","profile":{"username":"alice",)"
           R"("rev":2,"updated_at":7,"fields":{"name":{"value":"\u003cAl\u003e","public":true}},)"
           R"("avatar":{"rev":3,"public":false},"email":"a@x"}})"},
      Case{"batch with gone users", R"({"op":"result","req_id":"p4","gone":["zed"],"x":1})",
           R"({"op":"result","req_id":"p4","gone":["zed"]})"},
      Case{"not modified", R"({"op":"result","req_id":"p5","not_modified":true})",
           R"({"op":"result","req_id":"p5","not_modified":true})"},
      Case{"thumbnails stay inside",
           R"({"op":"media_thumbs","req_id":"m9","thumbs":[{"id":"pm-1","data":"AAE="}]})",
           R"({"op":"media_thumbs","req_id":"m9","thumbs":[{"id":"pm-1","data":"AAE="}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(profileAnswerJSON(answer(c.in)), c.want);
  }
}

TEST(ContactsDocuments, KeepRecordOrderAndAlwaysPresentKeys) {
  auto r = frame::decodeJson<frame::ContactsResponse>(
      R"({"error":"","more":true,"cursor":{"seq":9,"stream_created":1},"req_id":"c2",)"
      R"("op":"changes","contacts":[{"updated_at":5,"kandro_id":"bob","phones":["+1"]}],)"
      R"("rejected":[{"error":"stale","index":0}],"privacy":{"hide_activity":false}})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(contactsAnswerJSON(*r),
            R"({"op":"changes","req_id":"c2","contacts":[{"kandro_id":"bob","phones":["+1"],)"
            R"("updated_at":5}],"cursor":{"seq":9,"stream_created":1},"more":true,)"
            R"("rejected":[{"index":0,"error":"stale"}],"privacy":{"hide_activity":false}})");
}

TEST(AnswerAdapters, CarryBytesBesideTheDocument) {
  struct Case {
    const char* name;
    bool media;  // the profile-media adapter instead of the avatar adapter
    const char* in;
    const char* want;
  };
  const std::array cases{
      Case{"avatar bytes", false,
           R"({"op":"avatar","req_id":"a3","username":"bob","avatar_rev":2,"avatar":"aGk="})",
           R"({"op":"avatar","req_id":"a3","username":"bob","avatar_rev":2} [hi] 2)"},
      Case{"refused avatar fetch", false, R"({"op":"error","req_id":"a7","error":"no avatar"})",
           R"({"op":"error","req_id":"a7","error":"no avatar"} [NULL] 0)"},
      Case{"media bytes", true, R"({"op":"media","req_id":"m2","media_id":"x","media":"aGk="})",
           R"({"op":"media","req_id":"m2","media_id":"x"} [hi] 2)"},
      Case{"thumbnails without bytes", true,
           R"({"op":"media_thumbs","req_id":"m3","thumbs":[{"id":"x","data":""}]})",
           R"({"op":"media_thumbs","req_id":"m3","thumbs":[{"id":"x","data":""}]} [NULL] 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    Entry e;
    void* ctx = &seen;
    setPair(e, &ClientCallbacks::onAvatarResult, &ClientCallbacks::onAvatarResultUD, &onBytes,
            c.media ? nullptr : ctx);
    setPair(e, &ClientCallbacks::onMediaResult, &ClientCallbacks::onMediaResultUD, &onBytes,
            c.media ? ctx : nullptr);
    if (c.media) {
      onProfileMediaResultAdapter(e, answer(c.in));
    } else {
      onAvatarResultAdapter(e, answer(c.in));
    }
    EXPECT_EQ(seen.calls, std::vector<std::string>{c.want});
  }
}

TEST(AnswerAdapters, AnswerWithoutItsCallbackIsDropped) {
  Seen seen;
  Entry e;
  setPair(e, &ClientCallbacks::onProfileResult, &ClientCallbacks::onProfileResultUD, &onDoc,
          static_cast<void*>(&seen));
  onAvatarResultAdapter(e, answer(R"({"op":"avatar","req_id":"a1","avatar":"aGk="})"));
  onProfileMediaResultAdapter(e, answer(R"({"op":"media","req_id":"m2"})"));
  onContactsChangesAdapter(e, frame::ContactsResponse{.Op = "changes"});
  EXPECT_TRUE(seen.calls.empty());
  onProfileResultAdapter(e, answer(R"({"op":"avatar_put","req_id":"p3","avatar_rev":1})"));
  EXPECT_EQ(seen.calls,
            std::vector<std::string>{R"(doc {"op":"avatar_put","req_id":"p3","avatar_rev":1})"});
}

}  // namespace
}  // namespace kandro::mobile
