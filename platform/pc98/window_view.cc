// The window view. Everything runs from the machine's hooks, on the
// program's own thread: the window's events are read and its picture
// redrawn while the program works (its port accesses and retraces) and
// while it waits for a key.
//
// SDL2 is loaded only when a window is about to be opened: linked in, it
// would bring its fifty-odd libraries (sound servers, desktops, codecs) into
// every run, a conversion's too, and their loading would be most of a small
// picture's time. Only its headers are used at build time; the entry points
// below are looked up in the library the build found, or the one PC98_SDL2
// names.
#include "platform/pc98/window_view.h"

#if PC98_WINDOW

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/interrupts.h"
#include "platform/pc98/keyboard.h"
#include "platform/pc98/live_view.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/monitor.h"
#include "platform/pc98/pacer.h"
#include "platform/pc98/runtime_library.h"

namespace pc98 {
namespace {

// The SDL2 entry points the window uses, looked up in the library once it
// is loaded.
struct Sdl {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_Init) Init;
  decltype(&SDL_Quit) Quit;
  decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
  decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
  decltype(&SDL_CreateWindow) CreateWindow;
  decltype(&SDL_CreateRenderer) CreateRenderer;
  decltype(&SDL_CreateTexture) CreateTexture;
  decltype(&SDL_ShowWindow) ShowWindow;
  decltype(&SDL_HideWindow) HideWindow;
  decltype(&SDL_SetWindowTitle) SetWindowTitle;
  decltype(&SDL_PollEvent) PollEvent;
  decltype(&SDL_GetTicks64) GetTicks64;
  decltype(&SDL_Delay) Delay;
  decltype(&SDL_UpdateTexture) UpdateTexture;
  decltype(&SDL_RenderClear) RenderClear;
  decltype(&SDL_RenderCopy) RenderCopy;
  decltype(&SDL_RenderPresent) RenderPresent;
};

Sdl sdl;

// Loads the library and fills the table, or says in one line why it cannot.
bool load_sdl(const std::string& chosen) {
  if (sdl.Init != nullptr) return true;
  RuntimeLibrary library(chosen.empty() ? PC98_SDL2_LIBRARY : chosen);
  Sdl found;
  library.find(found.SetHint, "SDL_SetHint");
  library.find(found.Init, "SDL_Init");
  library.find(found.Quit, "SDL_Quit");
  library.find(found.GetCurrentVideoDriver, "SDL_GetCurrentVideoDriver");
  library.find(found.GetDisplayUsableBounds, "SDL_GetDisplayUsableBounds");
  library.find(found.CreateWindow, "SDL_CreateWindow");
  library.find(found.CreateRenderer, "SDL_CreateRenderer");
  library.find(found.CreateTexture, "SDL_CreateTexture");
  library.find(found.ShowWindow, "SDL_ShowWindow");
  library.find(found.HideWindow, "SDL_HideWindow");
  library.find(found.SetWindowTitle, "SDL_SetWindowTitle");
  library.find(found.PollEvent, "SDL_PollEvent");
  library.find(found.GetTicks64, "SDL_GetTicks64");
  library.find(found.Delay, "SDL_Delay");
  library.find(found.UpdateTexture, "SDL_UpdateTexture");
  library.find(found.RenderClear, "SDL_RenderClear");
  library.find(found.RenderCopy, "SDL_RenderCopy");
  library.find(found.RenderPresent, "SDL_RenderPresent");
  if (!library.ok()) {
    std::fprintf(stderr, "%s: no window: %s\n", program_invocation_short_name,
                 library.error().c_str());
    return false;
  }
  library.keep();
  sdl = found;
  return true;
}

constexpr std::chrono::milliseconds event_interval{10};
constexpr std::chrono::milliseconds redraw_interval{30};

void read_events(Machine& machine);
void redraw(const Machine& machine);
void retitle();

struct WindowView final : MachineWatcher {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<uint8_t> shown;  // the picture last presented
  int rows = monitor_height;   // the texture's: 400, or 480 times the scale
  bool exposed = false;
  bool closed = false;
  bool key_awaited = false;
  std::string title;  // as the window has it
  Pacer events{event_interval};
  Pacer redraws{redraw_interval};

  void activity(Machine& machine) override {
    if (closed || !events.due(machine.clock().now)) return;
    read_events(machine);
    if (closed || !redraws.due(machine.clock().now)) return;
    redraw(machine);
    retitle();
  }
  void key_wait(Machine& machine) override {
    if (closed) return;
    // What came before the wait (a close while the program was busy
    // elsewhere, reading a slow pipe) belongs to the drawing.
    read_events(machine);
    if (closed) return;
    key_awaited = true;
    redraw(machine);
    retitle();
  }
  // The title keeps its prompt until the next redraw: browsing, the
  // program is back at a key wait long before that.
  void key_wait_ended(Machine&) override { key_awaited = false; }
};

// The one window: its end at exit reaches it here.
WindowView* view = nullptr;

// A key as the bytes a terminal sends for it, so that the window's keys
// mean what the same keys mean on standard input.
std::string terminal_bytes(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_UP: return "\x1b[A";
    case SDLK_DOWN: return "\x1b[B";
    case SDLK_RIGHT: return "\x1b[C";
    case SDLK_LEFT: return "\x1b[D";
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "\r";
    case SDLK_BACKSPACE: return "\b";
    case SDLK_TAB: return "\t";
    default: break;
  }
  if (key.sym < 0x20 || key.sym > 0x7E) return "";
  char c = static_cast<char>(key.sym);
  if ((key.mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::string(1, c);
}

// Closed at a key wait, once the whole picture has been shown, the window
// has been looked at and put away: the wait ends as with Esc, and so does
// any that follows. Closed before, it stops the program: a Ctrl-Break.
void close_window(Machine& machine) {
  view->closed = true;
  sdl.HideWindow(view->window);
  if (!view->key_awaited) {
    dos_raise_break();
    return;
  }
  machine.keyboard().push(esc_key);
  machine.keyboard().end_keys();
}

void retitle() {
  std::string title = live_view_caption(view->key_awaited);
  if (title == view->title) return;
  sdl.SetWindowTitle(view->window, title.c_str());
  view->title = std::move(title);
}

void read_events(Machine& machine) {
  SDL_Event event;
  while (!view->closed && sdl.PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        close_window(machine);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
          close_window(machine);
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          view->exposed = true;
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if (key.sym == SDLK_PAUSE || ((key.mod & KMOD_CTRL) && key.sym == SDLK_c)) {
          dos_raise_break();
          break;
        }
        const std::string bytes = terminal_bytes(key);
        if (const DecodedKey decoded = decode_key(bytes, false); decoded.key)
          machine.keyboard().push(*decoded.key);
        break;
      }
      default:
        break;
    }
  }
}

void redraw(const Machine& machine) {
  std::vector<uint8_t> frame = monitor_frame(machine);
  if (frame == view->shown && !view->exposed) return;
  view->exposed = false;
  std::vector<uint8_t> stretched;
  const uint8_t* pixels = frame.data();
  if (view->rows != monitor_height) {
    stretched = stretch_rows(frame, view->rows, light_mix(machine.settings().gamma));
    pixels = stretched.data();
  }
  sdl.UpdateTexture(view->texture, nullptr, pixels, monitor_width * 3);
  sdl.RenderClear(view->renderer);
  sdl.RenderCopy(view->renderer, view->texture, nullptr, nullptr);
  sdl.RenderPresent(view->renderer);
  view->shown = std::move(frame);
}

// At the process's end; the machine may still be told of work, and finds
// the window closed.
void close_window_view() {
  if (!view) return;
  view->closed = true;
  sdl.Quit();
  view = nullptr;
}

}  // namespace

MachineWatcher* open_window_view(Machine& machine) {
  const Settings& settings = machine.settings();
  // Only the desktops the environment names are tried (another may complain
  // on the error stream), and never a window that nobody sees.
  std::string drivers;
  if (const char* d = std::getenv("DISPLAY"); d && *d) drivers = "x11";
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w)
    drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty() || !load_sdl(settings.window_library)) return nullptr;
  // The program's own Ctrl-Break handling stays as it is.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Whole pixels: the taller rows are made here (stretch_rows), in light.
  sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl.SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  if (sdl.Init(SDL_INIT_VIDEO) != 0) return nullptr;
  for (const char* unseen : {"offscreen", "dummy", "evdev"}) {
    if (std::strcmp(sdl.GetCurrentVideoDriver(), unseen) == 0) {
      sdl.Quit();
      return nullptr;
    }
  }

  const int height = settings.tall_pixels ? monitor_tall_height : monitor_height;
  SDL_Rect desktop = {0, 0, monitor_width, height};
  sdl.GetDisplayUsableBounds(0, &desktop);
  const int scale = std::max(1, std::min(desktop.w / monitor_width, desktop.h / height));

  static WindowView the_view;
  if (settings.tall_pixels) the_view.rows = height * scale;
  the_view.title = live_view_caption(false);
  // Hidden until the renderer is made: making it may put a new window in
  // the place of the first, which would flash.
  the_view.window = sdl.CreateWindow(the_view.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, monitor_width * scale,
                                     height * scale, SDL_WINDOW_HIDDEN);
  if (the_view.window) the_view.renderer = sdl.CreateRenderer(the_view.window, -1, 0);
  if (the_view.renderer)
    the_view.texture = sdl.CreateTexture(the_view.renderer, SDL_PIXELFORMAT_RGB24,
                                         SDL_TEXTUREACCESS_STREAMING, monitor_width,
                                         the_view.rows);
  if (!the_view.texture) {
    sdl.Quit();
    return nullptr;
  }
  sdl.ShowWindow(the_view.window);
  view = &the_view;
  std::atexit(close_window_view);
  // Keys come from the window now: the end of standard input is no Esc.
  machine.keyboard().view_pushes_keys();
  // The first picture must wait for the window to be on the screen: the
  // program may not come back to the machine for a while (its input comes
  // slowly through a pipe, or it computes).
  const Uint64 give_up = sdl.GetTicks64() + 2000;
  while (!view->exposed && !view->closed && sdl.GetTicks64() < give_up) {
    read_events(machine);
    sdl.Delay(5);
  }
  if (!view->closed) redraw(machine);
  return view;
}

}  // namespace pc98

#else

namespace pc98 {

MachineWatcher* open_window_view(Machine&) { return nullptr; }

}  // namespace pc98

#endif
