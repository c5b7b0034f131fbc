#include "common/work_threads.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace {

constexpr long kMostForced = 256;

// PX_THREADS as a count, or 0 where it is not set or no count.
int forced_count() {
  const char* text = std::getenv("PX_THREADS");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 1 || n > kMostForced) return 0;
  return static_cast<int>(n);
}

// The threads to stop at exit. Plain data with constant initializers:
// nothing of them runs before main.
struct ExitStop {
  void (*stop)(void*);
  void* owner;
};
constexpr int kMostExitStops = 8;  // a run has two at most: a reader's and a writer's
ExitStop exit_stops[kMostExitStops];
pthread_mutex_t exit_stops_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t exit_stops_registered = PTHREAD_ONCE_INIT;

// The entries are taken out under the lock and stopped outside it, since
// a stop takes its own entry back.
void stop_all_at_exit() {
  ExitStop taken[kMostExitStops];
  pthread_mutex_lock(&exit_stops_lock);
  std::copy(std::begin(exit_stops), std::end(exit_stops), taken);
  std::fill(std::begin(exit_stops), std::end(exit_stops), ExitStop{});
  pthread_mutex_unlock(&exit_stops_lock);
  for (const ExitStop& e : taken)
    if (e.stop != nullptr) e.stop(e.owner);
}

void register_exit_stops() { std::atexit(stop_all_at_exit); }

int core_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

}  // namespace

int work_thread_count(int most) {
  const int forced = forced_count();
  return std::clamp(forced > 0 ? forced : core_count(), 1, std::max(most, 1));
}

void stop_at_exit(void (*stop)(void* owner), void* owner) {
  pthread_once(&exit_stops_registered, register_exit_stops);
  pthread_mutex_lock(&exit_stops_lock);
  for (ExitStop& e : exit_stops) {
    if (e.stop == nullptr) {
      e = {stop, owner};
      break;
    }
  }
  pthread_mutex_unlock(&exit_stops_lock);
}

void no_stop_at_exit(void* owner) {
  pthread_mutex_lock(&exit_stops_lock);
  for (ExitStop& e : exit_stops)
    if (e.owner == owner) e = {};
  pthread_mutex_unlock(&exit_stops_lock);
}

WorkThread::WorkThread(std::function<void()> run) : run_(std::move(run)) {
  // The work needs little stack; a small one is quicker to map and unmap.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{1} << 20);
  started_ = pthread_create(&thread_, &attr, start, this) == 0;
  pthread_attr_destroy(&attr);
}

WorkThread::~WorkThread() {
  if (started_) pthread_join(thread_, nullptr);
}

void* WorkThread::start(void* self) {
  static_cast<WorkThread*>(self)->run_();
  return nullptr;
}

WorkThreads::~WorkThreads() {
  {
    std::lock_guard<WorkLock> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  workers_.clear();  // joins them
}

void WorkThreads::take_tasks() {
  for (int i = next_.fetch_add(1); i < tasks_; i = next_.fetch_add(1)) (*task_)(i);
}

void WorkThreads::work(uint64_t seen) {
  std::lock_guard<WorkLock> hold(lock_);
  for (;;) {
    wake_.wait(lock_, [&] { return stop_ || job_ != seen; });
    if (stop_) return;
    seen = job_;
    lock_.unlock();
    take_tasks();
    lock_.lock();
    if (--busy_ == 0) done_.notify_all();
  }
}

void WorkThreads::hand_out(int tasks, const std::function<void(int)>& task) {
  std::lock_guard<WorkLock> hold(lock_);
  // No more threads than tasks are started; later jobs reuse them. A new
  // one waits for the next job, not the last.
  while (static_cast<int>(workers_.size()) + 1 < std::min(threads_, tasks + 1)) {
    auto worker = std::make_unique<WorkThread>([this, seen = job_] { work(seen); });
    if (!worker->started()) break;  // the caller does what is left
    workers_.push_back(std::move(worker));
  }
  task_ = &task;
  tasks_ = tasks;
  next_.store(0);
  busy_ = static_cast<int>(workers_.size());
  ++job_;
}

void WorkThreads::wait() {
  std::lock_guard<WorkLock> hold(lock_);
  done_.wait(lock_, [&] { return busy_ == 0; });
}

void WorkThreads::run(int tasks, const std::function<void(int)>& task) {
  if (threads_ == 1 || tasks <= 1) {
    for (int i = 0; i < tasks; ++i) task(i);
    return;
  }
  hand_out(tasks, task);
  wake_.notify_all();
  take_tasks();
  wait();
}

bool WorkThreads::start(int tasks, const std::function<void(int)>& task) {
  if (threads_ == 1) return false;
  hand_out(tasks, task);
  if (workers_.empty()) {
    std::lock_guard<WorkLock> hold(lock_);
    tasks_ = 0;
    return false;
  }
  wake_.notify_all();
  return true;
}
