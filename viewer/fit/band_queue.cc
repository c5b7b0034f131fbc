#include "viewer/fit/band_queue.h"

#include <sched.h>

BandQueue::BandQueue(int16_t workers, int32_t bands, BandWork work, void* owner)
    : work_(work), owner_(owner), done_(static_cast<size_t>(bands), 0) {
  for (int16_t i = 0; i < workers; ++i) workers_.emplace_back([this] { serve(); });
}

BandQueue::~BandQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BandQueue::submit(int32_t band) {
  if (workers_.empty()) {
    finish(band, work_(owner_, band, own_workspace_));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(band);
  }
  work_ready_.notify_one();
}

bool BandQueue::is_done(int32_t band) {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_[band] != 0;
}

void BandQueue::wait_for(int32_t band) {
  std::unique_lock<std::mutex> lock(mutex_);
  band_done_.wait(lock, [&] { return done_[band] != 0; });
}

bool BandQueue::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void BandQueue::serve() {
  BandWorkspace workspace;
  for (;;) {
    int32_t band;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      band = waiting_.front();
      waiting_.pop_front();
    }
    finish(band, work_(owner_, band, workspace));
  }
}

void BandQueue::finish(int32_t band, bool ok) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[band] = 1;
    if (!ok) failed_ = true;
  }
  band_done_.notify_all();
}

int16_t band_workers_available() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 0;
  const int others = CPU_COUNT(&cpus) - 1;
  return static_cast<int16_t>(others < 0 ? 0 : others > 4 ? 4 : others);
}
