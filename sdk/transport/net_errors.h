// Errors of network operations, as the dialers, readers and writers of every
// transport report them. The classifiers of the transports (the connect-error
// hint, the Encrypted Client Hello decisions) look at these types through
// wrapping, never at library-specific texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

#include "internal/errors/error.h"

namespace kandro::transport {

// Implemented by errors that can say whether they are a time-out.
class TimeoutQuery {
 public:
  virtual ~TimeoutQuery() = default;
  virtual bool Timeout() const = 0;
};

// A socket deadline passed ("i/o timeout").
KANDRO_SENTINEL inline const Error ErrIODeadline = errors::sentinel("i/o timeout");
// An operation on a connection that this side already closed.
KANDRO_SENTINEL inline const Error ErrNetClosing =
    errors::sentinel("use of closed network connection");

// A failed network operation: `op` is "dial", "read" or "write"; `addr` the
// remote address. Its text reads "<op> <net> <addr>: <cause>".
class NetOpError final : public ErrorValue, public TimeoutQuery {
 public:
  NetOpError(std::string op, std::string net, std::string addr, kandro::Error cause, bool timeout)
      : op(std::move(op)),
        net(std::move(net)),
        addr(std::move(addr)),
        cause(std::move(cause)),
        timeout_(timeout) {}
  std::string message() const override;
  std::span<const kandro::Error> causes() const override { return {&cause, 1}; }
  bool Timeout() const override { return timeout_; }

  const std::string op;
  const std::string net;
  const std::string addr;
  const kandro::Error cause;

 private:
  bool timeout_;
};

// Host name resolution failed.
class DnsError final : public ErrorValue, public TimeoutQuery {
 public:
  DnsError(std::string name, std::string reason, bool timeout)
      : name(std::move(name)), reason(std::move(reason)), timeout_(timeout) {}
  std::string message() const override { return "lookup " + name + ": " + reason; }
  bool Timeout() const override { return timeout_; }

  const std::string name;
  const std::string reason;

 private:
  bool timeout_;
};

// The server's certificate did not verify.
class CertificateError final : public ErrorValue {
 public:
  enum class Kind { UnknownAuthority, Hostname, Invalid, Verification };
  CertificateError(Kind kind, std::string detail) : kind(kind), detail(std::move(detail)) {}
  std::string message() const override;

  const Kind kind;
  const std::string detail;
};

// The server refused the Encrypted Client Hello list and sent retry
// configurations (possibly none).
class EchRejectionError final : public ErrorValue {
 public:
  explicit EchRejectionError(std::vector<uint8_t> retryConfigList)
      : retryConfigList(std::move(retryConfigList)) {}
  std::string message() const override { return "tls: server rejected ECH"; }

  const std::vector<uint8_t> retryConfigList;
};

// An error of the system or of Boost.Asio, with its code kept.
class SystemError final : public ErrorValue, public TimeoutQuery {
 public:
  explicit SystemError(boost::system::error_code code) : code(code) {}
  std::string message() const override { return code.message(); }
  bool Timeout() const override;

  const boost::system::error_code code;
};

// Wraps an error code of a network operation the way every transport reports
// it: timed-out operations wrap ErrIODeadline, operations on a closed socket
// ErrNetClosing.
kandro::Error netError(std::string op, std::string net, std::string addr,
                       boost::system::error_code code);

}  // namespace kandro::transport
