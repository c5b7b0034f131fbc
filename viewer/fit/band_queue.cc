#include "viewer/fit/band_queue.h"

#include <mutex>

namespace {

constexpr int kMostBandWorkers = 4;

}  // namespace

BandQueue::BandQueue(int16_t workers, int32_t bands, BandWork work, void* owner)
    : work_(work), owner_(owner), done_(static_cast<size_t>(bands), 0) {
  // An allocation failing part way leaves the workers already started
  // waiting for work: they are stopped before the failure goes on, or
  // joining them would wait for ever. The room is reserved first, so a
  // started worker is always where stop() finds it.
  try {
    workers_.reserve(static_cast<size_t>(workers > 0 ? workers : 0));
    for (int16_t i = 0; i < workers; ++i) {
      auto worker = std::make_unique<WorkThread>([this] { serve(); });
      if (!worker->started()) break;
      workers_.push_back(std::move(worker));
    }
  } catch (...) {
    stop();
    throw;
  }
}

BandQueue::~BandQueue() { stop(); }

void BandQueue::stop() {
  {
    std::lock_guard<WorkLock> hold(lock_);
    stopping_ = true;
    waiting_.clear();
  }
  work_ready_.notify_all();
  workers_.clear();  // joins them
}

void BandQueue::submit(int32_t band) {
  if (workers_.empty()) {
    finish(band, work_(owner_, band, own_workspace_));
    return;
  }
  {
    std::lock_guard<WorkLock> hold(lock_);
    waiting_.push_back(band);
  }
  work_ready_.notify_one();
}

bool BandQueue::is_done(int32_t band) {
  std::lock_guard<WorkLock> hold(lock_);
  return done_[band] != 0;
}

void BandQueue::wait_for(int32_t band) {
  std::lock_guard<WorkLock> hold(lock_);
  band_done_.wait(lock_, [&] { return done_[band] != 0; });
}

bool BandQueue::failed() {
  std::lock_guard<WorkLock> hold(lock_);
  return failed_;
}

void BandQueue::serve() {
  BandWorkspace workspace;
  for (;;) {
    int32_t band;
    {
      std::lock_guard<WorkLock> hold(lock_);
      work_ready_.wait(lock_, [&] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      band = waiting_.front();
      waiting_.pop_front();
    }
    finish(band, work_(owner_, band, workspace));
  }
}

void BandQueue::finish(int32_t band, bool ok) {
  {
    std::lock_guard<WorkLock> hold(lock_);
    done_[band] = 1;
    if (!ok) failed_ = true;
  }
  band_done_.notify_all();
}

int16_t band_workers_available() {
  // One processor decodes; the count is at least 1, so none are left on one.
  return static_cast<int16_t>(work_thread_count(kMostBandWorkers + 1) - 1);
}
