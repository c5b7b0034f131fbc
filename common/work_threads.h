// The threads of both programs, for the steps that split cleanly or run
// beside the main loop (the MAG palette's fitting and mapping, the PNG
// writer's deflate, the GIF writer's compressor, the readers' rows made
// ahead): how many there may be, a lock and a signal, a thread running one
// function, and a few threads that run numbered tasks. Each task writes
// only what is its own and the caller puts the results together in task
// order, so what comes out is the same for any number of threads.
//
// The threads, the lock and the signal are POSIX threads' own: the C++
// library's would bring in its error categories, whose constructors run
// before main.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The cores this process may run on (its affinity mask), at least 1 and
// at most most; 1 when the mask cannot be read.
//
// PX_THREADS=N sets the count instead (1 to 256, still at most most); it
// is read here and nowhere else, and is there for the tests, which check
// with it that the output is the same for every count.
int work_thread_count(int most);

class WorkLock {
 public:
  WorkLock() { pthread_mutex_init(&mutex_, nullptr); }
  ~WorkLock() { pthread_mutex_destroy(&mutex_); }
  WorkLock(const WorkLock&) = delete;
  WorkLock& operator=(const WorkLock&) = delete;
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  pthread_mutex_t* native() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

// Waits are made holding the lock (a std::lock_guard of it).
class WorkSignal {
 public:
  WorkSignal() { pthread_cond_init(&cond_, nullptr); }
  ~WorkSignal() { pthread_cond_destroy(&cond_); }
  WorkSignal(const WorkSignal&) = delete;
  WorkSignal& operator=(const WorkSignal&) = delete;
  template <class Ready>
  void wait(WorkLock& held, Ready ready) {
    while (!ready()) pthread_cond_wait(&cond_, held.native());
  }
  void notify_one() { pthread_cond_signal(&cond_); }
  void notify_all() { pthread_cond_broadcast(&cond_); }

 private:
  pthread_cond_t cond_;
};

// A thread running one function, joined when destroyed.
class WorkThread {
 public:
  explicit WorkThread(std::function<void()> run);
  ~WorkThread();
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;
  // false when the system would start no more threads.
  bool started() const { return started_; }

 private:
  static void* start(void* self);
  std::function<void()> run_;
  pthread_t thread_{};
  bool started_ = false;
};

// A thread that uses one of the run's files beside the main thread (rows
// read ahead of the program, rows compressed behind it) is stopped and
// joined when the process ends through exit, a failure on the main
// thread, before the C library closes the files under it: its owner
// gives stop (which stops the thread and waits for it) with its own
// record, and takes it back once the thread has ended.
void stop_at_exit(void (*stop)(void* owner), void* owner);
void no_stop_at_exit(void* owner);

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
  // The same on the other threads alone, while the caller goes on, until
  // wait(); false (and nothing started) when there are none.
  bool start(int tasks, const std::function<void(int)>& task);
  void wait();

 private:
  void work(uint64_t seen);
  void take_tasks();
  void hand_out(int tasks, const std::function<void(int)>& task);

  int threads_;
  std::vector<std::unique_ptr<WorkThread>> workers_;
  WorkLock lock_;
  WorkSignal wake_, done_;
  const std::function<void(int)>* task_ = nullptr;  // the job, under lock_
  int tasks_ = 0;
  uint64_t job_ = 0;        // which job the workers are asked for
  int busy_ = 0;            // workers still in the job
  bool stop_ = false;
  std::atomic<int> next_{0};
};
