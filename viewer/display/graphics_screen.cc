/*
 * Takes the graphics screen over from DOS and feeds rows of colour indexes to it. Clearing comes
 * first, then the mode and the graphics layer; graphics_screen_open must precede the first put,
 * which relies on the ring, span and first byte it stores.
 */
#include "viewer/display/graphics_screen.h"

#include <string>

#include "platform/dos/console.h"
#include "viewer/display/pc98_services.h"

void clear_graphics_screen() {
  console_line(std::string(clear_text_screen) + hide_cursor + hide_function_keys);
  clear_both_pages();
}

void show_graphics_screen(void (*mode)()) {
  mode();
  select_draw_page(0);
  graphics_on();
  set_graphics_mode();
}

void graphics_screen_open(GraphicsScreen& screen, const DecodeContext& ctx, int16_t planes) {
  ring_open(screen.ring, ctx.height, planes);
  screen.span = pixel_span(ctx, place_image(ctx));
  screen.first_byte = first_pixel_byte(ctx.width);
}

void graphics_screen_put(GraphicsScreen& screen, const uint8_t* indexes) {
  compose_line(screen.line_buffers, screen.first_byte, indexes, screen.span.columns);
  ring_put_line(screen.ring, screen.line_buffers);
}
