// Picked files sent as file messages, and the copies made for files of one
// batch that share a name.
//
// Two files picked together may have the same last path component (the same
// name in different folders). The first goes out as it is; every later one
// goes out as a copy named `base_XXXXXXXX.ext`, where XXXXXXXX is the first
// group of a fresh UUID in upper case, so the receiver can tell them apart.
// Names are compared exactly, case included: Report.pdf and report.pdf are
// different names.
//
// The copies are written into the app's private temporary folder, never into
// the shared temporary directory: a predictable name there could be planted
// beforehand as a link to another file. Nothing here deletes a copy; the
// start-up sweep removes leftovers.
//
// Thread safety: free functions, main thread (they write the activity log).
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace kandro::chat {

// The name of the copy of a file named `name`: its base (all of the name
// before the last dot), "_", `suffix`, then "." and the extension when there
// is one. "archive.tar.gz" becomes "archive.tar_<suffix>.gz", "Makefile"
// becomes "Makefile_<suffix>". A leading dot does not start an extension.
QString duplicateCopyName(const QString& name, const QString& suffix);

// Copies `source` (whose last path component is `name`) into the private
// temporary folder under `duplicateCopyName` with a fresh suffix and returns
// the copy's path. On failure it logs "✗ failed to copy duplicate-named
// file: " with the neutral name of the file and returns nothing.
std::optional<QString> copyDuplicateNamedFile(const QString& source, const QString& name);

// Hands each of `paths` in order to `sendFile`, a repeated name as its copy.
// A repeat that cannot be copied is skipped with the line "✗ could not
// prepare duplicate-named file for sending: " and the neutral name.
void sendPickedFiles(const QStringList& paths, const std::function<void(const QString&)>& sendFile);

}  // namespace kandro::chat
