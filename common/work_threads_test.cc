// The shared threads: every task runs once in every job, whether the
// caller takes part or goes on meanwhile; a thread runs its function
// before it is joined; the count follows PX_THREADS within its bound.
#include "common/work_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

namespace {

TEST(WorkThreads, RunsEveryTaskOnceInEveryJob) {
  WorkThreads threads(4);
  for (int tasks : {1, 3, 4, 50, 2}) {
    std::vector<int> runs(static_cast<size_t>(tasks), 0);
    threads.run(tasks, [&](int i) { ++runs[i]; });
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), tasks);
  }
}

TEST(WorkThreads, StartedJobsRunBesideTheCaller) {
  WorkThreads threads(3);
  std::vector<int> runs(40, 0);
  // The job's function lives until wait(): the threads run it meanwhile.
  const std::function<void(int)> task = [&](int i) { ++runs[i]; };
  ASSERT_TRUE(threads.start(40, task));
  threads.wait();
  EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), 40);
  WorkThreads alone(1);
  EXPECT_FALSE(alone.start(5, [](int) {}));
}

TEST(WorkThread, RunsItsFunctionBeforeItIsJoined) {
  WorkLock lock;
  int value = 0;
  {
    WorkThread thread([&] {
      std::lock_guard<WorkLock> hold(lock);
      value = 7;
    });
    EXPECT_TRUE(thread.started());
  }
  EXPECT_EQ(value, 7);
}

TEST(WorkSignal, WakesTheOneWaiting) {
  WorkLock lock;
  WorkSignal signal;
  bool ready = false;
  WorkThread giver([&] {
    std::lock_guard<WorkLock> hold(lock);
    ready = true;
    signal.notify_one();
  });
  std::lock_guard<WorkLock> hold(lock);
  signal.wait(lock, [&] { return ready; });
  EXPECT_TRUE(ready);
}

TEST(WorkThreadCount, FollowsTheTestsSettingWithinItsBound) {
  struct Case {
    const char* setting;  // nullptr: not set
    int most;
    int expected;  // 0: the cores, within most
  };
  const Case cases[] = {
      {"3", 8, 3}, {"12", 8, 8}, {"1", 8, 1}, {"256", 256, 256},
      {"0", 8, 0}, {"257", 8, 0}, {"4x", 8, 0}, {"", 8, 0}, {nullptr, 8, 0},
  };
  unsetenv("PX_THREADS");
  const int cores = work_thread_count(1 << 20);
  EXPECT_GE(cores, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(not set)" : c.setting);
    if (c.setting == nullptr)
      unsetenv("PX_THREADS");
    else
      setenv("PX_THREADS", c.setting, 1);
    EXPECT_EQ(work_thread_count(c.most), c.expected > 0 ? c.expected : std::min(cores, c.most));
  }
  unsetenv("PX_THREADS");
  EXPECT_EQ(work_thread_count(0), 1);
}

}  // namespace
