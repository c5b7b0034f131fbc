// The monitor drawn on the terminal that standard output is, or where
// standard output is redirected, on the controlling terminal (/dev/tty):
// two pixels a character cell, the upper one as the foreground of an upper
// half block (U+2580), the lower one as its background, in 24-bit colour,
// reduced to the terminal's size with the picture's shape kept, each cell
// the light of the pixels it covers (light_mix.h). Only the cells that
// changed are sent again.
//
// The view draws on the alternate screen and keeps its last line for the
// program's own text (the bell line, "Not enough memory.", an error),
// which it takes from the console while it draws, and while a key is
// awaited for the prompt that names the picture (live_view_caption,
// "pxv — photo.jpg — press a key (Esc ends)"); when the program ends,
// whichever way, the user's screen comes back and that text is written to
// it, so nothing the program said is lost. The keys are the terminal's own,
// read in raw mode from the start, so that they do not echo across the
// picture: from standard input, or where that is no terminal, from the
// view's terminal beside it (and then the end of standard input is no
// Esc). Keys queued faster than the picture is drawn are all read, and
// the picture drawn for the last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc98/light_mix.h"
#include "platform/pc98/machine_watcher.h"

namespace pc98 {

// The view, to watch machine; null when neither standard output nor the
// controlling terminal is a terminal to draw on.
MachineWatcher* open_terminal_view(Machine& machine);

// Where the picture sits on a terminal of columns x rows cells. Pixels
// are half cells: the picture area is columns x 2 (rows - 1) of them.
struct TerminalLayout {
  int columns = 0;
  int rows = 0;
  int picture_rows = 0;  // cell rows of the picture area; the status line below
  int width = 0;         // the reduced picture, in pixels
  int height = 0;
  int left = 0;          // its first column and first pixel row in the area
  int top = 0;
  bool operator==(const TerminalLayout&) const = default;
};
TerminalLayout lay_out_picture(int columns, int rows, bool tall_pixels);

// The 640x400 RGB picture reduced to width x height, each pixel the value
// of the mean light of the samples it covers.
std::vector<uint8_t> reduce_picture(const uint8_t* rgb, int width, int height,
                                    const LightMix& mix);

// The output that makes the terminal show reduced (layout.width x
// layout.height RGB) in the picture area, on black. shown holds what each
// cell shows, two colours packed; it is updated, and an empty one means
// the terminal shows nothing known yet.
std::string paint_picture(const std::vector<uint8_t>& reduced, const TerminalLayout& layout,
                          std::vector<uint64_t>& shown);

// The program's console text as plain lines: escape sequences and control
// characters dropped (a bell is counted), "\r\n" a line end, blank lines
// left out.
class ConsoleTranscript {
 public:
  struct Line {
    int fd;  // 1 standard output, 2 the error stream
    std::string text;
  };

  void add(int fd, std::string_view text);
  // The lines so far and the unfinished ones, in the order written.
  std::vector<Line> lines() const;
  // What the status line shows: the newest text.
  std::string last_line() const;
  int bells() const { return bells_; }

 private:
  enum class State { Text, Escape, Sequence };
  struct Stream {
    State state = State::Text;
    std::string partial;
  };
  void end_line(int fd);

  Stream streams_[3];
  std::vector<Line> lines_;
  int bells_ = 0;
};

}  // namespace pc98
