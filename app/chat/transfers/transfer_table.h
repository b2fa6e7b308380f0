// `TransferTable`: the chat view model's file and media transfers, one record
// per file, keyed by the id the file's row carries: a card id
// ("upload-<uuid>") for an own file card, the service's file id for a
// received file or for media. A record holds what its transfer reported and
// where its copies lie; the figures the screens show (fraction, counts,
// speed) are read from it.
//
// The SDK names a plain file by the service's id, which for an own card is
// not the card id: the table binds a card to its service id (`bind`) and
// finds the card again by that id (`cardOf`, `cardFor`).
//
// Thread safety: none; the view model uses it on the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QString>

namespace kandro::chat {

class TransferTable {
 public:
  // What a transfer reported: bytes done of a total (0: unknown).
  struct Counts {
    std::int64_t done = 0;
    std::int64_t total = 0;
  };

  // ---- ids ----
  // Binds the card `card` to the service's id `service`: reports under
  // `service` are the card's.
  void bind(const std::string& card, const std::string& service);
  // Forgets the binding of `card` and the card of `service`.
  void unbind(const std::string& card, const std::string& service);
  // The service id `card` is bound to.
  std::optional<std::string> serviceIdOf(const std::string& card) const;
  // The card that `service` was bound to last.
  std::optional<std::string> cardOf(const std::string& service) const;
  // The same, else the first card (in id order) still bound to `service`.
  std::optional<std::string> cardFor(const std::string& service) const;

  // ---- a plain file's progress ----
  // Takes a report of a transfer under way at `now` (seconds on the transfer
  // clock): false when it came within a tenth of a second of the last one
  // taken (a clock that yields no number counts as too early). A report
  // taken a while after another measures the speed, unless the count went
  // back or the rate is not a number; the last speed measured stays.
  bool sample(const std::string& id, std::int64_t done, std::int64_t total, double now);
  // The transfer finished: its figures end, its last speed is kept as the
  // final one.
  void finish(const std::string& id);
  // The transfer stopped unfinished: its counts end. Its speed and last
  // report stay, and a next transfer of the file measures from that report.
  void stop(const std::string& id);
  std::optional<Counts> counts(const std::string& id) const;
  // done / total of the last report taken (0 for an unknown total; over 1
  // when more was counted than announced).
  std::optional<double> fraction(const std::string& id) const;
  std::optional<double> speed(const std::string& id) const;
  std::optional<double> finalSpeed(const std::string& id) const;
  // Whether any transfer has counts.
  bool anyProgress() const;
  // Whole bytes per second for display; 0 for a speed that is not finite
  // or not positive.
  static std::int64_t bytesPerSecond(double speed);

  // ---- media (pictures, videos, voice notes, post attachments) ----
  // Enters a media transfer with no progress yet.
  void beginMedia(const std::string& id);
  // Takes a report of a media transfer under way at `now`: false when the
  // file is in no media transfer or when the report came within a tenth of
  // a second of the last one taken and does not end the transfer.
  bool sampleMedia(const std::string& id, std::int64_t done, std::int64_t total, double now);
  void endMedia(const std::string& id);
  bool isMedia(const std::string& id) const;
  // The fraction of a media transfer, 0 to 1; none when it is in none.
  std::optional<double> mediaFraction(const std::string& id) const;
  std::set<std::string> mediaIds() const;

  // ---- plain files under way ----
  // Starting a transfer forgets that the user cancelled an earlier one.
  void setUploading(const std::string& id, bool on);
  void setDownloading(const std::string& id, bool on);
  // The user cancelled the file's transfer.
  void markCancelled(const std::string& id);
  bool isDownloading(const std::string& id) const;
  std::set<std::string> uploadingIds() const;
  std::set<std::string> downloadingIds() const;

  // ---- cut off by the connection, until the file's next transfer ----
  // False when it was marked already, or when the user cancelled the
  // transfer: its end then comes from the cancel, whatever the connection.
  bool markInterrupted(const std::string& id);
  void clearInterrupted(const std::string& id);
  bool isInterrupted(const std::string& id) const;
  std::set<std::string> interruptedIds() const;

  // ---- local copies ----
  // The file an own card was sent from, kept for a resend.
  void keepSource(const std::string& id, const QString& path);
  void forgetSource(const std::string& id);
  std::optional<QString> source(const std::string& id) const;
  // The local copy of a card's file that "Open" shows.
  void keepCopy(const std::string& id, const QString& path);
  // The copy of `id`, else the copy of the card its service id is bound to.
  std::optional<std::string> downloadedPath(const std::string& id) const;
  // Forgets every copy for which `gone` holds.
  void forgetCopiesIf(const std::function<bool(const QString& path)>& gone);

  // ---- cancels of downloads still on their way to the SDK, by service id ----
  void holdCancel(const std::string& service, std::shared_future<void> done);
  // The held cancel of `service` (invalid: none); `takeCancel` forgets it.
  std::shared_future<void> cancelOf(const std::string& service) const;
  std::shared_future<void> takeCancel(const std::string& service);

 private:
  struct Sample {
    double time = 0;
    std::int64_t done = 0;
  };
  struct Media {
    Counts counts;
    // When the last report was taken.
    std::optional<double> sampledAt;
  };
  struct Transfer {
    std::optional<std::string> serviceId;
    std::optional<Counts> counts;
    std::optional<Sample> lastSample;
    std::optional<double> speed;
    std::optional<double> finalSpeed;
    std::optional<Media> media;
    bool uploading = false;
    bool downloading = false;
    bool interrupted = false;
    bool cancelled = false;
    std::optional<QString> source;
    std::optional<QString> copy;

    bool empty() const;
  };

  const Transfer* find(const std::string& id) const;
  Transfer* find(const std::string& id);
  // Drops the record of `id` once it holds nothing.
  void tidy(const std::string& id);
  void setFlag(const std::string& id, bool Transfer::*flag, bool on);
  std::set<std::string> idsWhere(const std::function<bool(const Transfer&)>& pick) const;

  std::map<std::string, Transfer> records_;
  // Service id -> the card bound to it last.
  std::map<std::string, std::string> cards_;
  std::map<std::string, std::shared_future<void>> cancels_;
};

}  // namespace kandro::chat
