// File names, types and local placement of transferred files.
//
// sanitizeFileName is the rule every announced name goes through. Names that
// arrive from the network and become local files go further through
// safeLocalName, and land through createUniqueFile / renameUnique, which
// never replace or truncate a file that is already there.
//
// Thread safety: stateless functions; the file system decides races between
// two callers (exclusive creation, no-replace renames).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/errors/result.h"
#include "sdk/client/files/file_records.h"

namespace kandro::client {

// Replaces each of \ / : * ? " < > | with "_"; nothing else changes.
std::string sanitizeFileName(std::string_view name);

// The MIME type of a path by its extension alone; "application/octet-stream"
// for no extension or an unknown one.
std::string determineMIMEType(std::string_view path);

// The text after the last "/" of a path.
std::string baseName(std::string_view path);

// A name that is safe to create inside a folder: the name as it is shown
// (text::shownFileName: no direction controls or other invisible format
// characters, control characters and line breaks as "_"), sanitizeFileName,
// then leading dots become "_", every ".." becomes "_", at most 255 bytes (the
// extension is kept), and "file" for nothing.
std::string safeLocalName(std::string_view name);

// The folder of downloads (the option, or "./downloads"), created with its
// parents (0755).
Result<std::string> ensureDownloadDir(const std::string& option);

// A placed file: its full path and the open descriptor (write only).
struct PlacedFile {
  std::string path;
  LocalFile file;
};

// Creates dir/safeLocalName(name) exclusively (0644); when that name is taken,
// "stem 2.ext", "stem 3.ext" and so on.
Result<PlacedFile> createUniqueFile(const std::string& dir, std::string_view name);

// Renames `from` to dir/safeLocalName(name), or the first free numbered
// variant, without replacing anything; returns the new path. Renaming a file
// to its own name succeeds at once.
Result<std::string> renameUnique(const std::string& from, const std::string& dir,
                                 std::string_view name);

// The folder part of a path ("." when there is none).
std::string dirName(const std::string& path);

// The error of a system call that failed with errno CODE.
Error sysError(int code);

}  // namespace kandro::client
