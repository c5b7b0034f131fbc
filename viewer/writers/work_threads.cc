/*
 * Counts the processors this process may use and spreads numbered tasks over reusable threads. run
 * posts a job under the mutex, takes tasks alongside the workers, then waits for them. Calls to
 * run must not overlap, as they share one job's state.
 */
#include "viewer/writers/work_threads.h"

#include <sched.h>

#include <algorithm>

int work_thread_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

WorkThreads::~WorkThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkThreads::take_tasks() {
  for (int i = next_.fetch_add(1); i < tasks_; i = next_.fetch_add(1)) (*task_)(i);
}

void WorkThreads::work(uint64_t seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A job posted before this wait still shows as job_ != seen, so its wake-up cannot be missed.
    wake_.wait(lock, [&] { return stop_ || job_ != seen; });
    if (stop_) return;
    seen = job_;
    lock.unlock();
    take_tasks();
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void WorkThreads::run(int tasks, const std::function<void(int)>& task) {
  if (threads_ == 1 || tasks <= 1) {
    for (int i = 0; i < tasks; ++i) task(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // No more threads than tasks are started; later jobs reuse them. A new
    // one waits for the next job, not the last.
    while (static_cast<int>(workers_.size()) + 1 < std::min(threads_, tasks))
      workers_.emplace_back([this, seen = job_] { work(seen); });
    task_ = &task;
    tasks_ = tasks;
    next_.store(0);
    // Every worker counts, even one that finds no task left: with 5 workers and 2 tasks, all 5
    // report before run returns and task may go away.
    busy_ = static_cast<int>(workers_.size());
    ++job_;
  }
  wake_.notify_all();
  take_tasks();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
}
