// The app's key store: the key manager's records read and written through
// the two C functions the app handed to Kandro_EnableE2EE. The SDK keeps no
// key material on disk of its own.
//
// Ownership: `load` answers a malloc'ed string (or NULL for "absent") that
// this store releases with free; keys and values passed to the app are copies
// valid only during its call.
//
// Thread safety: the key manager calls Load and Save from any of its threads,
// one at a time; the store itself holds no state beyond its three pointers.
#pragma once

#include "sdk/client/keys/keys_store.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

class AppKeyStore final : public client::E2EEStore {
 public:
  AppKeyStore(KandroE2EELoad load, KandroE2EESave save, void* ud)
      : load_(load), save_(save), ud_(ud) {}

  // The bytes up to the NUL of the app's answer; empty for NULL. Never an
  // error.
  Result<std::vector<uint8_t>> Load(const std::string& key) override;
  // Success only when the app's save returns exactly 1; otherwise "the app
  // did not store " + key.
  Status Save(const std::string& key, std::span<const uint8_t> bytes) override;

 private:
  KandroE2EELoad load_;
  KandroE2EESave save_;
  void* ud_;
};

}  // namespace kandro::mobile
