#include "sdk/transport/net_errors.h"

#include <fmt/format.h>
#include <boost/asio/error.hpp>

namespace kandro::transport {

std::string NetOpError::message() const {
  std::string head = op;
  if (!net.empty()) head += " " + net;
  if (!addr.empty()) head += " " + addr;
  return fmt::format("{}: {}", head, cause.message());
}

std::string CertificateError::message() const {
  switch (kind) {
    case Kind::UnknownAuthority:
      return "x509: certificate signed by unknown authority" +
             (detail.empty() ? std::string() : " (" + detail + ")");
    case Kind::Hostname:
      return "x509: certificate is not valid for the host name" +
             (detail.empty() ? std::string() : " (" + detail + ")");
    case Kind::Invalid:
      return "x509: invalid certificate" + (detail.empty() ? std::string() : ": " + detail);
    case Kind::Verification:
      break;
  }
  return "tls: failed to verify certificate" + (detail.empty() ? std::string() : ": " + detail);
}

bool SystemError::Timeout() const {
  return code == boost::asio::error::timed_out || code == boost::system::errc::timed_out;
}

kandro::Error netError(std::string op, std::string net, std::string addr,
                       boost::system::error_code code) {
  kandro::Error cause;
  bool timeout = false;
  if (code == boost::asio::error::timed_out || code == boost::system::errc::timed_out) {
    cause = ErrIODeadline;
    timeout = true;
  } else if (code == boost::asio::error::operation_aborted ||
             code == boost::asio::error::bad_descriptor) {
    cause = ErrNetClosing;
  } else {
    cause = kandro::Error(std::make_shared<SystemError>(code));
  }
  return kandro::Error(
      std::make_shared<NetOpError>(std::move(op), std::move(net), std::move(addr), cause, timeout));
}

}  // namespace kandro::transport
