// A shared library opened while the program runs (dlopen), for what only
// some runs need: the window's SDL2, the snapshots' libpng. Linked in, such
// a library and everything it needs would be loaded at the start of every
// run, a help text's or a conversion's too.
#pragma once

#include <string>

namespace pc98 {

class RuntimeLibrary {
 public:
  explicit RuntimeLibrary(const std::string& file);
  ~RuntimeLibrary();
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  // Sets f to the library's function of that name; after the first failure
  // (no library, or no such function) nothing more is looked up.
  template <typename Function>
  void find(Function& f, const char* name) {
    f = reinterpret_cast<Function>(symbol(name));
  }

  bool ok() const { return error_.empty(); }
  // Why not, in a few words: the system's message, or the missing name.
  const std::string& error() const { return error_; }
  // The library stays loaded to the end of the run, its functions in use.
  void keep() { handle_ = nullptr; }

 private:
  void* symbol(const char* name);

  std::string file_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace pc98
