#include "app/chat/transfers/transfer_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kandro::chat {
namespace {

// Reports of one transfer taken at most this often (seconds).
constexpr double kSampleInterval = 0.1;

}  // namespace

bool TransferTable::Transfer::empty() const {
  return !serviceId && !counts && !lastSample && !speed && !finalSpeed && !media && !uploading &&
         !downloading && !interrupted && !cancelled && !source && !copy;
}

const TransferTable::Transfer* TransferTable::find(const std::string& id) const {
  const auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

TransferTable::Transfer* TransferTable::find(const std::string& id) {
  const auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

void TransferTable::tidy(const std::string& id) {
  const auto it = records_.find(id);
  if (it != records_.end() && it->second.empty()) records_.erase(it);
}

std::set<std::string> TransferTable::idsWhere(
    const std::function<bool(const Transfer&)>& pick) const {
  std::set<std::string> ids;
  for (const auto& [id, t] : records_) {
    if (pick(t)) ids.insert(id);
  }
  return ids;
}

// ---- ids ----

void TransferTable::bind(const std::string& card, const std::string& service) {
  records_[card].serviceId = service;
  cards_[service] = card;
}

void TransferTable::unbind(const std::string& card, const std::string& service) {
  if (Transfer* t = find(card)) {
    t->serviceId.reset();
    tidy(card);
  }
  cards_.erase(service);
}

std::optional<std::string> TransferTable::serviceIdOf(const std::string& card) const {
  const Transfer* t = find(card);
  return t ? t->serviceId : std::nullopt;
}

std::optional<std::string> TransferTable::cardOf(const std::string& service) const {
  const auto it = cards_.find(service);
  if (it == cards_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> TransferTable::cardFor(const std::string& service) const {
  if (auto card = cardOf(service)) return card;
  for (const auto& [id, t] : records_) {
    if (t.serviceId == service) return id;
  }
  return std::nullopt;
}

// ---- a plain file's progress ----

bool TransferTable::sample(const std::string& id, std::int64_t done, std::int64_t total,
                           double now) {
  Transfer& t = records_[id];
  const double elapsed =
      t.lastSample ? now - t.lastSample->time : std::numeric_limits<double>::infinity();
  if (!(elapsed >= kSampleInterval)) {
    tidy(id);
    return false;
  }
  if (t.lastSample && elapsed > 0) {
    const std::int64_t moved = done - t.lastSample->done;
    const double speed = double(moved) / elapsed;
    if (moved >= 0 && std::isfinite(speed)) t.speed = speed;
  }
  t.lastSample = Sample{now, done};
  t.counts = Counts{done, total};
  return true;
}

void TransferTable::finish(const std::string& id) {
  Transfer& t = records_[id];
  if (t.speed) t.finalSpeed = t.speed;
  t.lastSample.reset();
  t.counts.reset();
  t.speed.reset();
  tidy(id);
}

void TransferTable::stop(const std::string& id) {
  if (Transfer* t = find(id)) {
    t->counts.reset();
    tidy(id);
  }
}

std::optional<TransferTable::Counts> TransferTable::counts(const std::string& id) const {
  const Transfer* t = find(id);
  return t ? t->counts : std::nullopt;
}

std::optional<double> TransferTable::fraction(const std::string& id) const {
  const std::optional<Counts> c = counts(id);
  if (!c) return std::nullopt;
  return c->total > 0 ? double(c->done) / double(c->total) : 0.0;
}

std::optional<double> TransferTable::speed(const std::string& id) const {
  const Transfer* t = find(id);
  return t ? t->speed : std::nullopt;
}

std::optional<double> TransferTable::finalSpeed(const std::string& id) const {
  const Transfer* t = find(id);
  return t ? t->finalSpeed : std::nullopt;
}

bool TransferTable::anyProgress() const {
  return std::any_of(records_.begin(), records_.end(),
                     [](const auto& entry) { return entry.second.counts.has_value(); });
}

std::int64_t TransferTable::bytesPerSecond(double speed) {
  if (!std::isfinite(speed) || speed <= 0) return 0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  return speed >= kMax ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(speed);
}

// ---- media ----

void TransferTable::beginMedia(const std::string& id) { records_[id].media = Media{}; }

bool TransferTable::sampleMedia(const std::string& id, std::int64_t done, std::int64_t total,
                                double now) {
  Transfer* t = find(id);
  if (!t || !t->media) return false;
  Media& m = *t->media;
  // A report that ends the transfer is always taken.
  if ((total < 1 || done < total) && m.sampledAt && !(now - *m.sampledAt >= kSampleInterval)) {
    return false;
  }
  m.sampledAt = now;
  m.counts = Counts{done, total};
  return true;
}

void TransferTable::endMedia(const std::string& id) {
  if (Transfer* t = find(id)) {
    t->media.reset();
    tidy(id);
  }
}

bool TransferTable::isMedia(const std::string& id) const {
  const Transfer* t = find(id);
  return t && t->media;
}

std::optional<double> TransferTable::mediaFraction(const std::string& id) const {
  const Transfer* t = find(id);
  if (!t || !t->media) return std::nullopt;
  const Counts& c = t->media->counts;
  return c.total < 1 ? 0.0 : std::min(1.0, double(c.done) / double(c.total));
}

std::set<std::string> TransferTable::mediaIds() const {
  return idsWhere([](const Transfer& t) { return t.media.has_value(); });
}

// ---- plain files under way ----

void TransferTable::setFlag(const std::string& id, bool Transfer::*flag, bool on) {
  if (on) {
    records_[id].*flag = true;
  } else if (Transfer* t = find(id)) {
    t->*flag = false;
    tidy(id);
  }
}

void TransferTable::setUploading(const std::string& id, bool on) {
  if (on) setFlag(id, &Transfer::cancelled, false);
  setFlag(id, &Transfer::uploading, on);
}

void TransferTable::setDownloading(const std::string& id, bool on) {
  if (on) setFlag(id, &Transfer::cancelled, false);
  setFlag(id, &Transfer::downloading, on);
}

void TransferTable::markCancelled(const std::string& id) {
  setFlag(id, &Transfer::cancelled, true);
  setFlag(id, &Transfer::interrupted, false);
}

bool TransferTable::isDownloading(const std::string& id) const {
  const Transfer* t = find(id);
  return t && t->downloading;
}

std::set<std::string> TransferTable::uploadingIds() const {
  return idsWhere([](const Transfer& t) { return t.uploading; });
}

std::set<std::string> TransferTable::downloadingIds() const {
  return idsWhere([](const Transfer& t) { return t.downloading; });
}

// ---- interrupted ----

bool TransferTable::markInterrupted(const std::string& id) {
  if (const Transfer* was = find(id); was && was->cancelled) return false;
  Transfer& t = records_[id];
  const bool fresh = !t.interrupted;
  t.interrupted = true;
  return fresh;
}

void TransferTable::clearInterrupted(const std::string& id) {
  setFlag(id, &Transfer::interrupted, false);
}

bool TransferTable::isInterrupted(const std::string& id) const {
  const Transfer* t = find(id);
  return t && t->interrupted;
}

std::set<std::string> TransferTable::interruptedIds() const {
  return idsWhere([](const Transfer& t) { return t.interrupted; });
}

// ---- local copies ----

void TransferTable::keepSource(const std::string& id, const QString& path) {
  records_[id].source = path;
}

void TransferTable::forgetSource(const std::string& id) {
  if (Transfer* t = find(id)) {
    t->source.reset();
    tidy(id);
  }
}

std::optional<QString> TransferTable::source(const std::string& id) const {
  const Transfer* t = find(id);
  return t ? t->source : std::nullopt;
}

void TransferTable::keepCopy(const std::string& id, const QString& path) {
  records_[id].copy = path;
}

std::optional<std::string> TransferTable::downloadedPath(const std::string& id) const {
  if (const Transfer* t = find(id); t && t->copy) return t->copy->toStdString();
  const std::string service = serviceIdOf(id).value_or(id);
  const std::optional<std::string> card = cardOf(service);
  if (!card) return std::nullopt;
  const Transfer* t = find(*card);
  if (!t || !t->copy) return std::nullopt;
  return t->copy->toStdString();
}

void TransferTable::forgetCopiesIf(const std::function<bool(const QString& path)>& gone) {
  std::vector<std::string> emptied;
  for (auto& [id, t] : records_) {
    if (!t.copy || !gone(*t.copy)) continue;
    t.copy.reset();
    if (t.empty()) emptied.push_back(id);
  }
  for (const std::string& id : emptied) records_.erase(id);
}

// ---- cancels ----

void TransferTable::holdCancel(const std::string& service, std::shared_future<void> done) {
  cancels_[service] = std::move(done);
}

std::shared_future<void> TransferTable::cancelOf(const std::string& service) const {
  const auto it = cancels_.find(service);
  return it == cancels_.end() ? std::shared_future<void>() : it->second;
}

std::shared_future<void> TransferTable::takeCancel(const std::string& service) {
  const auto it = cancels_.find(service);
  if (it == cancels_.end()) return {};
  std::shared_future<void> done = std::move(it->second);
  cancels_.erase(it);
  return done;
}

}  // namespace kandro::chat
