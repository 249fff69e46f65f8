#include "delivery/picture_cache.h"

#include <cmath>
#include <utility>

namespace component {

namespace {

constexpr double kUnitsPerMs = 10000.0;

}  // namespace

int64_t PictureCache::Key(double ms) {
  const double units = ms * kUnitsPerMs;
  if (!(units > -9.0e18)) return INT64_MIN;
  if (!(units < 9.0e18)) return INT64_MAX;
  return std::llround(units);
}

void PictureCache::SetBudget(int64_t bytes) {
  budget_ = bytes > 0 ? bytes : 0;
  Trim();
}

void PictureCache::Drop(std::map<int64_t, Entry>::iterator at) {
  bytes_ -= at->second.bytes;
  uses_.erase(at->second.use);
  byStart_.erase(at);
}

void PictureCache::Trim() {
  while (bytes_ > budget_ && !uses_.empty()) Drop(byStart_.find(uses_.back()));
}

void PictureCache::Keep(platform::ComPtr<platform::IUnknown> frame, double start, double end, int64_t bytes) {
  if (!frame || !(end > start) || bytes <= 0 || bytes > budget_) return;
  const int64_t key = Key(start);
  const auto old = byStart_.find(key);
  if (old != byStart_.end()) Drop(old);
  uses_.push_front(key);
  Entry entry;
  entry.picture.frame = std::move(frame);
  entry.picture.start = start;
  entry.picture.end = end;
  entry.bytes = bytes;
  entry.use = uses_.begin();
  byStart_.emplace(key, std::move(entry));
  bytes_ += bytes;
  Trim();
}

const PictureCache::Picture* PictureCache::Find(double t, double slackMs) {
  if (byStart_.empty()) return nullptr;
  // The last picture that starts at or before t.
  auto at = byStart_.upper_bound(Key(t + slackMs));
  if (at == byStart_.begin()) return nullptr;
  --at;
  const Picture& p = at->second.picture;
  if (!(p.start <= t + slackMs && t + slackMs < p.end)) return nullptr;
  uses_.splice(uses_.begin(), uses_, at->second.use);
  return &p;
}

void PictureCache::Clear() {
  byStart_.clear();
  uses_.clear();
  bytes_ = 0;
}

}  // namespace component
