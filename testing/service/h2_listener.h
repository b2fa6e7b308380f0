// The HTTP/2 side of the loopback service: https://127.0.0.1:<port> with
// ALPN "h2", serving the event stream GET "/stream/h2" and the frame POST
// "/frames". A stream request opens a session (or resumes the one whose resume
// token it carries) and answers with its "x-session-id" and "x-resume-token";
// POSTs are tied to the session by "x-session-id". The answers to HELLO and
// AUTH go in the POST responses (the AUTH answer is the ROUTE frame, or the
// error frame of a refused sign-in); every other frame for the client goes
// down its event stream as a base64 "frame" event.
//
// Controls let tests misbehave on purpose: a forced stream or POST status,
// a replaced AUTH answer, raw event text, and ending the open streams.
//
// Thread safety: every operation may be called from any thread; the socket
// and nghttp2 work runs on the listener's own io thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "testing/service/listener.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/service_core.h"

namespace kandro::testing {

// One event-stream request as the listener saw it.
struct H2StreamRequest {
  std::string token;  // from "authorization: Bearer <token>"
  std::string resumeToken;
  std::string appState;
  std::string features;
  int status = 0;
  std::string sessionId;  // the session it opened or resumed; "" when refused
};

// One frame POST as the listener saw it.
struct H2PostRecord {
  std::string token;
  std::string sessionId;  // the "x-session-id" it carried
  std::string contentType;
  uint16_t type = 0;
  std::string body;  // the whole encoded frame
  int status = 0;
};

class H2ServerConn;
class H2SseSession;

class H2Listener final : public Listener {
 public:
  H2Listener(const PemIdentity& identity, ServiceCore& core);
  ~H2Listener() override;

  std::string addr() const override;
  void shutdown() override;

  std::vector<H2StreamRequest> streamRequests() const;
  std::vector<H2PostRecord> posts() const;
  // Waits until `pred` holds for the records, at most `timeout`.
  bool waitUntil(const std::function<bool(const std::vector<H2StreamRequest>&,
                                          const std::vector<H2PostRecord>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  // Answers stream requests with `status` (0: normally).
  void setStreamStatus(int status);
  // Answers POSTs with `status` and a short text body (0: normally).
  void setPostStatus(int status);
  // Replaces the body of 200 answers to AUTH (nullopt: the service's answer);
  // unless the body is an error frame, the service's own answer then follows
  // on the event stream.
  void setAuthAnswer(std::optional<std::vector<uint8_t>> body);
  // Writes raw text into the open event stream of a session.
  void sendRawEvent(const std::string& sessionId, std::string text);
  // Ends every open event stream cleanly.
  void endStreams();

 private:
  friend class H2ServerConn;
  friend class H2SseSession;

  void accept();
  void recordStream(H2StreamRequest r);
  void recordPost(H2PostRecord r);

  ServiceCore& core_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;
  bool stopped_ = false;  // guarded by recordsMu_

  // io-thread state
  std::vector<std::weak_ptr<H2ServerConn>> conns_;
  std::map<std::string, std::shared_ptr<H2SseSession>> sessions_;  // by session id text
  uint64_t nextSession_ = 0;

  mutable std::mutex recordsMu_;
  mutable std::condition_variable recordsChanged_;
  std::vector<H2StreamRequest> streamRequests_;     // guarded by recordsMu_
  std::vector<H2PostRecord> posts_;                 // guarded by recordsMu_
  int streamStatus_ = 0;                            // guarded by recordsMu_
  int postStatus_ = 0;                              // guarded by recordsMu_
  std::optional<std::vector<uint8_t>> authAnswer_;  // guarded by recordsMu_
};

std::unique_ptr<Listener> makeH2Listener(const PemIdentity& identity, ServiceCore& core);

}  // namespace kandro::testing
