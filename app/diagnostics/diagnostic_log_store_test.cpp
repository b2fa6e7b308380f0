#include "app/diagnostics/diagnostic_log_store.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/diagnostics/upload_file_name.h"

namespace kandro::diagnostics {
namespace {

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kandro-diag-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string writeAndRead(DiagnosticLogStore& store, const std::vector<std::string>& lines) {
  std::string all;
  store.queue().sync([&] {
    for (const auto& l : lines) store.write(l);
    all = store.readAll();
  });
  return all;
}

TEST(DiagnosticLogStore, AppendsLinesWithLineFeedsWhileEnabled) {
  TempFolder dir;
  DiagnosticLogStore store(dir.path() / "logs", true);
  EXPECT_EQ(writeAndRead(store, {"[09:05:07] one", "", "two ✓"}), "[09:05:07] one\n\ntwo ✓\n");
}

TEST(DiagnosticLogStore, DisabledStoreDropsLinesAndCreatesNoFile) {
  TempFolder dir;
  DiagnosticLogStore store(dir.path() / "logs", false);
  EXPECT_EQ(writeAndRead(store, {"dropped"}), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "logs" / "kandro.log"));
}

TEST(DiagnosticLogStore, RotationKeepsTwoFilesOldestFirst) {
  TempFolder dir;
  // Each line is 6 bytes with its line feed; the limit rotates after two.
  DiagnosticLogStore store(dir.path() / "logs", true, 12);
  EXPECT_EQ(writeAndRead(store, {"line1", "line2", "line3"}), "line1\nline2\nline3\n");
  // The next rotation drops the oldest lines.
  EXPECT_EQ(writeAndRead(store, {"line4", "line5"}), "line3\nline4\nline5\n");
}

TEST(DiagnosticLogStore, ReadAllOfAnEmptyFolderIsEmpty) {
  TempFolder dir;
  DiagnosticLogStore store(dir.path() / "missing", true);
  std::string all = "x";
  ASSERT_TRUE(store.queue().sync([&] { all = store.readAll(); }));
  EXPECT_EQ(all, "");
}

TEST(SerialQueue, RunsBlocksInOrderAndRefusesSyncFromItself) {
  SerialQueue q;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) q.async([&order, i] { order.push_back(i); });
  bool nested = true;
  ASSERT_TRUE(q.sync([&] {
    nested = q.sync([] {});
    order.push_back(5);
  }));
  EXPECT_FALSE(nested);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SerialQueue, DestructorRunsQueuedBlocks) {
  std::atomic<int> ran{0};
  {
    SerialQueue q;
    for (int i = 0; i < 10; ++i) q.async([&] { ran.fetch_add(1); });
  }
  EXPECT_EQ(ran.load(), 10);
}

TEST(UploadFileName, KeepsOnlyAShortAlphanumericExtension) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const std::array<Case, 9> cases{{
      {"plain", "/home/u/Secret Report.PDF", "file.pdf"},
      {"bare name", "photo.jpeg", "file.jpeg"},
      {"eight characters", "a.abcdefgh", "file.abcdefgh"},
      {"nine characters", "a.abcdefghi", "file"},
      {"no extension", "/tmp/README", "file"},
      {"trailing dot", "name.", "file"},
      {"punctuation", "x.tar-gz", "file"},
      {"non-ascii letter", "x.pdé", "file"},
      {"dot in folder only", "/a.b/name", "file"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(uploadFileName(c.input), c.expected);
  }
}

}  // namespace
}  // namespace kandro::diagnostics
