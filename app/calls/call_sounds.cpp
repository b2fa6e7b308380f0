#include "app/calls/call_sounds.h"

#include "app/sounds/notification_sounds.h"

namespace kandro::calls {

using sounds::NotificationSounds;

void AppCallSounds::startRinging() { NotificationSounds::startRinging(); }
void AppCallSounds::stopRinging() { NotificationSounds::stopRinging(); }
void AppCallSounds::playRingback() { NotificationSounds::playRingback(); }
void AppCallSounds::stopRingback() { NotificationSounds::stopRingback(); }
void AppCallSounds::playCallEnded() {
  NotificationSounds::playSound(sounds::NotificationSoundEvent::callEnded);
}

}  // namespace kandro::calls
