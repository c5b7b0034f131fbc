// The parallel deflate engine. The caller's thread fills chunks with rows
// and hands each full one to the workers through a queue; it writes the
// finished chunks in order as they come back, waiting only when every
// chunk's room is in use or at the end. A chunk carries the rows before it
// that its dictionary is coded from (a chunk holds more rows than that, so
// they are always the previous chunk's own), so no worker ever waits for
// another.
#include "viewer/writers/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "common/work_threads.h"

namespace {

// Zero bytes before each row in a chunk, the pixels left of its first.
constexpr size_t kPad = 16;

// deflate's window: what a chunk's dictionary can reach back over.
size_t window_bytes(const DeflateRows& form) { return size_t{1} << form.window_bits; }

struct Chunk {
  int64_t index = 0;
  int32_t first_row = 0;     // of the picture
  int32_t rows = 0;          // its own
  int32_t context_rows = 0;  // before first_row, for the dictionary
  bool last = false;
  // At the engine's stride: the row above the first context row (zeros
  // above the picture), the context rows, then the chunk's own rows.
  std::vector<uint8_t> raw;
  std::vector<uint8_t> out;  // the deflated bytes
  size_t out_size = 0;
  uint32_t adler = 1;  // of the chunk's coded rows
  uint32_t crc = 0;    // of out
  bool done = false;
  bool failed = false;
};

// One raw deflate stream, used again for chunk after chunk.
class Deflater {
 public:
  explicit Deflater(const DeflateRows& form) {
    ok_ = deflateInit2(&z_, form.level, Z_DEFLATED, -form.window_bits, 8, form.strategy) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return z_; }

  // Ready for the next chunk.
  bool reset() { return deflateReset(&z_) == Z_OK; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// The zlib header of a stream with the form's window, its level hint as
// zlib writes it for the level.
void zlib_header(const DeflateRows& form, uint8_t* out) {
  const int level = form.level;
  const unsigned hint = level == 6 ? 2 : level >= 7 ? 3 : level >= 2 ? 1 : 0;
  const unsigned cmf = static_cast<unsigned>(form.window_bits - 8) << 4 | 8;
  unsigned flags = hint << 6;
  flags += 31 - (cmf * 256 + flags) % 31;
  out[0] = static_cast<uint8_t>(cmf);
  out[1] = static_cast<uint8_t>(flags);
}

class ChunkCoder {
 public:
  ChunkCoder(const DeflateRows& form, size_t stride) : form_(form), stride_(stride) {}

  // The chunk deflated into its out; false when zlib fails.
  bool deflate_chunk(Chunk& c, Deflater& deflater, std::vector<uint8_t>& scratch) const {
    z_stream& z = deflater.stream();
    if (!deflater.reset()) return false;
    const size_t coded = form_.coded_bytes;
    scratch.resize(std::max<size_t>(1, static_cast<size_t>(c.context_rows)) * coded);
    if (c.context_rows > 0) {
      for (int32_t r = 0; r < c.context_rows; ++r) code(c, r + 1, scratch.data() + r * coded);
      const size_t held = static_cast<size_t>(c.context_rows) * coded;
      const size_t used = std::min(held, window_bytes(form_));
      if (deflateSetDictionary(&z, scratch.data() + held - used, static_cast<uInt>(used)) != Z_OK)
        return false;
    }
    const size_t own = static_cast<size_t>(c.rows) * coded;
    c.out.resize(std::max<size_t>(c.out.size(), deflateBound(&z, own) + 64));
    c.out_size = 0;
    if (c.index == 0) {
      zlib_header(form_, c.out.data());
      c.out_size = 2;
    }
    c.adler = adler32(0, Z_NULL, 0);
    const int32_t first_own = 1 + c.context_rows;
    for (int32_t r = 0; r < c.rows; ++r) {
      code(c, first_own + r, scratch.data());
      c.adler = adler32(c.adler, scratch.data(), static_cast<uInt>(coded));
      if (!run(z, c, scratch.data(), coded, Z_NO_FLUSH)) return false;
    }
    if (!run(z, c, nullptr, 0, c.last ? Z_FINISH : Z_SYNC_FLUSH)) return false;
    c.crc = crc32(0, c.out.data(), static_cast<uInt>(c.out_size));
    return true;
  }

 private:
  const uint8_t* row(const Chunk& c, int32_t slot) const {
    return c.raw.data() + static_cast<size_t>(slot) * stride_ + kPad;
  }
  void code(const Chunk& c, int32_t slot, uint8_t* coded) const {
    form_.coder(form_.coder_form, row(c, slot), row(c, slot - 1), coded);
  }

  // Feeds size bytes to deflate with flush, the output room grown as it
  // fills.
  static bool run(z_stream& z, Chunk& c, const uint8_t* in, size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (c.out_size == c.out.size()) c.out.resize(c.out.size() + c.out.size() / 2 + 4096);
      z.next_out = c.out.data() + c.out_size;
      z.avail_out = static_cast<uInt>(c.out.size() - c.out_size);
      const int result = deflate(&z, flush);
      c.out_size = c.out.size() - z.avail_out;
      if (result == Z_STREAM_ERROR) return false;
      if (flush == Z_FINISH) {
        if (result == Z_STREAM_END) return true;
      } else if (z.avail_in == 0 && (flush == Z_NO_FLUSH || z.avail_out != 0)) {
        return true;
      }
    }
  }

  const DeflateRows& form_;
  size_t stride_;
};

}  // namespace

struct ParallelDeflate::Engine {
  Engine(const DeflateRows& rows, int threads, DeflateSink sink);
  ~Engine();

  uint8_t* next_row();
  bool put_row();
  bool finish();

  void prepare(int64_t index);
  void submit(Chunk& c);
  void deflate_here(Chunk& c);
  void start_workers();
  void work();
  bool write_done(bool wait_for_oldest);
  bool write(Chunk& c);
  Chunk& slot(int64_t index) { return *slots[static_cast<size_t>(index % slots.size())]; }

  DeflateRows form;
  DeflateSink sink;
  int threads;
  size_t stride;
  int32_t rows_per_chunk;
  int32_t window_rows;  // rows a dictionary needs
  int64_t chunk_count;
  ChunkCoder coder;

  std::vector<std::unique_ptr<Chunk>> slots;  // chunk i in slot i % size
  int64_t filling = 0;  // the chunk the rows go into
  int32_t filled = 0;   // its rows so far
  int64_t oldest = 0;   // the first chunk not yet written
  uint32_t adler = 1;   // of the chunks written
  bool failed = false;
  std::vector<uint8_t> piece;  // whole chunks not yet written
  uint32_t piece_crc = 0;

  // With one thread: the chunks are deflated as they fill.
  std::unique_ptr<Deflater> own_deflater;
  std::vector<uint8_t> own_scratch;

  WorkLock lock;
  WorkSignal work_ready;
  WorkSignal chunk_done;
  std::deque<Chunk*> queue;
  bool stopping = false;
  std::vector<std::unique_ptr<WorkThread>> workers;
  bool workers_started = false;
};

ParallelDeflate::Engine::Engine(const DeflateRows& rows, int thread_count, DeflateSink to)
    : form(rows),
      sink(to),
      threads(std::max(1, thread_count)),
      stride(kPad + (rows.row_bytes + 15) / 16 * 16),
      coder(form, stride) {
  const size_t coded = std::max<size_t>(1, form.coded_bytes);
  window_rows = static_cast<int32_t>((window_bytes(form) + coded - 1) / coded);
  const size_t wanted = (form.chunk_bytes + coded - 1) / coded;
  rows_per_chunk = static_cast<int32_t>(std::max<size_t>(wanted, window_rows + 1));
  chunk_count = std::max<int64_t>(1, (int64_t{form.rows} + rows_per_chunk - 1) / rows_per_chunk);
  if (chunk_count == 1) threads = 1;
  if (threads > chunk_count) threads = static_cast<int>(chunk_count);
  slots.resize(threads == 1 ? 2 : 2 * static_cast<size_t>(threads));
  for (auto& s : slots) s = std::make_unique<Chunk>();
  prepare(0);
}

ParallelDeflate::Engine::~Engine() {
  {
    std::lock_guard<WorkLock> hold(lock);
    stopping = true;
  }
  work_ready.notify_all();
  workers.clear();  // joins them
}

// Chunk index into its slot, with the rows before it from the chunk before
// (written or not, its rows are still in its slot).
void ParallelDeflate::Engine::prepare(int64_t index) {
  Chunk& c = slot(index);
  c.index = index;
  c.first_row = static_cast<int32_t>(index * rows_per_chunk);
  c.rows = std::min(rows_per_chunk, form.rows - c.first_row);
  c.context_rows = std::min(c.first_row, window_rows);
  c.last = index == chunk_count - 1;
  c.done = c.failed = false;
  c.raw.resize(static_cast<size_t>(1 + c.context_rows + c.rows) * stride);
  const int32_t before = c.context_rows + 1;  // rows copied in, the one above included
  int32_t r = 0;
  if (c.first_row - before < 0) {  // above the picture
    std::memset(c.raw.data() + kPad, 0, form.row_bytes);
    r = 1;
  }
  if (index == 0) return;
  const Chunk& previous = slot(index - 1);
  const int32_t previous_start = previous.first_row - previous.context_rows - 1;
  for (; r < before; ++r) {
    const int32_t row = c.first_row - before + r;
    std::memcpy(c.raw.data() + static_cast<size_t>(r) * stride + kPad,
                previous.raw.data() + static_cast<size_t>(row - previous_start) * stride + kPad,
                form.row_bytes);
  }
}

uint8_t* ParallelDeflate::Engine::next_row() {
  Chunk& c = slot(filling);
  return c.raw.data() + static_cast<size_t>(1 + c.context_rows + filled) * stride + kPad;
}

bool ParallelDeflate::Engine::put_row() {
  if (failed) return false;
  Chunk& c = slot(filling);
  if (++filled < c.rows) return true;
  if (!c.last) {
    // The next chunk's room: its slot's earlier chunk must be written.
    const int64_t next = filling + 1;
    while (oldest <= next - static_cast<int64_t>(slots.size()))
      if (!write_done(true)) return false;
    prepare(next);
  }
  submit(c);
  ++filling;
  filled = 0;
  return write_done(false);
}

// The chunk deflated on the caller's thread.
void ParallelDeflate::Engine::deflate_here(Chunk& c) {
  if (!own_deflater) own_deflater = std::make_unique<Deflater>(form);
  const bool ok = own_deflater->ok() && coder.deflate_chunk(c, *own_deflater, own_scratch);
  std::lock_guard<WorkLock> hold(lock);
  c.failed = !ok;
  c.done = true;
}

void ParallelDeflate::Engine::submit(Chunk& c) {
  if (threads == 1) {
    deflate_here(c);
    return;
  }
  if (!workers_started) start_workers();
  {
    std::lock_guard<WorkLock> hold(lock);
    queue.push_back(&c);
  }
  work_ready.notify_one();
}

// Where the system starts fewer threads, or none, the caller's thread
// deflates what they leave queued.
void ParallelDeflate::Engine::start_workers() {
  workers_started = true;
  workers.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    auto worker = std::make_unique<WorkThread>([this] { work(); });
    if (!worker->started()) break;
    workers.push_back(std::move(worker));
  }
}

void ParallelDeflate::Engine::work() {
  Deflater deflater(form);
  std::vector<uint8_t> scratch;
  for (;;) {
    Chunk* c;
    {
      std::unique_lock<WorkLock> hold(lock);
      work_ready.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      c = queue.front();
      queue.pop_front();
    }
    const bool ok = deflater.ok() && coder.deflate_chunk(*c, deflater, scratch);
    {
      std::lock_guard<WorkLock> hold(lock);
      c->failed = !ok;
      c->done = true;
    }
    chunk_done.notify_one();
  }
}

// Writes the chunks that are done, oldest first; with wait_for_oldest,
// waits for the oldest first (when there is one under way), deflating
// chunks still queued meanwhile rather than sleeping.
bool ParallelDeflate::Engine::write_done(bool wait_for_oldest) {
  while (oldest < filling) {
    Chunk& c = slot(oldest);
    for (;;) {
      std::unique_lock<WorkLock> hold(lock);
      if (c.done) break;
      if (!wait_for_oldest) return true;
      if (queue.empty()) {
        chunk_done.wait(lock, [&c] { return c.done; });
        break;
      }
      Chunk* queued = queue.front();
      queue.pop_front();
      hold.unlock();
      deflate_here(*queued);
    }
    wait_for_oldest = false;
    if (c.failed || !write(c)) {
      failed = true;
      return false;
    }
    ++oldest;
  }
  return true;
}

// The chunk into the piece being gathered, the last one with the stream's
// Adler-32 after it; a piece that is long enough, or the last, to the sink.
// A chunk long enough on its own goes as it is.
bool ParallelDeflate::Engine::write(Chunk& c) {
  const size_t coded = static_cast<size_t>(c.rows) * form.coded_bytes;
  adler = static_cast<uint32_t>(adler32_combine(adler, c.adler, static_cast<z_off_t>(coded)));
  if (c.last) {
    if (c.out.size() < c.out_size + 4) c.out.resize(c.out_size + 4);
    uint8_t* trailer = c.out.data() + c.out_size;
    for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(adler >> (24 - 8 * i));
    c.crc = static_cast<uint32_t>(crc32(c.crc, trailer, 4));
    c.out_size += 4;
  }
  if (piece.empty() && (c.out_size >= form.piece_bytes || c.last))
    return sink.write(sink.context, c.out.data(), c.out_size, c.crc);
  piece_crc = piece.empty() ? c.crc
                            : static_cast<uint32_t>(crc32_combine(piece_crc, c.crc,
                                                                  static_cast<z_off_t>(c.out_size)));
  piece.insert(piece.end(), c.out.data(), c.out.data() + c.out_size);
  if (piece.size() < form.piece_bytes && !c.last) return true;
  const bool written = sink.write(sink.context, piece.data(), piece.size(), piece_crc);
  piece.clear();
  return written;
}

bool ParallelDeflate::Engine::finish() {
  if (failed || filling != chunk_count) return false;
  while (oldest < chunk_count)
    if (!write_done(true)) return false;
  return true;
}

ParallelDeflate::ParallelDeflate(const DeflateRows& rows, int threads, DeflateSink sink)
    : engine_(std::make_unique<Engine>(rows, threads, sink)) {}

ParallelDeflate::~ParallelDeflate() = default;

uint8_t* ParallelDeflate::next_row() { return engine_->next_row(); }
bool ParallelDeflate::put_row() { return engine_->put_row(); }
bool ParallelDeflate::finish() { return engine_->finish(); }
int ParallelDeflate::started_threads() const { return static_cast<int>(engine_->workers.size()); }
