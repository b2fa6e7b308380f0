// CallEscalations: the client's call connections. It decides from the main
// connection whether a call needs a connection of its own (and which modes to
// try), keeps one live instance per room while the call is set up and one per
// call stream once its stream id is known, sends a call's signalling frames
// on it (falling back to the main connection where that can carry calls, or
// telling the app once per instance), re-authenticates and rejoins the call
// legs after the connection came back by itself, and closes every instance
// when the client closes.
//
// Thread safety: every operation may be called from any thread; mu_ guards
// the two registries and is never held while a transport is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "pkg/frame/frame.h"
#include "sdk/client/calls/call_move.h"
#include "sdk/client/calls/escalated_transport.h"

namespace kandro::client {

// What a main connection means for a call.
struct CallRoute {
  bool needsEscalation = false;
  bool mainCarriesCalls = false;
  std::vector<std::string> modes;
};
// `mainMode` as transport::ModeOf names it ("" without a main connection);
// `datagrams`: an HTTP/3 main connection negotiated HTTP datagrams;
// `onMain`: the current call already fell back to the main connection.
CallRoute callRouteFor(const std::string& mainMode, bool datagrams, bool onMain);

// The join-media frame (68) of a call leg: {"call_id", "room_id"} on its
// wire stream id.
frame::Frame joinMediaFrame(const CallLeg& leg);

struct CallEscalationsEnv {
  // The base of every instance (its address function and modes come from
  // here or from the caller).
  EscalationEnv escalation;
  std::function<std::string()> mainMode;
  std::function<bool()> mainDatagrams;
  // The configured server's address for a mode (its default port).
  std::function<std::string(const std::string& mode)> sameServer;
  // A frame through the main send queues.
  std::function<Status(frame::FramePtr)> sendMain;
  std::function<void(bool)> setCallMode;
  // Runs the app's escalation-failure callback (room, operation, error) on
  // a background task; does nothing when none is set.
  std::function<void(const std::string&, const std::string&, const std::string&)> reportFailed;
  // The call legs by stream id (kept by the call signalling).
  std::function<std::vector<CallLeg>()> legs;
  // A frame straight on the main transport, past the send queues.
  std::function<Status(const frame::Frame&)> sendDirect;
  // An audio or video frame onto its media send queue.
  std::function<Status(frame::FramePtr)> queueMedia;
  // The configured service address ("host:port"): a redirect may only lead
  // to its host or a name under its domain.
  std::string serviceAddr;
};

class CallEscalations {
 public:
  explicit CallEscalations(CallEscalationsEnv env) : env_(std::move(env)) {}

  CallRoute route() const;
  // The room's live instance, or a new one dialling the modes of the main
  // connection to the same server.
  std::shared_ptr<EscalatedTransport> getOrCreate(const std::string& room);
  // A live instance holding one reservation for the caller.
  std::shared_ptr<EscalatedTransport> reserve(const std::string& room);
  void promote(uint32_t stream, const std::string& room,
               const std::shared_ptr<EscalatedTransport>& t);
  void retire(const std::string& room, const std::shared_ptr<EscalatedTransport>& t);
  // Sends one signalling frame of `operation` (in `turn`'s place when one was
  // taken where the frame was handed over) and releases the caller's
  // reservation; on failure falls back to the main connection when it can
  // carry calls, else reports the failure (once per instance).
  void sendEscalatedFrame(const std::shared_ptr<EscalatedTransport>& t, const std::string& room,
                          frame::Frame f, const std::string& operation,
                          EscalatedTransport::SendTurn* turn = nullptr);
  // A frame on a call stream's media transport, reserved meanwhile (in
  // `turn`'s place when given).
  Status sendVia(const std::shared_ptr<EscalatedTransport>& t, const frame::Frame& f,
                 EscalatedTransport::SendTurn* turn = nullptr);
  // Switches the call to the main connection; false when it cannot carry it.
  bool fallBackToMain(const std::shared_ptr<EscalatedTransport>& t);
  // After the inner transport reconnected: authenticate again, then one
  // join-media frame per call leg that uses this instance.
  void resume(EscalatedTransport& t, transport::Transport& inner);
  // Closes every instance (per room and per call stream) and waits (drain
  // timeout + 1 s) for them.
  void closeAll();

  std::shared_ptr<EscalatedTransport> mediaTransport(uint32_t stream);
  // Called when the idle timeout closed an instance.
  void forgetRoom(const std::string& room, const EscalatedTransport& t);
  bool callOnMain() const { return callOnMain_.load(); }
  // The call's stream is forgotten: back off the main connection.
  void forgetStream(uint32_t stream);
  // Takes the stream's media transport out of the registry and closes it
  // once its senders are done.
  void dropStream(uint32_t stream);
  // A connection of its own for a redirected call stream: it dials
  // `addrFor` over the default modes, is not kept per room, holds one
  // reservation for the caller and is registered for `stream`.
  std::shared_ptr<EscalatedTransport> redirectStream(uint32_t stream, const std::string& room,
                                                     EscalatedTransport::AddrFor addrFor);
  // Registers `t` for `stream`; the connection it replaces leaves the room
  // table when it is still its room's entry, and is closed.
  void registerStream(uint32_t stream, const std::shared_ptr<EscalatedTransport>& t);
  // `t` failed for `stream`: the stream's media goes to the main connection
  // (switched to calls when it can carry them), and `t` is closed.
  void abandonStream(uint32_t stream, const std::shared_ptr<EscalatedTransport>& t);
  const std::string& serviceAddr() const { return env_.serviceAddr; }
  // The main connection: through its send queues, or straight on it.
  Status sendMain(frame::FramePtr f) { return env_.sendMain(std::move(f)); }
  Status sendDirect(const frame::Frame& f) { return env_.sendDirect(f); }
  // The main connection's mode ("" without one).
  std::string mainMode() const { return env_.mainMode ? env_.mainMode() : std::string(); }
  Status queueMedia(frame::FramePtr f) { return env_.queueMedia(std::move(f)); }
  // The client's life (ends when the client closes).
  const concurrency::Context& clientContext() const { return env_.escalation.ctx; }

  // Moves the leg's media from `from` to a new QUIC connection to the same
  // server (one try of CallMove; the caller ends the try with moveEnded).
  // `linkChanged` is told once the media moved.
  void moveToQUIC(const CallLeg& leg, const std::shared_ptr<EscalatedTransport>& from,
                  CallMove& move, const std::function<void()>& linkChanged);

 private:
  CallEscalationsEnv env_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<EscalatedTransport>> rooms_;  // guarded by mu_
  std::map<uint32_t, std::shared_ptr<EscalatedTransport>> streams_;   // guarded by mu_
  std::atomic<bool> callOnMain_{false};
};

}  // namespace kandro::client
