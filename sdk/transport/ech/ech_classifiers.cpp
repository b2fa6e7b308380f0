#include "sdk/transport/ech/ech_classifiers.h"

#include <string>

#include "sdk/transport/net_errors.h"

namespace kandro::transport {

bool isUnusableList(const Error& err) {
  if (err.ok()) return false;
  std::string text = err.message();
  return text.find("tls: malformed ECHConfig") != std::string::npos ||
         text.find("EncryptedClientHelloConfigList contains no valid configs") != std::string::npos;
}

bool isCertificateError(const Error& err) { return errors::as<CertificateError>(err) != nullptr; }

bool isTimeout(const Error& err) {
  // The first error in the chain that can answer decides, even when an error
  // it wraps would answer differently. The two deadline values carry no
  // query of their own but always mean a time-out.
  const ErrorValue* v = errors::detail::findIf(err, [](const ErrorValue* x) {
    return dynamic_cast<const TimeoutQuery*>(x) != nullptr ||
           x == errors::ErrDeadlineExceeded.value() || x == ErrIODeadline.value();
  });
  if (v == nullptr) return false;
  const auto* query = dynamic_cast<const TimeoutQuery*>(v);
  return query == nullptr || query->Timeout();
}

bool isHandshakeFailure(const Error& err) {
  if (err.ok()) return false;
  if (errors::as<DnsError>(err) != nullptr) return false;
  const auto* op = errors::as<NetOpError>(err);
  if (op != nullptr && op->op == "dial") return false;
  return errors::is(err, errors::ErrDeadlineExceeded) || errors::is(err, ErrIODeadline) ||
         errors::is(err, ErrNetClosing) || isTimeout(err) || (op != nullptr && op->op == "read");
}

}  // namespace kandro::transport
