// Work split over the processor's cores: a few threads that run numbered
// tasks. Each task writes only what is its own and the caller puts the
// results together in task order, so what comes out is the same for any
// number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The cores this process may run on (its affinity mask), at least 1.
int work_thread_count();

class WorkThreads {
 public:
  // threads in all, the caller's own included: 1 starts none. They start
  // when first needed.
  explicit WorkThreads(int threads) : threads_(threads < 1 ? 1 : threads) {}
  ~WorkThreads();
  WorkThreads(const WorkThreads&) = delete;
  WorkThreads& operator=(const WorkThreads&) = delete;

  int threads() const { return threads_; }
  // task(0) to task(tasks - 1), each once, on any of the threads; returns
  // when all are done.
  void run(int tasks, const std::function<void(int)>& task);

 private:
  void work(uint64_t seen);
  void take_tasks();

  int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* task_ = nullptr;  // the job, under mutex_
  int tasks_ = 0;
  uint64_t job_ = 0;        // which job the workers are asked for
  int busy_ = 0;            // workers still in the job
  bool stop_ = false;
  std::atomic<int> next_{0};
};
