// Owning handles for the FFmpeg objects the video code uses, and opening a
// media file for reading. Internal to the media preparation library.
//
// Thread safety: the handles are plain owners; one handle per thread.
#pragma once

#include <memory>

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kandro::media::av {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResamplerFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFree>;

inline Frame newFrame() { return Frame(av_frame_alloc()); }
inline Packet newPacket() { return Packet(av_packet_alloc()); }

// Keeps FFmpeg's own messages off the program's standard error: the callers
// report failures themselves. Called by everything here that opens a file.
void quietLibraryLog();

// The file opened and its streams read; null when it is no media file.
Input openInput(const QString& path);

// The first stream of `type` that is real media (cover pictures are left
// out), or -1.
int firstStream(const AVFormatContext& input, AVMediaType type);

// An opened decoder for `stream`, or null.
Codec openDecoder(const AVStream& stream);

}  // namespace kandro::media::av
