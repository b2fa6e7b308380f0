// File names, types, ids and the compression decision.
#include <gtest/gtest.h>

#include <array>

#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/file_test_support.h"
#include "sdk/client/files/file_uuid.h"

namespace kandro::client {
namespace {

using namespace filetest;

TEST(FileNames, SanitizeReplacesOnlyTheNineCharacters) {
  EXPECT_EQ(sanitizeFileName("re: report?.pdf"), "re_ report_.pdf");
  EXPECT_EQ(sanitizeFileName("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(sanitizeFileName("..  ünï.txt"), "..  ünï.txt");
  EXPECT_EQ(sanitizeFileName(""), "");
  EXPECT_EQ(sanitizeFileName(baseName("a:b/c?.txt")), "c_.txt");
}

TEST(FileNames, LocalNamesFromTheNetworkAreSafe) {
  struct Case {
    const char* in;
    const char* want;
  };
  const std::array<Case, 15> cases{{
      {"../../x", "_____x"},
      {"/etc/passwd", "_etc_passwd"},
      {"a\nb", "a_b"},
      {"..", "__"},
      {".", "_"},
      {"", "file"},
      {".bashrc", "_bashrc"},
      {"a..b.txt", "a_b.txt"},
      {"tab\there\x7f.txt", "tab_here_.txt"},
      {"photo.jpg", "photo.jpg"},
      // Direction controls cannot make a name display as another extension.
      {"photo\u202Egpj.exe", "photogpj.exe"},
      {"a\u202A\u202B\u202C\u202Db.txt", "ab.txt"},
      {"\u2066\u2067\u2068x\u2069.pdf", "x.pdf"},
      // Nor can marks, invisible characters or a line break after a false end.
      {"keep \u2065\u202F\u200F\u061C\u200B.txt", "keep \u2065\u202F.txt"},
      {"invoice.pdf\u2028\u0085.exe", "invoice.pdf__.exe"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(safeLocalName(c.in), c.want);
  }
  std::string longName(400, 'n');
  std::string cut = safeLocalName(longName + ".pdf");
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
}

TEST(FileNames, PlacingNeverReplacesAFile) {
  TempDir dir;
  writeFile(dir.path + "/photo.jpg", {1});
  auto second = createUniqueFile(dir.path, "photo.jpg");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->path, dir.path + "/photo 2.jpg");
  auto third = createUniqueFile(dir.path, "photo.jpg");
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->path, dir.path + "/photo 3.jpg");
  EXPECT_EQ(readFile(dir.path + "/photo.jpg"), std::vector<uint8_t>{1});
  // A rename onto a taken name takes the next free one.
  auto moved = renameUnique(third->path, dir.path, "photo.jpg");
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, dir.path + "/photo 3.jpg");
  auto other = createUniqueFile(dir.path, "id-1");
  ASSERT_TRUE(other.ok());
  auto renamed = renameUnique(other->path, dir.path, "photo.jpg");
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(*renamed, dir.path + "/photo 4.jpg");
  EXPECT_EQ(listDir(dir.path),
            (std::vector<std::string>{"photo 2.jpg", "photo 3.jpg", "photo 4.jpg", "photo.jpg"}));
}

TEST(FileNames, MimeTypeByExtension) {
  struct Case {
    const char* path;
    const char* mime;
  };
  const std::array<Case, 8> cases{{
      {"photo.JPG", "image/jpeg"},
      {"archive.tar.gz", "application/x-tar"},
      {"notes", "application/octet-stream"},
      {"dir.old/readme", "application/octet-stream"},
      {"name.", "application/octet-stream"},
      {".png", "image/png"},
      {"page.HTML", "text/html"},
      {"doc.pdf", "application/octet-stream"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(determineMIMEType(c.path), c.mime);
  }
}

TEST(FileNames, UUIDForms) {
  struct Case {
    std::string id;
    std::string err;  // empty: accepted
  };
  const std::string u = "123e4567-e89b-42d3-a456-426614174000";
  const std::array<Case, 7> cases{{
      {u, ""},
      {"URN:uuid:" + u, ""},
      {"{" + u + "}", ""},
      {"123e4567e89b42d3a456426614174000", ""},
      {u.substr(0, 35), "invalid UUID length: 35"},
      {"urn:uuix:" + u, "invalid urn prefix: \"urn:uuix:\""},
      {"123e4567-e89b-42d3-a456_426614174000", "invalid UUID format"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(parseUUID(c.id).message(), c.err);
  }
}

TEST(FileNames, ProgressForApps) {
  FileTransferProgressEvent up{"upload", "f", "n", 100, 100, false};
  EXPECT_EQ(up.ForApps().Done, 99);
  up.Finished = true;
  EXPECT_EQ(up.ForApps().Done, 100);
  EXPECT_EQ((FileTransferProgressEvent{"upload", "f", "n", 0, 0, false}.ForApps().Done), 0);
  EXPECT_EQ((FileTransferProgressEvent{"download", "f", "n", 7, 7, false}.ForApps().Done), 7);
}

TEST(FileNames, CompressionDecision) {
  auto c = newClientWith({WithLogger(std::make_shared<logger::SilentLogger>())},
                         [](const transport::Options&) {
                           return Result<std::unique_ptr<transport::Transport>>(
                               std::make_unique<testsupport::RecordingTransport>());
                         });
  ASSERT_TRUE(c.ok());
  TempDir dir;
  writeFile(dir.path + "/small.bin", randomBytes(1024, 1));
  writeFile(dir.path + "/random.bin", randomBytes(1 << 20, 2));
  writeFile(dir.path + "/log.bin", textBytes(1 << 20));
  struct Case {
    const char* name;
    std::string mime;
    std::string path;
    int64_t size;
    bool compress;
  };
  const std::array<Case, 7> cases{{
      {"small random", "application/octet-stream", dir.path + "/small.bin", 1024, true},
      {"large random", "application/octet-stream", dir.path + "/random.bin", 1 << 20, false},
      {"large text", "application/octet-stream", dir.path + "/log.bin", 1 << 20, true},
      {"image", "image/png", dir.path + "/log.bin", 1 << 20, false},
      {"svg", "image/svg+xml", dir.path + "/random.bin", 1 << 20, true},
      {"text", "TEXT/plain", dir.path + "/random.bin", 1 << 20, true},
      {"unreadable", "application/pdf", dir.path + "/missing.pdf", 1 << 20, false},
  }};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto [compress, method] = (*c)->files().decideCompression(k.mime, k.path, k.size);
    EXPECT_EQ(compress, k.compress);
    EXPECT_EQ(method, k.compress ? "zstd" : "");
  }
  (void)(*c)->Close();
}

}  // namespace
}  // namespace kandro::client
