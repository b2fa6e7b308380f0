#include "sdk/transport/ech/ech_classifiers.h"

#include <array>

#include <gtest/gtest.h>
#include <boost/asio/error.hpp>

#include "sdk/transport/net_errors.h"

namespace kandro::transport {
namespace {

Error opError(const char* op, Error cause, bool timeout) {
  return Error(std::make_shared<NetOpError>(op, "tcp", "127.0.0.1:443", cause, timeout));
}

Error sysError(boost::system::error_code code) {
  return Error(std::make_shared<SystemError>(code));
}

Error certError(CertificateError::Kind kind) {
  return Error(std::make_shared<CertificateError>(kind, "detail"));
}

struct ClassifierCase {
  const char* name;
  Error err;
  bool unusable;
  bool certificate;
  bool timeout;
  bool handshake;
};

TEST(ECHClassifiers, Table) {
  using K = CertificateError::Kind;
  const Error reset = sysError(boost::asio::error::connection_reset);
  const Error timedOut = sysError(boost::asio::error::timed_out);
  const std::array cases{
      ClassifierCase{"success", Error(), false, false, false, false},
      ClassifierCase{"malformed list",
                     errors::wrap(errors::make("tls: malformed ECHConfig"), "dial"), true, false,
                     false, false},
      ClassifierCase{"no valid configs",
                     errors::make("tls: EncryptedClientHelloConfigList contains no valid configs"),
                     true, false, false, false},
      ClassifierCase{"unknown authority", errors::wrap(certError(K::UnknownAuthority), "handshake"),
                     false, true, false, false},
      ClassifierCase{"wrong host", certError(K::Hostname), false, true, false, false},
      ClassifierCase{"invalid certificate", certError(K::Invalid), false, true, false, false},
      ClassifierCase{"verification failed", certError(K::Verification), false, true, false, false},
      ClassifierCase{"certificate text only is not a certificate error",
                     errors::make("x509: certificate signed by unknown authority"), false, false,
                     false, false},
      ClassifierCase{"context deadline", errors::wrap(errors::ErrDeadlineExceeded, "handshake"),
                     false, false, true, true},
      ClassifierCase{"context canceled", errors::ErrCanceled, false, false, false, false},
      ClassifierCase{"socket deadline", ErrIODeadline, false, false, true, true},
      ClassifierCase{"closed connection", errors::wrap(ErrNetClosing, "handshake"), false, false,
                     false, true},
      ClassifierCase{"read reset", opError("read", reset, false), false, false, false, true},
      ClassifierCase{"read timed out",
                     netError("read", "tcp", "127.0.0.1:443", boost::asio::error::timed_out), false,
                     false, true, true},
      ClassifierCase{"write reset", opError("write", reset, false), false, false, false, false},
      ClassifierCase{"timed-out system error", errors::wrap(timedOut, "handshake"), false, false,
                     true, true},
      // The outer error answers the time-out query first, and says no.
      ClassifierCase{"first query decides", opError("write", timedOut, false), false, false, false,
                     false},
      ClassifierCase{"dial refused",
                     opError("dial", sysError(boost::asio::error::connection_refused), false),
                     false, false, false, false},
      ClassifierCase{"dial timed out",
                     netError("dial", "tcp", "127.0.0.1:443", boost::asio::error::timed_out), false,
                     false, true, false},
      ClassifierCase{"dial deadline",
                     errors::wrap(opError("dial", errors::ErrDeadlineExceeded, false), "ws"), false,
                     false, false, false},
      ClassifierCase{
          "lookup timed out",
          errors::wrap(Error(std::make_shared<DnsError>("example.test", "timeout", true)), "dial"),
          false, false, true, false},
      ClassifierCase{"server rejected ECH",
                     Error(std::make_shared<EchRejectionError>(std::vector<uint8_t>{1, 2})), false,
                     false, false, false},
      ClassifierCase{"other", errors::make("tls: handshake failure"), false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isUnusableList(c.err), c.unusable);
    EXPECT_EQ(isCertificateError(c.err), c.certificate);
    EXPECT_EQ(isTimeout(c.err), c.timeout);
    EXPECT_EQ(isHandshakeFailure(c.err), c.handshake);
  }
}

}  // namespace
}  // namespace kandro::transport
