#include "app/platform/keychain_strings.h"

#include <QStringDecoder>

namespace kandro::app {

KeychainStrings::KeychainStrings(std::shared_ptr<KeychainStore> store) : store_(std::move(store)) {}

std::optional<QString> KeychainStrings::read(const QString& service, const QString& account) const {
  if (account.isEmpty()) {
    return std::nullopt;
  }
  auto bytes = store_->read(service, account);
  if (!bytes || bytes->isEmpty()) {
    return std::nullopt;
  }
  // Stored bytes that are not UTF-8 read as absent.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(*bytes);
  if (decoder.hasError() || text.isEmpty()) {
    return std::nullopt;
  }
  return text;
}

void KeychainStrings::write(const QString& text, const QString& service,
                            const QString& account) const {
  const QString trimmed = text.trimmed();
  if (account.isEmpty() || trimmed.isEmpty() || trimmed == QStringLiteral("{}")) {
    return;
  }
  (void)store_->write(service, account, trimmed.toUtf8());
}

void KeychainStrings::remove(const QString& service, const QString& account) const {
  if (account.isEmpty()) {
    return;
  }
  store_->remove(service, account);
}

std::optional<uint64_t> KeychainStrings::parseCounter(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') {
      return std::nullopt;
    }
    const uint64_t digit = c - u'0';
    if (value > (UINT64_MAX - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  if (negative && value != 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint64_t> KeychainStrings::readCounter(const char* service,
                                                     const QString& account) const {
  auto text = read(service, account);
  if (!text) {
    return std::nullopt;
  }
  return parseCounter(*text);
}

void KeychainStrings::writeCounter(uint64_t value, const char* service,
                                   const QString& account) const {
  if (account.isEmpty() || value == 0) {
    return;
  }
  (void)store_->write(service, account, QByteArray::number(static_cast<qulonglong>(value)));
}

std::optional<uint64_t> KeychainStrings::readCmdSeq(const QString& account) const {
  return readCounter(kCmdSeqService, account);
}
std::optional<uint64_t> KeychainStrings::readFileSeq(const QString& account) const {
  return readCounter(kFileSeqService, account);
}
void KeychainStrings::writeCmdSeq(uint64_t value, const QString& account) const {
  writeCounter(value, kCmdSeqService, account);
}
void KeychainStrings::writeFileSeq(uint64_t value, const QString& account) const {
  writeCounter(value, kFileSeqService, account);
}
void KeychainStrings::deleteCmdSeq(const QString& account) const {
  remove(kCmdSeqService, account);
}
void KeychainStrings::deleteFileSeq(const QString& account) const {
  remove(kFileSeqService, account);
}

void KeychainStrings::removeAccountCursors(const QString& account) const {
  remove(kSeqsService, account);
  deleteCmdSeq(account);
  deleteFileSeq(account);
  remove(kSeenFilesService, account);
  remove(kResyncCursorsService, account);
}

}  // namespace kandro::app
