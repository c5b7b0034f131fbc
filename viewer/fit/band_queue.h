// The bands of a fitted picture, resampled on worker threads while the
// caller's thread goes on decoding: each band is one piece of work that
// reads only the source rows it was given and writes only its own rows of
// the fitted picture, so the bytes come out the same for any number of
// workers. With none (the system may start fewer than asked, or none),
// each band runs on the caller's thread as it is handed in.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/work_threads.h"
#include "viewer/fit/band_resampler.h"

// A worker's own: the filter's working memory and the band it makes.
struct BandWorkspace {
  BandResampler resampler;
  std::vector<uint8_t> rows;
};

class BandQueue {
 public:
  // What one band's work is: true when it was done, false when it could
  // not be (no memory).
  using BandWork = bool (*)(void* owner, int32_t band, BandWorkspace& workspace);

  BandQueue(int16_t workers, int32_t bands, BandWork work, void* owner);
  ~BandQueue();  // waits for the work under way, drops the rest
  BandQueue(const BandQueue&) = delete;
  BandQueue& operator=(const BandQueue&) = delete;

  void submit(int32_t band);
  bool is_done(int32_t band);
  void wait_for(int32_t band);
  // Some band's work could not be done.
  bool failed();

 private:
  void serve();
  void stop();
  void finish(int32_t band, bool ok);

  BandWork work_;
  void* owner_;
  BandWorkspace own_workspace_;  // the caller's, when there are no workers
  WorkLock lock_;
  WorkSignal work_ready_;
  WorkSignal band_done_;
  std::deque<int32_t> waiting_;
  std::vector<uint8_t> done_;
  bool failed_ = false;
  bool stopping_ = false;
  std::vector<std::unique_ptr<WorkThread>> workers_;
};

// The threads worth giving the bands: the processors this process may run
// on (work_thread_count's, so PX_THREADS sets them too) but the one that
// decodes, at most four (the decoding takes longer than the bands then),
// none on one processor.
int16_t band_workers_available();
