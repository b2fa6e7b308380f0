// Secrets kept in the owner-only file store while no keyring answered, moved
// into the keyring once one does.
//
// An app that ran without a Secret Service (a session without a keyring
// daemon) kept its secrets in the file; started later with a keyring, it
// would read the keyring only and come up without its session and its
// end-to-end keys. The file's items are newer than anything the keyring holds
// under the same names (the file is only written while the keyring does not
// answer), so they replace them.
#pragma once

#include "app/platform/file_keychain_store.h"
#include "app/platform/keychain_store.h"

namespace kandro::app {

// Writes every item of `from` into `to`, checks each by reading it back, and
// then deletes the file, so that no copy of a secret stays behind. When a
// write or its check fails, the file is kept whole (and read again at the
// next start) and false is returned. A file that does not exist moves
// nothing and is a success.
bool moveFileStoreInto(FileKeychainStore& from, KeychainStore& to);

}  // namespace kandro::app
