// Helpers shared by the session tests.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kandro::app::testing_support {

// A JWT-shaped token whose payload is `claims` (signature is not checked).
inline QString makeToken(const QJsonObject& claims) {
  const auto enc = [](const QByteArray& b) {
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(enc("{\"alg\":\"none\"}") + "." +
                             enc(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + "." +
                             enc("sig"));
}

}  // namespace kandro::app::testing_support
