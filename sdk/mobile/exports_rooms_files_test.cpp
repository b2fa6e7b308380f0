// The room and file-transfer exports against the loopback service: the
// frames the room exports queue, their log lines, and the refusals and log
// lines of the file exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sdk/mobile/connected_fixture_for_test.h"
#include "testing/service/file_routes.h"

namespace kandro::mobile {
namespace {

using namespace testsupport;
using RoomExports = ConnectedClient;
using FileExports = ConnectedClient;

TEST_F(RoomExports, EachQueuesItsFrame) {
  struct Case {
    const char* name;
    std::function<int()> call;
    uint16_t type;
    uint8_t flags;
    const char* want;
  };
  const std::vector<Case> cases{
      {"create", [&] { return Kandro_CreateRoom(h, text("r1"), text("Name"), nullptr, text("")); },
       31, 0, R"({"room_id":"r1","name":"Name"})"},
      {"list", [&] { return Kandro_GetRoomList(h); }, 19, 0, ""},
      {"search with an empty query", [&] { return Kandro_SearchUsers(h, text("")); }, 25, 0,
       R"({"prefix":""})"},
      {"new description only",
       [&] { return Kandro_UpdateRoomMeta(h, text("r1"), text(""), text("d")); }, 32, 0,
       R"({"room_id":"r1","desc":"d"})"},
      {"nothing to update", [&] { return Kandro_UpdateRoomMeta(h, text("r1"), nullptr, nullptr); },
       32, 0, R"({"room_id":"r1"})"},
      {"kick without reason",
       [&] { return Kandro_KickMember(h, text("r1"), text("bob"), nullptr); }, 33, 0,
       R"({"room_id":"r1","user_id":"bob"})"},
      {"role", [&] { return Kandro_ChangeRole(h, text("r1"), text("bob"), text("admin")); }, 34, 0,
       R"({"room_id":"r1","user_id":"bob","new_role":"admin"})"},
      {"join", [&] { return Kandro_JoinRoom(h, text("r2")); }, 17, 0, R"({"room_id":"r2"})"},
      {"leave", [&] { return Kandro_LeaveRoom(h, text("r2")); }, 18, 0, R"({"room_id":"r2"})"},
      {"delete", [&] { return Kandro_DeleteRoom(h, text("r1")); }, 35, 0, R"({"room_id":"r1"})"},
      {"typing off goes low", [&] { return Kandro_SendTyping(h, text("r1"), 0); }, 23, 8,
       R"({"room_id":"r1","typing":false})"},
  };
  std::vector<uint16_t> types;
  std::vector<std::string> want;
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    types.push_back(c.type);
    want.push_back(std::to_string(c.type) + "/" + std::to_string(c.flags) + " " + c.want);
  }
  // The send queues of different priorities keep no order between them.
  std::vector<std::string> got;
  for (const auto& f : framesFrom("alice", types, cases.size())) {
    got.push_back(std::to_string(f.type) + "/" + std::to_string(f.flags) + " " + f.payload);
  }
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(log.containing("mobile: JoinRoom success"),
            std::vector<std::string>{"INFO mobile: JoinRoom success handle=" + std::to_string(h) +
                                     " room_id=r2"});
  EXPECT_EQ(log.containing("mobile: LeaveRoom success").size(), 1u);
}

TEST_F(RoomExports, UnknownHandlesFailAndOnlyJoinAndLeaveSaySo) {
  const unsigned long long unknown = h + 1000;
  const std::string handle = std::to_string(unknown);
  EXPECT_EQ(Kandro_KickMember(unknown, text("r"), text("u"), text("")), -1);
  EXPECT_EQ(Kandro_CreateRoom(unknown, text("r"), nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(Kandro_SendTyping(unknown, text("r"), 1), -1);
  EXPECT_TRUE(log.containing("unknown handle").empty());
  EXPECT_EQ(Kandro_JoinRoom(unknown, text("r")), -1);
  EXPECT_EQ(Kandro_LeaveRoom(unknown, text("r")), -1);
  EXPECT_EQ(log.containing("unknown handle"),
            (std::vector<std::string>{"ERROR mobile: JoinRoom: unknown handle handle=" + handle,
                                      "ERROR mobile: LeaveRoom: unknown handle handle=" + handle}));
  Kandro_SetOnSwarmEvent(unknown, nullptr, nullptr);
}

TEST_F(FileExports, RefusedMediaDocumentsStartNoUpload) {
  const std::string file = std::filesystem::temp_directory_path() / "kandro-media-refused.bin";
  std::ofstream(file) << "data";
  struct Case {
    const char* name;
    const char* meta;
    std::string line;  // the start of the one error line
  };
  const std::vector<Case> cases{
      {"absent document", nullptr, "ERROR mobile: SendMedia bad meta"},
      {"no file id", R"({"type":"photo"})", "ERROR mobile: SendMedia bad meta"},
      {"empty file id", R"({"file_id":""})", "ERROR mobile: SendMedia bad meta"},
      {"not JSON", "{file", "ERROR mobile: SendMedia bad meta err="},
      {"file id that is not a UUID", R"({"file_id":"f-1"})",
       "ERROR mobile: SendMedia failed file_id=f-1 err=media file id must be a UUID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(Kandro_SendMedia(h, text("bob"), text(file), const_cast<char*>(c.meta)), -1);
    auto lines = log.containing("mobile: SendMedia");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
  }
  // Exactly "bad meta" when only the file id was missing: no err field.
  log.clear();
  EXPECT_EQ(Kandro_SendMedia(h, text("bob"), text(file), text("{}")), -1);
  EXPECT_EQ(log.containing("mobile: SendMedia"),
            std::vector<std::string>{"ERROR mobile: SendMedia bad meta"});
  EXPECT_TRUE(service->core().files().uploadChunks("f-1").empty());
  std::remove(file.c_str());
}

TEST_F(FileExports, CancelWithoutTransferNamesTheFile) {
  const std::string id = "0b7f5a9e-6d3c-4c8e-9a51-2f4e8d1c7b30";
  const std::string handle = std::to_string(h);
  EXPECT_EQ(Kandro_CancelUpload(h, text(id)), -1);
  EXPECT_EQ(Kandro_CancelDownload(h, text(id)), -1);
  EXPECT_EQ(log.containing(" failed handle="),
            (std::vector<std::string>{
                "ERROR mobile: CancelUpload failed handle=" + handle + " file_id=" + id +
                    " err=no upload session found for fileID=" + id,
                "ERROR mobile: CancelDownload failed handle=" + handle + " file_id=" + id +
                    " err=no download session found for fileID=" + id}));
  EXPECT_EQ(Kandro_CancelUpload(h + 1000, text(id)), -1);
  EXPECT_EQ(log.containing("mobile: CancelUpload: unknown handle").size(), 1u);
}

TEST_F(FileExports, BackgroundSendersOnlyLog) {
  Kandro_SendFileWithIDAsync(h, text("bob"), text("/nonexistent"), text("not-a-uuid"));
  EXPECT_TRUE(
      log.waitFor("mobile: SendFileWithIDAsync failed target=bob file_id=not-a-uuid "
                  "err=file id must be a UUID"));
  // Unknown handles return without a trace.
  Kandro_SendFileAsync(h + 1000, text("bob"), text("/nonexistent"));
  Kandro_SendDiagnosticLogAsync(h + 1000, text("/nonexistent"));
  EXPECT_EQ(Kandro_DownloadMedia(h + 1000, text("x"), text("photo")), -1);
}

TEST_F(FileExports, SecondDownloadWhileTheFirstRunsSendsNoRequest) {
  LogCapture bobLog;
  const auto tmp = std::filesystem::temp_directory_path() / "kandro-dl-twice";
  std::filesystem::create_directories(tmp / "in");
  const std::string src = tmp / "payload.bin";
  std::ofstream(src, std::ios::binary) << std::string(200000, 'k');
  unsigned long long bob =
      connect("tok-b", &bobLog, R"(,"download_dir":")" + (tmp / "in").string() + "\"");
  const std::string id = "6f1c2d3e-4b5a-4978-8a6b-5c4d3e2f1a0b";
  ASSERT_EQ(Kandro_SendMedia(h, text("bob"), text(src),
                             text(R"({"file_id":")" + id + R"(","type":"file"})")),
            0);
  service->core().files().pauseDownloadsAfter(1);
  EXPECT_EQ(Kandro_DownloadFile(bob, text(id)), 0);
  EXPECT_EQ(Kandro_DownloadFile(bob, text(id)), 0);
  auto requests = framesFrom("bob", {247}, 1);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(bobLog.containing("mobile: Kandro_DownloadFile: DownloadFile returned OK").size(), 2u);
  EXPECT_EQ(Kandro_CancelDownload(bob, text(id)), 0);
  EXPECT_TRUE(bobLog.waitFor("mobile: CancelDownload success"));
  std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace kandro::mobile
