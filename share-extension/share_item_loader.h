// Turns what `kandro-share` is given into outbox items: a file is copied
// into the entry folder under a unique name, a folder yields nothing, any
// other URL becomes a text.
//
// A file that is one of the app's own (its chat store, keys, secrets, media,
// logs: see app/platform/app_folders.h) is refused whatever name leads to it:
// a link, or a hard link elsewhere under a harmless name. The file is opened
// first and then known by what it is, and the copy is read from that same
// opening, so nothing swapped in between is shared.
//
// Thread safety: free of state; one entry folder is filled by one thread.
#pragma once

#include <optional>

#include <QString>

#include "app/platform/app_folders.h"
#include "share-extension/share_outbox.h"

namespace kandro::share {

struct ShareItemLoader {
  struct Loaded {
    // Nothing for a folder, a missing file, a failed copy, or a refusal.
    std::optional<ShareOutbox::Item> item;
    // Why the file was refused; empty when it was not.
    QString refusal;
  };
  // One argument: a local path or "file:" URL (copied), or another URL (text).
  static Loaded load(const QString& argument, const QString& directory,
                     const app::AppOwnFiles& own);
  // `wanted`, else "base 2.ext", "base 3.ext"... the first name not taken.
  static QString uniqueName(const QString& wanted, const QString& directory);
};

}  // namespace kandro::share
