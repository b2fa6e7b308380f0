// Test helper: an SQLite file system layer over the platform's own that can
// act as a full disk and as a place where some files or folders may not be
// written. Test-only; not part of the library.
//
// While a `FaultVfs` lives it is SQLite's default layer for the whole process,
// so every store opened by the code under test goes through it; destroying it
// restores the previous default. The write permission it denies is answered
// the way the platform answers a file without write permission for an
// ordinary user (the access check says no, a read-write open falls back to a
// read-only one, new files in a denied folder cannot be made), which the tests
// need because they run as root, for whom the platform ignores file modes.
//
// Thread safety: one instance at a time; set it up before the stores open.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>

namespace kandro::store::testing {

class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // While set, every write and every growth of a file fails with SQLITE_FULL.
  void setDiskFull(bool full);
  // The file or folder at `path` may no longer be written.
  void denyWrite(const std::filesystem::path& path);

  bool diskFull() const { return diskFull_; }
  bool writeDenied(const std::string& path) const;

 private:
  sqlite3_vfs vfs_{};
  sqlite3_vfs* base_ = nullptr;
  bool diskFull_ = false;
  std::set<std::string> denied_;
};

}  // namespace kandro::store::testing
