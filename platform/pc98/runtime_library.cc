/*
 * Opens a library with dlopen and looks its functions up by name; the first failure fills error_,
 * after which lookups return null, and destruction unloads it unless keep() dropped the handle.
 */
#include "platform/pc98/runtime_library.h"

#include <dlfcn.h>

namespace pc98 {

RuntimeLibrary::RuntimeLibrary(const std::string& file) : file_(file) {
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why ? why : file + ": cannot be loaded";
  }
}

RuntimeLibrary::~RuntimeLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* RuntimeLibrary::symbol(const char* name) {
  if (!ok()) return nullptr;
  void* found = dlsym(handle_, name);
  if (found == nullptr) error_ = file_ + " has no " + name;
  return found;
}

}  // namespace pc98
