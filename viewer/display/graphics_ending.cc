/*
 * Two endings share one restore of the graphics screen. The normal one waits, releases the ring,
 * restores, finishes the input and exits with 0; the Ctrl-Break one skips the wait, the ring and
 * the input and exits with 1.
 */
#include "viewer/display/graphics_ending.h"

#include "platform/dos/console.h"
#include "platform/dos/dos_services.h"
#include "viewer/display/graphics_pages.h"
#include "viewer/display/pc98_services.h"

namespace {

// ring is null after a Ctrl-Break, which leaves the scroll as it is.
void restore_graphics(const GraphicsEnding& ending, const ScrollRing* ring) {
  if (ending.leave_256_colours) leave_256_colour_mode();
  select_draw_page(0);
  graphics_off();
  if (ring != nullptr) gdc_scroll(0, ring->scroll_flag);
  if (ending.retrace_vector != nullptr) unhook_retrace(*ending.retrace_vector);
  clear_both_pages();
  load_restore_palette();
}

}  // namespace

void end_graphics_display(DecodeContext& ctx, ScrollRing& ring, const GraphicsEnding& ending) {
  ring_end_wait(ctx, ring);
  console_line(clear_text_screen);
  // Comes after the wait, which browses the saved lines; restore_graphics still reads scroll_flag
  // from the ring afterwards.
  ring_release(ring);
  if (ending.restore_screen) restore_graphics(ending, &ring);
  console_line(show_cursor_and_function_keys);
  if (ctx.finish_input != nullptr) ctx.finish_input(ctx);
  dos_exit(0);
}

void break_graphics_display(const GraphicsEnding& ending) {
  console_line(clear_text_screen);
  if (ending.restore_screen) restore_graphics(ending, nullptr);
  console_line(show_cursor_and_function_keys);
  dos_exit(1);
}
