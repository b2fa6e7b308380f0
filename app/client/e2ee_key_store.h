// The app's store of the SDK's end-to-end key state, and the two C functions
// through which the SDK reads and writes it.
//
// A key containing "/peer." (what is known of one peer) is a file of its own
// in `<appDataFolder()>/e2ee/`, named by the key with every "/" replaced by
// "_" and ".json" appended, mode 0600, replaced atomically; the folder is
// made (0700) when missing. Every other key (this device's identity, chat and
// group keys and their indexes) is an item of the app's keychain under the
// service "org.kandro.e2ee" with the key as account. Values are UTF-8 text
// stored as given; an empty value is stored as an empty entry.
//
// Peer ids come from the network, so a key is never used as a path as it
// is: the file name is one path component (no "/" is left in it) and a key
// whose name could still leave the folder or is too long for one is refused
// (load gives nothing, save fails). The store never logs: the values are
// key material.
//
// The app builds one store at its start and hands it to every client it
// makes (KandroClient::enableE2EE); tests build their own.
//
// Thread safety: safe from any thread (the SDK calls it from several); one
// mutex serialises the peer files. The keychain is whatever
// defaultKeychainStore() answers at each call and the folder follows
// XDG_DATA_HOME at each call, so tests point both elsewhere first.
#pragma once

#include <mutex>
#include <optional>

#include <QByteArray>
#include <QString>

namespace kandro::app {

class KeychainStore;

class E2EEKeyStore {
 public:
  static constexpr const char* kService = "org.kandro.e2ee";
  static constexpr const char* kPeerMarker = "/peer.";

  // The stored value of `key`; nothing when none is stored or it cannot be
  // read.
  std::optional<QByteArray> load(const QString& key);
  // True when `value` is now stored under `key`.
  bool save(const QString& key, const QByteArray& value);

  // The file of a peer key inside the e2ee folder; nothing for a key
  // without "/peer." or one whose name is refused.
  static std::optional<QString> peerFilePath(const QString& key);
  // `<appDataFolder()>/e2ee`.
  static QString folder();
  // Removes this device's whole key state: every item of the service from
  // `keychain` (the kept recovery phrases among them) and the peer folder.
  static void removeAll(KeychainStore& keychain);

 private:
  std::mutex filesMu_;
};

// The key-state pair handed to Kandro_EnableE2EE, over the E2EEKeyStore that
// `ctx` points to. Load answers a strdup'ed copy (the SDK frees it) or NULL,
// also for a NULL key or context; save answers 1 when stored, 0 otherwise
// (also for a NULL key, value or context).
char* e2eeLoadKeyState(char* key, void* ctx);
int e2eeSaveKeyState(char* key, char* value, void* ctx);

}  // namespace kandro::app
