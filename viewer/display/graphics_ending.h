// The end of the graphics-screen displays, "力技", 386M and the 16-colour
// screen, after their last row and from their Ctrl-Break handlers: the
// text screen cleared, the saved lines given back, the graphics screen as
// DOS had it (drawing page 0, graphics off, both pages cleared, the DOS
// palette), the cursor and the function keys shown again; then the program
// ends.
#pragma once

#include "platform/dos/interrupts.h"
#include "viewer/core/decode_context.h"
#include "viewer/display/scroll_ring.h"

// Where the displays differ at their end (the 16-colour screen takes the
// defaults).
struct GraphicsEnding {
  bool restore_screen = true;      // false: the screen stays as it is ("力技" with -p)
  bool leave_256_colours = false;  // 386M: out of its mode before anything else
  // "力技": the retrace vector to put back, null while it has not been taken.
  const InterruptHandler* retrace_vector = nullptr;
};

// After the last row: the end wait, browsing the saved lines where there are
// some, then the end, with the GDC scroll back at line 0; then the run's
// input is read to its end (ctx.finish_input), so that a fault after the
// last row ends the program with status 1 as it ends every other output's
// run. Status 0.
[[noreturn]] void end_graphics_display(DecodeContext& ctx, ScrollRing& ring,
                                       const GraphicsEnding& ending);

// After a Ctrl-Break: the end without the wait; the scroll stays. Status 1.
[[noreturn]] void break_graphics_display(const GraphicsEnding& ending);
