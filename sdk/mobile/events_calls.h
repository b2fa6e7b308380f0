// The adapters of the call-signalling events (invite, acknowledgement,
// answer, redirect, cancel, end, time-out, a call that failed to start), of
// the received audio and video frames and of the call-status answer. Each
// reads its one callback pair under the entry's lock when its event fires,
// decodes only the payload keys it passes (missing keys read as empty), and
// calls the app with C copies that are freed when the app's function
// returns. An empty reason of a cancelled, ended or timed-out call is passed
// as "answered_elsewhere", "hangup" or "timeout". A cancel that names no call
// is passed under the frame's stream id.
//
// Media frames cross without a copy: the app gets the address and length of
// the client's own buffer, valid only while its function runs. The video
// adapter logs nothing; the audio adapter only at debug level.
//
// Call payloads are logged by their key names and size, never their values.
//
// Thread safety: signalling adapters run on the call's ordered queue,
// escalation failures and status answers on background tasks, frames on the
// client's received-media loop. No lock is held while the app's function
// runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pkg/frame/frame.h"
#include "pkg/frame/records_call.h"
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

// Installs the call, frame and call-status adapters on `c`; they hold the
// entry weakly.
void wireCallAdapters(const EntryPtr& e, client::Client& c);

void onCallInviteAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onCallInviteAckAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onCallAnsweredAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onCallRedirectAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onCallCancelledAdapter(const Entry& e, const frame::Frame& f);
void onCallEndedAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onCallTimeoutAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onCallEscalationFailedAdapter(const Entry& e, logger::Logger& log, const std::string& room,
                                   const std::string& operation, const std::string& reason);
void onAudioFrameAdapter(const Entry& e, logger::Logger& log, uint32_t stream,
                         const frame::MediaHeader& h, std::span<const uint8_t> data);
void onVideoFrameAdapter(const Entry& e, uint32_t stream, const frame::MediaHeader& h,
                         bool keyframe, std::span<const uint8_t> data);
void onCallStatusAdapter(const Entry& e, const std::string& callID, const std::string& state);

// A call payload as it may be logged: "{key,key,...}" for a JSON object,
// else "<N bytes>".
std::string callPayloadForLog(std::string_view payload);

}  // namespace kandro::mobile
