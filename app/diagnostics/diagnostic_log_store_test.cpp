#include "app/diagnostics/diagnostic_log_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QVariant>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/diagnostics/upload_file_name.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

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

// A clock the test moves by hand; read on the store's queue.
class FakeClock {
 public:
  explicit FakeClock(std::int64_t ms) : ms_(std::make_shared<std::atomic<std::int64_t>>(ms)) {}
  DiagnosticLogStore::Clock clock() const {
    return [ms = ms_] {
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms->load()));
    };
  }
  void advance(std::chrono::milliseconds by) { ms_->fetch_add(by.count()); }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> ms_;
};

// 2026-12-16T07:55:14Z
constexpr std::int64_t kStartMs = 1'797'407'714'000;

class LogStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
    std::filesystem::create_directories(root_.path() / "export");
  }
  DiagnosticLogStore::Paths paths() const {
    return {root_.path() / "data" / "diagnostic-log", root_.path() / "export",
            root_.path() / "data"};
  }
  std::unique_ptr<DiagnosticLogStore> makeStore(bool enabled = true) {
    return std::make_unique<DiagnosticLogStore>(paths(), enabled, clock_.clock());
  }
  std::filesystem::path dir() const { return paths().directory; }
  // Names of the log directory's entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir(), ec)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void makeFile(const std::string& name, std::uintmax_t size, const std::string& text = {}) const {
    std::filesystem::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << text;
    if (size > text.size()) std::filesystem::resize_file(dir() / name, size);
  }
  static std::string ms(std::int64_t at) { return std::to_string(at) + ".log"; }

  TempFolder root_;
  FakeClock clock_{kStartMs};
};

TEST_F(LogStoreTest, LaunchOpensAFileNamedByTheMillisecondsWithTheLaunchLine) {
  auto store = makeStore();
  store->start();
  store->write("[07:55:14] hello");
  EXPECT_EQ(names(), std::vector<std::string>{ms(kStartMs)});
  EXPECT_EQ(contents(ms(kStartMs)), "=== launch 2026-12-16T07:55:14Z ===\n[07:55:14] hello\n");
  EXPECT_EQ(store->readAll(), contents(ms(kStartMs)));

  // A second launch in the same millisecond takes the next number.
  store = makeStore();
  store->start();
  EXPECT_EQ(names(), (std::vector<std::string>{ms(kStartMs), ms(kStartMs + 1)}));
}

TEST_F(LogStoreTest, StartRemovesExportCopiesAndLegacyLogsOnly) {
  const auto exports = root_.path() / "export";
  for (const char* name : {"kandro-logs-2026-01-01_000000.log", "kandro-logs-x", "other.log"}) {
    std::ofstream(exports / name) << "x";
  }
  std::filesystem::create_directories(root_.path() / "data");
  for (const char* name : {"activity-0.log", "activity-3.log", "activity-4.log"}) {
    std::ofstream(root_.path() / "data" / name) << "x";
  }
  makeStore()->start();
  EXPECT_FALSE(std::filesystem::exists(exports / "kandro-logs-2026-01-01_000000.log"));
  EXPECT_FALSE(std::filesystem::exists(exports / "kandro-logs-x"));
  EXPECT_TRUE(std::filesystem::exists(exports / "other.log"));
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "data" / "activity-0.log"));
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "data" / "activity-3.log"));
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "data" / "activity-4.log"));
}

TEST_F(LogStoreTest, RotatesBySizeAndByAge) {
  struct Case {
    const char* name;
    std::int64_t secondLineBytes;    // with its line feed
    std::chrono::milliseconds wait;  // before the second line
    bool newFile;
    std::size_t files;  // afterwards (opening a file prunes expired ones)
  };
  constexpr std::int64_t kFirst = 100;
  const std::array<Case, 5> cases{{
      {"exactly fills the file", DiagnosticLogStore::kMaxFileBytes - kFirst, {}, false, 1},
      {"one byte over", DiagnosticLogStore::kMaxFileBytes - kFirst + 1, {}, true, 2},
      {"longer than a whole file", DiagnosticLogStore::kMaxFileBytes + 10, {}, true, 2},
      {"opened exactly 7 days ago", 10, std::chrono::seconds(604'800), false, 1},
      {"opened 7 days and 1 ms ago", 10,
       std::chrono::seconds(604'800) + std::chrono::milliseconds(1), true, 1},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir());
    auto store = makeStore();
    const auto firstFile = ms(clock_.clock()().time_since_epoch() / std::chrono::milliseconds(1));
    store->write(std::string(kFirst - 1, 'a'));
    clock_.advance(c.wait);
    const std::string second(static_cast<std::size_t>(c.secondLineBytes - 1), 'b');
    store->write(second);
    const auto files = names();
    ASSERT_EQ(files.size(), c.files);
    if (c.newFile) {
      EXPECT_NE(files.back(), firstFile);
      // The line goes whole into the fresh file, whatever its length.
      EXPECT_EQ(contents(files.back()), second + "\n");
      store->write("next");
      EXPECT_EQ(names().size(),
                c.files + (c.secondLineBytes > DiagnosticLogStore::kMaxFileBytes - 5 ? 1 : 0));
    } else {
      EXPECT_EQ(files[0], firstFile);
      EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir() / files[0])),
                kFirst + c.secondLineBytes);
    }
    clock_.advance(std::chrono::seconds(1));
  }
}

TEST_F(LogStoreTest, PruneKeepsTheBudgetAndTheNewestFile) {
  constexpr std::int64_t kBudget = 9'437'184;  // total minus one file
  const std::int64_t old = kStartMs - 1000;
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> files;  // (started ms, size)
    std::vector<std::int64_t> kept;                            // started ms of survivors
  };
  const std::int64_t week = 604'800'000;
  const std::array<Case, 5> cases{{
      {"at the budget", {{old - 2, kBudget - 100}, {old - 1, 100}}, {old - 2, old - 1}},
      {"one byte over", {{old - 2, kBudget - 99}, {old - 1, 100}}, {old - 1}},
      {"oldest first until under",
       {{old - 4, 5'000'000}, {old - 3, 5'000'000}, {old - 2, 5'000'000}, {old - 1, 100}},
       {old - 2, old - 1}},
      // The launch file is made after this prune; alone, a huge file is kept
      // until then and goes when the new file pushes the pair over the budget.
      {"a single huge file, then the launch file", {{old - 1, 3 * kBudget}}, {}},
      {"past the age except the newest",
       {{kStartMs - week - 2, 10}, {kStartMs - week, 10}, {kStartMs - week - 1, 10}},
       {kStartMs - week}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir());
    for (const auto& [started, size] : c.files) makeFile(ms(started), size);
    makeStore()->start();
    std::vector<std::string> expected;
    for (auto k : c.kept) expected.push_back(ms(k));
    expected.push_back(ms(kStartMs));  // the launch file
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
  }
}

TEST_F(LogStoreTest, ReadAllIsOldestFirstAndSkipsOtherEntriesAndBadText) {
  makeFile("20.log", 0, "second ✓\n");
  makeFile("3.log", 0, "first\n");
  makeFile("25.log", 0, std::string("bad \xff\xfe\n"));
  makeFile("30.log", 0, "third\n");
  makeFile("notes.log", 0, "not a log\n");
  makeFile("40.txt", 0, "not a log\n");
  makeFile("nan.log", 0, "not a log\n");
  auto store = makeStore();
  EXPECT_EQ(store->readAll(), "first\nsecond ✓\nthird\n");
  // Every log file counts, the one that cannot be read as text too.
  EXPECT_EQ(store->totalBytes(), 6 + 11 + 7 + 6);

  store->clear();
  EXPECT_FALSE(std::filesystem::exists(dir()));
  EXPECT_EQ(store->readAll(), "");
  EXPECT_EQ(store->totalBytes(), 0);
}

TEST_F(LogStoreTest, SwitchingOffRemovesTheLogAndWritesNothing) {
  auto store = makeStore();
  store->write("kept while on");
  std::ofstream(root_.path() / "export" / "kandro-logs-a.log") << "x";
  store->setEnabled(false);
  EXPECT_FALSE(store->isEnabled());
  EXPECT_FALSE(std::filesystem::exists(dir()));
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "export" / "kandro-logs-a.log"));
  store->write("dropped");
  EXPECT_FALSE(std::filesystem::exists(dir()));
  EXPECT_EQ(store->totalBytes(), 0);

  // The choice is stored; a launch with logging off removes an old log.
  EXPECT_FALSE(DiagnosticLogStore::isEnabledSetting());
  makeFile(ms(1), 0, "left over\n");
  store = makeStore(DiagnosticLogStore::isEnabledSetting());
  store->start();
  EXPECT_FALSE(std::filesystem::exists(dir()));

  // On again: no file until a line comes, and no launch line then.
  store->setEnabled(true);
  EXPECT_FALSE(std::filesystem::exists(dir()));
  store->write("back");
  EXPECT_EQ(store->readAll(), "back\n");
}

TEST_F(LogStoreTest, ClearKeepsLoggingOnAndTheNextLineStartsANewFile) {
  auto store = makeStore();
  store->start();
  store->write("before");
  store->clear();
  EXPECT_TRUE(store->isEnabled());
  EXPECT_EQ(store->totalBytes(), 0);
  clock_.advance(std::chrono::milliseconds(5));
  store->write("after");
  EXPECT_EQ(names(), std::vector<std::string>{ms(kStartMs + 5)});
  EXPECT_EQ(store->readAll(), "after\n");
}

TEST_F(LogStoreTest, RemovingSentFilesKeepsLinesLoggedMeanwhile) {
  auto store = makeStore();
  store->write("sent");
  const auto sent = store->closeCurrentFile();
  ASSERT_EQ(sent.size(), 1u);
  clock_.advance(std::chrono::milliseconds(1));
  store->write("logged during the upload");
  store->removeFiles(sent);
  EXPECT_EQ(store->readAll(), "logged during the upload\n");
}

TEST_F(LogStoreTest, EnabledSettingIsTrueUnlessAStoredFalse) {
  struct Case {
    const char* name;
    std::optional<QVariant> stored;
    bool enabled;
  };
  const std::array<Case, 5> cases{{
      {"absent", std::nullopt, true},
      {"true", QVariant(true), true},
      {"false", QVariant(false), false},
      {"a number", QVariant(0), true},
      {"a text", QVariant(QStringLiteral("off")), true},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto settings = app::openUserSettings();
      settings->remove(app::stored::kDiagnosticLogEnabled.key);
      if (c.stored) settings->setValue(app::stored::kDiagnosticLogEnabled.name(), *c.stored);
    }
    EXPECT_EQ(DiagnosticLogStore::isEnabledSetting(), c.enabled);
  }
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
