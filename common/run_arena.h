// The objects of one run: the private records of its modules, made on
// request and destroyed together, the last made first, when the arena goes
// (or is cleared). libjpeg's pools hand out raw memory and would never run
// a record's destructors; this one does, so a record may hold vectors.
#pragma once

#include <utility>
#include <vector>

class RunArena {
 public:
  RunArena() = default;
  RunArena(const RunArena&) = delete;
  RunArena& operator=(const RunArena&) = delete;
  ~RunArena() { clear(); }

  // A new T, value-initialized (a record without constructors starts
  // zeroed, as a fresh global would), owned by the arena.
  template <typename T, typename... Args>
  T& make(Args&&... args) {
    owned_.reserve(owned_.size() + 1);  // so that the push below cannot throw
    T* object = new T(std::forward<Args>(args)...);
    owned_.push_back({object, [](void* p) { delete static_cast<T*>(p); }});
    return *object;
  }

  void clear() {
    while (!owned_.empty()) {
      const Owned last = owned_.back();
      owned_.pop_back();
      last.destroy(last.object);
    }
  }

 private:
  struct Owned {
    void* object;
    void (*destroy)(void*);
  };
  std::vector<Owned> owned_;
};

// A run's context (DecodeContext, EncodeContext) holds its arena and the
// record of its one module; a reader's record (ReadContext) names the
// arena of the run that reads it. The selection step or installer makes
// the module's record, of type Record deriving from the module table, new
// and zeroed; the module's operations reach it again through module_record.
inline RunArena& arena_of(RunArena& arena) { return arena; }
inline RunArena& arena_of(RunArena* arena) { return *arena; }

template <typename Record, typename Context>
Record& make_module_record(Context& ctx) {
  Record& record = arena_of(ctx.arena).template make<Record>();
  ctx.module = &record;
  return record;
}

template <typename Record, typename Context>
Record& module_record(Context& ctx) {
  return static_cast<Record&>(*ctx.module);
}
