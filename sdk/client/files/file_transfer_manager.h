// The file transfers' state: the tables of uploads and downloads under way,
// the download sessions and announced files of server-mediated downloads, and
// the receivers of legacy peer-to-peer transfers.
//
// Thread safety: the transfer tables are guarded by tablesMu, never held
// together with another lock of the client; availableFiles and peerReceivers
// by mu.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>

#include "pkg/frame/records_file.h"
#include "sdk/client/files/file_records.h"

namespace kandro::client {

struct FileTransferManager {
  std::shared_mutex tablesMu;
  std::map<std::string, std::shared_ptr<FileReceiver>> receivers;            // guarded by tablesMu
  std::set<std::string> downloadsStarted;                                    // guarded by tablesMu
  std::set<std::string> requestedDownloads;                                  // guarded by tablesMu
  std::map<std::string, SealedDownload> sealedDownloads;                     // guarded by tablesMu
  std::map<std::string, std::shared_ptr<UploadSession>> uploadSessions;      // guarded by tablesMu
  std::map<std::string, std::shared_ptr<DownloadSession>> downloadSessions;  // guarded by tablesMu

  std::shared_mutex mu;
  std::map<std::string, frame::FileAvailable> availableFiles;          // guarded by mu
  std::map<std::string, std::shared_ptr<FileReceiver>> peerReceivers;  // guarded by mu
};

// Limits of the legacy peer-to-peer receive path, whose frames arrive without
// a request: the largest file accepted, the most transfers open at once, and
// how long a transfer may stay silent before its receiver is reaped.
inline constexpr int64_t kMaxPeerFileBytes = int64_t{4} << 30;
inline constexpr size_t kMaxPeerReceivers = 32;
inline constexpr std::chrono::minutes kPeerReceiverIdle{5};

// Early chunks a download keeps in memory while it waits for a gap to close:
// at most this many chunks ahead of the next one, and this many bytes.
inline constexpr int64_t kMaxChunksAhead = 512;
inline constexpr size_t kMaxPendingBytes = size_t{64} << 20;

// A download acknowledges its first chunk and then every this many; the end
// acknowledges what is left.
inline constexpr int64_t kAckBatch = 4;

}  // namespace kandro::client
