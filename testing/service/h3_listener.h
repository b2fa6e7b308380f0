// The HTTP/3 side of the loopback service: UDP on 127.0.0.1:<port>, ALPN
// "h3", serving the event stream GET "/stream" and the frame POST "/frames"
// like the HTTP/2 listener, plus HTTP datagrams (RFC 9297) bound to the event
// stream request. A stream request opens a session (or resumes the one whose
// resume token it carries) and answers with "x-session-id" and
// "x-resume-token"; POSTs find their session by "x-session-id". Received
// datagrams are recorded as frames of the session and, while echo is on (the
// default), sent back on the same stream.
//
// The service's SETTINGS enable HTTP datagrams unless a test switches them
// off (`setDatagrams(false)`); `setSendSettings(false)` withholds SETTINGS
// altogether, so that clients must decide without them.
//
// Thread safety: every operation may be called from any thread except the
// listener's own io thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/service/listener.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/service_core.h"

namespace kandro::testing {

// One request as the listener saw it.
struct H3RequestRecord {
  std::string method, path;
  std::string token;      // from "authorization: Bearer <token>"
  std::string sessionId;  // the one it opened (GET) or carried (POST)
  uint16_t type = 0;      // POST: the frame type of the body
  int status = 0;
};

class H3Listener : public Listener {
 public:
  virtual void setDatagrams(bool on) = 0;
  virtual void setSendSettings(bool on) = 0;
  virtual void setEchoDatagrams(bool on) = 0;
  // Answers stream requests with `status` (0: normally).
  virtual void setStreamStatus(int status) = 0;
  // Ends every open event stream cleanly.
  virtual void endStreams() = 0;
  virtual uint64_t datagramsReceived() const = 0;
  virtual std::vector<H3RequestRecord> requests() const = 0;
  // The close reasons that clients sent, oldest first.
  virtual std::vector<std::string> peerCloseReasons() const = 0;
};

// On `port` (0: an ephemeral one); throws boost::system::system_error when it
// cannot be bound.
std::unique_ptr<Listener> makeH3Listener(const PemIdentity& identity, ServiceCore& core,
                                         uint16_t port = 0);

}  // namespace kandro::testing
