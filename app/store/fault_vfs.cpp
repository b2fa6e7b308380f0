#include "app/store/fault_vfs.h"

#include <cstring>
#include <stdexcept>

namespace kandro::store::testing {
namespace {

FaultVfs* active = nullptr;

// Our file object: the platform layer's file object follows it in memory.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int fileClose(sqlite3_file* f) {
  sqlite3_file* r = realOf(f);
  return r->pMethods != nullptr ? r->pMethods->xClose(r) : SQLITE_OK;
}
int fileRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  return realOf(f)->pMethods->xRead(realOf(f), buf, n, off);
}
int fileWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  if (active != nullptr && active->diskFull()) return SQLITE_FULL;
  return realOf(f)->pMethods->xWrite(realOf(f), buf, n, off);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_int64 now = 0;
  if (active != nullptr && active->diskFull() &&
      realOf(f)->pMethods->xFileSize(realOf(f), &now) == SQLITE_OK && size > now) {
    return SQLITE_FULL;
  }
  return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
  return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int fileLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int fileUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int fileCheckReserved(sqlite3_file* f, int* out) {
  return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fileDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int fileShmUnmap(sqlite3_file* f, int del) {
  return realOf(f)->pMethods->xShmUnmap(realOf(f), del);
}
int fileFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
  return realOf(f)->pMethods->xFetch(realOf(f), off, n, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return realOf(f)->pMethods->xUnfetch(realOf(f), off, p);
}

const sqlite3_io_methods kMethods = {
    3,           fileClose,  fileRead,    fileWrite,         fileTruncate, fileSync,
    fileSize,    fileLock,   fileUnlock,  fileCheckReserved, fileControl,  fileSectorSize,
    fileDevice,  fileShmMap, fileShmLock, fileShmBarrier,    fileShmUnmap, fileFetch,
    fileUnfetch,
};

sqlite3_vfs* baseVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* ff = reinterpret_cast<FaultFile*>(f);
  ff->base.pMethods = nullptr;
  ff->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(FaultFile));
  std::memset(ff->real, 0, static_cast<std::size_t>(baseVfs(vfs)->szOsFile));
  if (name != nullptr && active != nullptr && active->writeDenied(name) &&
      (flags & SQLITE_OPEN_READWRITE) != 0) {
    // What the platform does for a file without write permission: an existing
    // database opens read-only, nothing new can be made.
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0) return SQLITE_CANTOPEN;
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  int rc = baseVfs(vfs)->xOpen(baseVfs(vfs), name, ff->real, flags, outFlags);
  if (ff->real->pMethods != nullptr) ff->base.pMethods = &kMethods;
  return rc;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return baseVfs(vfs)->xDelete(baseVfs(vfs), name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int what, int* out) {
  int rc = baseVfs(vfs)->xAccess(baseVfs(vfs), name, what, out);
  if (rc == SQLITE_OK && what == SQLITE_ACCESS_READWRITE && active != nullptr &&
      active->writeDenied(name)) {
    *out = 0;
  }
  return rc;
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return baseVfs(vfs)->xFullPathname(baseVfs(vfs), name, n, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
  return baseVfs(vfs)->xDlOpen(baseVfs(vfs), name);
}
void vfsDlError(sqlite3_vfs* vfs, int n, char* out) {
  baseVfs(vfs)->xDlError(baseVfs(vfs), n, out);
}
void (*vfsDlSym(sqlite3_vfs* vfs, void* h, const char* sym))(void) {
  return baseVfs(vfs)->xDlSym(baseVfs(vfs), h, sym);
}
void vfsDlClose(sqlite3_vfs* vfs, void* h) { baseVfs(vfs)->xDlClose(baseVfs(vfs), h); }
int vfsRandomness(sqlite3_vfs* vfs, int n, char* out) {
  return baseVfs(vfs)->xRandomness(baseVfs(vfs), n, out);
}
int vfsSleep(sqlite3_vfs* vfs, int us) { return baseVfs(vfs)->xSleep(baseVfs(vfs), us); }
int vfsCurrentTime(sqlite3_vfs* vfs, double* out) {
  return baseVfs(vfs)->xCurrentTime(baseVfs(vfs), out);
}
int vfsGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  return baseVfs(vfs)->xGetLastError(baseVfs(vfs), n, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return baseVfs(vfs)->xCurrentTimeInt64(baseVfs(vfs), out);
}

}  // namespace

FaultVfs::FaultVfs() {
  if (active != nullptr) throw std::logic_error("one FaultVfs at a time");
  base_ = sqlite3_vfs_find(nullptr);
  vfs_.iVersion = 2;
  vfs_.szOsFile = static_cast<int>(sizeof(FaultFile)) + base_->szOsFile;
  vfs_.mxPathname = base_->mxPathname;
  vfs_.zName = "kandro-fault";
  vfs_.pAppData = base_;
  vfs_.xOpen = vfsOpen;
  vfs_.xDelete = vfsDelete;
  vfs_.xAccess = vfsAccess;
  vfs_.xFullPathname = vfsFullPathname;
  vfs_.xDlOpen = vfsDlOpen;
  vfs_.xDlError = vfsDlError;
  vfs_.xDlSym = vfsDlSym;
  vfs_.xDlClose = vfsDlClose;
  vfs_.xRandomness = vfsRandomness;
  vfs_.xSleep = vfsSleep;
  vfs_.xCurrentTime = vfsCurrentTime;
  vfs_.xGetLastError = vfsGetLastError;
  vfs_.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  active = this;
  sqlite3_vfs_register(&vfs_, 1);
}

FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(base_, 1);
  active = nullptr;
}

void FaultVfs::setDiskFull(bool full) { diskFull_ = full; }

void FaultVfs::denyWrite(const std::filesystem::path& path) {
  denied_.insert(std::filesystem::absolute(path).lexically_normal().string());
}

bool FaultVfs::writeDenied(const std::string& path) const {
  const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  return denied_.count(p.string()) != 0 || denied_.count(p.parent_path().string()) != 0;
}

}  // namespace kandro::store::testing
