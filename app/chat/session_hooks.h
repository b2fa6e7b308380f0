// `SessionHooks`: what the session asks of the chat it serves. The session
// makes and connects the one client; the chat runs its own steps when that
// client comes up, takes the client's file reports, and says whether a call
// holds the connection. Every call comes on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>

namespace kandro::app {
class KandroClient;
}

namespace kandro::chat {

class SessionHooks {
 public:
  // The session came up as `selfId`: the chat's profiles follow `client`
  // from now on and write their lines to `log`. Runs before the contacts
  // start.
  virtual void attachProfiles(const std::shared_ptr<app::KandroClient>& client,
                              const QString& selfId,
                              const std::function<void(const QString&)>& log) = 0;
  // The chat's on-connected steps: pending sends, expired files, interrupted
  // uploads, media upkeep. Runs after the push registration is asked for.
  virtual void runConnectedSteps() = 0;

  // The client's file reports.
  virtual void fileReceived(const std::string& fileId, const std::string& name,
                            const std::string& localPath) = 0;
  virtual void transferProgress(const std::string& name, const std::string& direction,
                                std::int64_t done, std::int64_t total) = 0;
  virtual void transferCancelled(const std::string& name, const std::string& reason) = 0;

  // A call under way keeps the connection: no reconnect meanwhile.
  virtual bool callUnderWay() const = 0;

 protected:
  ~SessionHooks() = default;
};

}  // namespace kandro::chat
