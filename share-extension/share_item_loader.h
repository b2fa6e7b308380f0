// Turns what `kandro-share` is given into outbox items: a file is copied
// into the entry folder under a unique name, a folder yields nothing, any
// other URL becomes a text.
//
// Thread safety: free of state; one entry folder is filled by one thread.
#pragma once

#include <optional>

#include <QString>

#include "share-extension/share_outbox.h"

namespace kandro::share {

struct ShareItemLoader {
  // One argument: a local path or "file:" URL (copied), or another URL (text).
  // Nothing for a folder, a missing file or a failed copy.
  static std::optional<ShareOutbox::Item> load(const QString& argument, const QString& directory);
  // `wanted`, else "base 2.ext", "base 3.ext"... the first name not taken.
  static QString uniqueName(const QString& wanted, const QString& directory);
};

}  // namespace kandro::share
