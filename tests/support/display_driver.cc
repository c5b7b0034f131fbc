// A small program of the display services, run by the tests as a display
// module runs inside pxv: it draws through the plane window and the boards'
// ports, hooks the retrace and Ctrl-Break, and waits for keys, so that
// snapshots, piped keys and signals can be tried on a process of its own.
//
//   display_driver keys bios|dos N    reads N keys, one line each
//   display_driver picture S          a 16-colour picture, scrolled by S
//   display_driver browse N           the picture, scrolled a line by each
//                                     down or up arrow within 0..N, as tall
//                                     images are browsed; Esc, space or
//                                     Return end
//   display_driver board NAME S       a frame on hpf, spf or shazou, start S
//   display_driver flip               two pages alternating at each retrace
//   display_driver break              waits with a Ctrl-Break handler
//   display_driver work handler|none  draws until a Ctrl-Break, with its
//                                     handler or without one
//   display_driver heap N             the far heap's free size around N bytes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/console.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/far_heap.h"
#include "platform/pc98/io.h"
#include "platform/pc98/power_up.h"
#include "viewer/display/board_ports.h"
#include "viewer/display/pc98_services.h"

namespace {

// The picture's colour index; the tests compute the same to check it.
uint8_t picture_index(int x, int line) { return static_cast<uint8_t>((line / 25 + x / 40) % 16); }

void print(const std::string& text) {
  console_line(text);
  std::fflush(stdout);
}

int keys(const char* source, int count) {
  char line[32];
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(source, "bios") == 0) {
      KeyCode k = read_key_code();
      std::snprintf(line, sizeof line, "%02x %02x", k.key_code, k.character_code);
    } else {
      std::snprintf(line, sizeof line, "%02x", wait_key());
    }
    print(line);
  }
  return 0;
}

void graphics_set_up() {
  set_analog_mode();
  select_draw_page(0);
  graphics_on();
  set_graphics_mode();
}

void draw_picture() {
  graphics_set_up();
  for (uint8_t i = 0; i < 16; ++i)
    set_palette(i, i, static_cast<uint8_t>(15 - i), static_cast<uint8_t>(i * 7 % 16));
  for (int k = 0; k < 4; ++k) {
    uint8_t* plane = far_pointer(plane_segments[k], 0);
    for (int line = 0; line < 400; ++line)
      for (int x = 0; x < 640; ++x)
        if (picture_index(x, line) >> k & 1)
          plane[line * plane_line_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
}

int picture(int16_t s) {
  draw_picture();
  gdc_scroll(s, read_scroll_flag());
  wait_key();
  return 0;
}

int browse(int16_t lines) {
  draw_picture();
  const uint8_t flag = read_scroll_flag();
  int16_t s = 0;
  for (;;) {
    const KeyCode k = read_key_code();
    if (k.key_code == key_up && s > 0)
      gdc_scroll(--s, flag);
    else if (k.key_code == key_down && s < lines)
      gdc_scroll(++s, flag);
    else if (k.character_code == 0x1B || k.character_code == 0x20 || k.character_code == 0x0D)
      break;
  }
  print("scrolled " + std::to_string(s));
  return 0;
}

void board_pixel(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(x);
  rgb[1] = static_cast<uint8_t>(y);
  rgb[2] = static_cast<uint8_t>(x + 3 * y);
}

int board(const char* name, uint16_t start) {
  uint8_t rgb[3];
  if (std::strcmp(name, "hpf") == 0) {
    const uint8_t d3 = hpf::read_d3() & hpf::pass_through;
    hpf::write_mode(0xC0);
    hpf::modify_control(0, hpf::board_enabled);
    hpf::modify_control(0, hpf::board_on);
    hpf::modify_control(0, hpf::frame_open);
    if (d3) hpf::modify_d3(hpf::pass_through, 0);
    hpf::modify_control(hpf::output_bits, hpf::picture_out);
    text_off();
    graphics_off();
    for (int y = 0; y < 400; ++y) {
      hpf::set_y(static_cast<uint16_t>(y));
      for (int x = 0; x < 640; ++x) {
        board_pixel(x, y, rgb);
        hpf::set_x(static_cast<uint16_t>(x));
        hpf::write_red(rgb[0]);
        hpf::write_green(rgb[1]);
        hpf::write_blue(rgb[2]);
      }
    }
    hpf::set_display_start(start);
  } else if (std::strcmp(name, "spf") == 0) {
    static const uint8_t registers[][2] = {
        {0x00, 0x6B}, {0x01, 0x50}, {0x02, 0x5B}, {0x03, 0x0E}, {0x04, 0x1A},
        {0x05, 0x02}, {0x06, 0x19}, {0x07, 0x19}, {0x08, 0x80}, {0x09, 0x0F},
        {0x0C, 0xFF}, {0x0D, 0xFF}, {0x1B, 0x01}, {0x1E, 0x8C}, {0x1F, 0x00}};
    for (const auto& r : registers) spf::write_register(r[0], r[1]);
    text_off();
    graphics_off();
    spf::show_board_picture(true);
    for (int y = 0; y < 400; ++y) {
      spf::set_y(static_cast<uint16_t>(y));
      for (int x = 0; x < 640; ++x) {
        board_pixel(x, y, rgb);
        spf::set_x(static_cast<uint16_t>(x));
        spf::write_red(rgb[0]);
        spf::write_green(rgb[1]);
        spf::write_blue(rgb[2]);
      }
    }
  } else if (std::strcmp(name, "shazou") == 0) {
    shazou::write_control(0x0080);
    shazou::write_d8(0);
    shazou::set_display_start(0);
    shazou::write_control(static_cast<uint16_t>((shazou::read_control() | 0x04) & ~0x08));
    shazou::write_control(static_cast<uint16_t>(shazou::read_control() | 0x40));
    for (int y = 0; y < 400; ++y) {
      shazou::set_x(0);
      shazou::set_y(static_cast<uint16_t>(y));
      for (int x = 0; x < 640; ++x) {
        board_pixel(x, y, rgb);
        for (uint8_t c : rgb) shazou::write_data(c);
      }
    }
    shazou::set_display_start(start);
  } else {
    return 2;
  }
  wait_key();
  return 0;
}

InterruptHandler saved_vector;
int16_t shown_page;
unsigned handler_calls;

void flip_handler() {
  shown_page ^= 1;
  select_shown_page(shown_page);
  retrace_handler_duties(saved_vector);
  ++handler_calls;
}

int flip() {
  graphics_set_up();
  set_palette(1, 15, 0, 0);
  set_palette(2, 0, 0, 15);
  for (int page = 0; page < 2; ++page) {
    select_draw_page(static_cast<int16_t>(page));
    std::memset(far_pointer(plane_segments[page], 0), 0xFF, 32000);  // index 1, then 2
  }
  select_draw_page(0);
  saved_vector = hook_retrace(flip_handler);
  wait_key();
  print("handler calls " + std::to_string(handler_calls));
  unhook_retrace(saved_vector);
  const unsigned calls = handler_calls;
  wait_key();
  print("after unhook " + std::to_string(handler_calls - calls) + ", page " +
        std::to_string(shown_page));
  return 0;
}

void break_handler() {
  print("break: restoring");
  dos_exit(1);
}

int wait_with_break() {
  hook_ctrl_break(break_handler);
  print("waiting");
  wait_key();
  print("no break");
  return 0;
}

// As a display draws a picture: port writes, now and then a BIOS call,
// where a Ctrl-Break is served.
int work(const char* handling) {
  if (std::strcmp(handling, "handler") == 0) hook_ctrl_break(break_handler);
  print("working");
  graphics_set_up();
  for (uint8_t i = 0;; ++i) {
    set_palette(i & 15, i & 15, 0, 0);
    if (i == 0) graphics_on();
  }
}

int heap(uint32_t size) {
  const uint32_t before = far_free_size();
  void* block = far_allocate(size);
  std::printf("free %u\nallocated %s\nfree %u\n", before, block ? "yes" : "no",
              far_free_size());
  far_release(block);
  std::printf("free %u\n", far_free_size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pc98::power_up();  // as pxv's main does
  console_init();
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "keys" && argc == 4) return keys(argv[2], std::atoi(argv[3]));
  if (what == "picture" && argc == 3) return picture(static_cast<int16_t>(std::atoi(argv[2])));
  if (what == "browse" && argc == 3) return browse(static_cast<int16_t>(std::atoi(argv[2])));
  if (what == "board" && argc == 4)
    return board(argv[2], static_cast<uint16_t>(std::atoi(argv[3])));
  if (what == "flip") return flip();
  if (what == "break") return wait_with_break();
  if (what == "work" && argc == 3) return work(argv[2]);
  if (what == "heap" && argc == 3) return heap(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  std::fprintf(stderr,
               "usage: display_driver keys|picture|browse|board|flip|break|work|heap ...\n");
  return 2;
}
