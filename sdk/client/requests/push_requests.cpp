// Push registration (frames 37 and 39). The client remembers nothing of the
// registration; the service's verdict (frame 38) reaches onPushRegistered
// through the chat dispatch.
#include "pkg/frame/frame_types.h"
#include "sdk/client/requests/requests.h"

namespace kandro::client {

namespace {

Status queuePushFrame(const std::function<Status(frame::FramePtr)>& send, frame::FrameType type,
                      std::string_view payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Flags = 0;  // normal priority
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(payload);
  return send(std::move(f));
}

}  // namespace

Status Requests::RegisterPush(const std::string& platform, const std::string& env,
                              const std::string& token, const std::string& voipToken,
                              std::optional<frame::PushPrefs> prefs, bool dataOnly) {
  frame::PushRegister reg;
  reg.Platform = platform;
  reg.Env = env;
  reg.Token = token;
  reg.VoIPToken = voipToken;
  reg.Prefs = prefs;
  reg.DataOnly = dataOnly;
  auto json = frame::encodeJson(reg);
  if (!json.ok()) return json.error();
  return queuePushFrame(env_.send, frame::FramePushRegister, *json);
}

Status Requests::UnregisterPush() {
  return queuePushFrame(env_.send, frame::FramePushUnregister, "{}");
}

}  // namespace kandro::client
