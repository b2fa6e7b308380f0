// The adapters of the file-transfer events: an announced file, a finished
// download, a transfer cancelled without the app asking, and transfer
// progress. They follow the shape of the other adapters (events.h): read the
// one callback pair under the entry's lock, drop the event silently when no
// function is registered, pass C copies that are freed when the app's
// function returns.
//
// Thread safety: adapters run on the SDK thread that raised the event (a
// background task per file event; for download progress the thread that
// received the chunk, for upload progress the upload's task). No lock is held
// while the app's function runs.
#pragma once

#include <string>

#include "pkg/frame/records_file.h"
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

// Installs the file adapters on `c` and the progress adapter in the entry's
// progress cell (which the client's progress option calls).
void wireFileAdapters(const EntryPtr& e, client::Client& c);

void onFileAvailableAdapter(const Entry& e, logger::Logger& log, const frame::FileAvailable& fa);
void onFileReceivedAdapter(const Entry& e, logger::Logger& log, const frame::ReceivedFile& rf);
void onFileCancelAdapter(const Entry& e, logger::Logger& log, const std::string& key,
                         const std::string& reason);
// Passes the event as apps see it (an unfinished upload never reports all
// its bytes done); the finished flag itself is not passed.
void onProgressAdapter(const Entry& e, const client::FileTransferProgressEvent& ev);

// "<file name>|<file id>"; the name may be empty.
std::string progressKey(const std::string& fileName, const std::string& fileID);

}  // namespace kandro::mobile
