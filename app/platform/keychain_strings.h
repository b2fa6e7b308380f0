// The keychain items that keep the SDK's dedup cursors across launches: text
// documents (kept as the SDK wrote them) and unsigned counters (decimal text).
//
// Writes never replace a stored value with nothing: an empty or "{}" document
// and a 0 counter are what the SDK exports when it has nothing (or the client
// is gone), so they leave the stored item as it was.
//
// Thread safety: no lock of its own; safe from any thread because the
// KeychainStore is. Callers serialise their own export and seed passes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "app/platform/keychain_store.h"

namespace kandro::app {

class KeychainStrings {
 public:
  static constexpr const char* kSeqsService = "org.kandro.dedup-seqs";
  static constexpr const char* kCmdSeqService = "org.kandro.dedup-cmdseq";
  static constexpr const char* kFileSeqService = "org.kandro.dedup-fileseq";
  static constexpr const char* kSeenFilesService = "org.kandro.dedup-seen-files";
  static constexpr const char* kResyncCursorsService = "org.kandro.resync-cursors";

  explicit KeychainStrings(std::shared_ptr<KeychainStore> store);

  std::optional<QString> read(const QString& service, const QString& account) const;
  void write(const QString& text, const QString& service, const QString& account) const;
  void remove(const QString& service, const QString& account) const;

  std::optional<uint64_t> readCmdSeq(const QString& account) const;
  std::optional<uint64_t> readFileSeq(const QString& account) const;
  void writeCmdSeq(uint64_t value, const QString& account) const;
  void writeFileSeq(uint64_t value, const QString& account) const;
  void deleteCmdSeq(const QString& account) const;
  void deleteFileSeq(const QString& account) const;
  // Every cursor kept for `account`: the sequence documents, both counters,
  // the seen files and the resync cursors (a sign-out's wipe, a fresh install).
  void removeAccountCursors(const QString& account) const;

  // The counter rule: optional "+", then digits and nothing else; "-" only
  // before digits that make 0; the value must fit in 64 unsigned bits.
  static std::optional<uint64_t> parseCounter(const QString& text);

 private:
  std::optional<uint64_t> readCounter(const char* service, const QString& account) const;
  void writeCounter(uint64_t value, const char* service, const QString& account) const;

  std::shared_ptr<KeychainStore> store_;
};

}  // namespace kandro::app
