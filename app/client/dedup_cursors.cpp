// Carrying the SDK's dedup cursors across clients through the keychain.
#include "app/client/dedup_cursors.h"

#include <optional>
#include <string>

#include "app/client/client_core.h"
#include "app/client/sdk_strings.h"
#include "app/platform/keychain_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

void DedupCursors::persist(bool onlyChanged) {
  std::lock_guard<std::mutex> g(lock_);
  const unsigned long long h = core_.handle.load();
  const QString& account = core_.cfg.userId;
  if (h == 0 || account.isEmpty()) return;
  // KeychainStrings leaves a stored value in place for "", "{}" and 0, which
  // is what the SDK exports when a cursor is empty or the client is gone.
  const KeychainStrings keychain(core_.keychain);
  // Whether `text` is new for `service`; remembers it either way.
  auto changed = [&](const char* service, const QString& text) {
    QString& known = knownCursors_[QString::fromLatin1(service)];
    const bool differs = known != text;
    known = text;
    return differs || !onlyChanged;
  };
  if (auto seqs = takeText(Kandro_ExportReceivedSeqs(h))) {
    if (changed(KeychainStrings::kSeqsService, *seqs)) {
      keychain.write(*seqs, KeychainStrings::kSeqsService, account);
    }
  }
  if (const uint64_t cmdSeq = Kandro_ExportReceivedCmdSeq(h); cmdSeq != 0) {
    if (changed(KeychainStrings::kCmdSeqService, QString::number(cmdSeq))) {
      keychain.writeCmdSeq(cmdSeq, account);
    }
  }
  if (const uint64_t fileSeq = Kandro_ExportReceivedFileSeq(h); fileSeq != 0) {
    if (changed(KeychainStrings::kFileSeqService, QString::number(fileSeq))) {
      keychain.writeFileSeq(fileSeq, account);
    }
  }
  if (auto seen = takeText(Kandro_ExportSeenFileNotifs(h))) {
    if (changed(KeychainStrings::kSeenFilesService, *seen)) {
      keychain.write(*seen, KeychainStrings::kSeenFilesService, account);
    }
  }
  if (auto resync = takeText(Kandro_ExportResyncCursors(h))) {
    if (changed(KeychainStrings::kResyncCursorsService, *resync)) {
      keychain.write(*resync, KeychainStrings::kResyncCursorsService, account);
    }
  }
}

void DedupCursors::seed() {
  const unsigned long long h = core_.handle.load();
  const QString& account = core_.cfg.userId;
  if (h == 0 || account.isEmpty()) return;
  const KeychainStrings keychain(core_.keychain);
  std::lock_guard<std::mutex> g(lock_);
  // The seeds' results are not examined: a cursor the SDK refuses starts empty.
  // What was read counts as stored already: exported unchanged, it is not
  // written back by the periodic save.
  if (auto seqs = keychain.read(KeychainStrings::kSeqsService, account)) {
    std::string text = seqs->toStdString();
    (void)Kandro_SeedReceivedSeqs(h, text.data());
    knownCursors_[QString::fromLatin1(KeychainStrings::kSeqsService)] = *seqs;
  }
  if (auto cmdSeq = keychain.readCmdSeq(account)) {
    (void)Kandro_SeedReceivedCmdSeq(h, *cmdSeq);
    knownCursors_[QString::fromLatin1(KeychainStrings::kCmdSeqService)] = QString::number(*cmdSeq);
  }
  if (auto fileSeq = keychain.readFileSeq(account)) {
    (void)Kandro_SeedReceivedFileSeq(h, *fileSeq);
    knownCursors_[QString::fromLatin1(KeychainStrings::kFileSeqService)] =
        QString::number(*fileSeq);
  }
  if (auto seen = keychain.read(KeychainStrings::kSeenFilesService, account)) {
    std::string text = seen->toStdString();
    (void)Kandro_SeedSeenFileNotifs(h, text.data());
    knownCursors_[QString::fromLatin1(KeychainStrings::kSeenFilesService)] = *seen;
  }
  if (auto resync = keychain.read(KeychainStrings::kResyncCursorsService, account)) {
    std::string text = resync->toStdString();
    (void)Kandro_SeedResyncCursors(h, text.data());
    knownCursors_[QString::fromLatin1(KeychainStrings::kResyncCursorsService)] = *resync;
  }
}

}  // namespace kandro::app
