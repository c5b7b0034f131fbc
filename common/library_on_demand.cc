#include "common/library_on_demand.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The libraries opened so far; a run opens two at the most.
struct Opened {
  const char* file;
  void* handle;
};
constexpr int kMostLibraries = 4;
Opened opened[kMostLibraries];
pthread_mutex_t opened_lock = PTHREAD_MUTEX_INITIALIZER;

// Under opened_lock: the fit's band workers may make a first call on
// several threads at once.
void* handle_of(const char* file) {
  for (const Opened& o : opened)
    if (o.file != nullptr && std::strcmp(o.file, file) == 0) return o.handle;
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  for (Opened& o : opened) {
    if (o.file == nullptr) {
      o = {file, handle};
      break;
    }
  }
  return handle;
}

}  // namespace

void* library_function(const char* file, const char* name) {
  pthread_mutex_lock(&opened_lock);
  void* handle = handle_of(file);
  void* function = handle != nullptr ? dlsym(handle, name) : nullptr;
  pthread_mutex_unlock(&opened_lock);
  if (function == nullptr) {
    // Possibly on a worker thread: the run ends at once, as a signal would
    // end it, the others' files left to the system.
    std::fprintf(stderr, "Cannot load %s from %s\n", name, file);
    std::_Exit(1);
  }
  return function;
}
