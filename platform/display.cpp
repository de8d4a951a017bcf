// The display: the logical pictures, their scaled present through bank
// hooks, the window or full screen they are shown in, and the switch keys.
#include "platform/display.h"

#include <allegro.h>
#include <xalleg.h>

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/desktop.h"
#include "platform/fatal.h"

namespace {

const char *const mode_failed =
    "Sorry,your graphic card isn't OK with this graphical mode";

// The game picture (640x400) and the menu picture (320x200), memory
// bitmaps whose line hooks show every line drawn on them at once.
BITMAP *pictures[2] = {nullptr, nullptr};
// The pictures' drawing functions: the memory ones but for the end of a
// line write, which shows the line.
GFX_VTABLE picture_vtable;
// Where the pictures are shown (Allegro's screen, or a test's bitmap), the
// game picture's top-left there, and its factor; the menu picture is shown
// at twice that factor over the same area.
BITMAP *target = nullptr;
int target_x = 0;
int target_y = 0;
int level_factor = 1;
int shown_mode = DISPLAY_MENU;
// Allegro's own screen while `screen` is a logical picture.
BITMAP *allegro_screen = nullptr;
// The picture line last handed out for writing, shown when the next line
// is asked for or the write ends; -1 when none.
BITMAP *pending_bitmap = nullptr;
int pending_row = -1;
// Whether the window fills the screen.
bool full_screen = false;
// Set by the keyboard thread on F11 or Alt+Enter, cleared by the main
// thread when it switches.
volatile int switch_requested = 0;
// The X key code that the keyboard thread keeps from Allegro while a
// switch key is down, its Allegro scan code, and whether it was let go.
int held_switch_code = -1;
int held_switch_scancode = 0;
bool held_switch_released = false;
// Set by the main thread when a switch key was let go while the window was
// being made anew, a release that no window received.
volatile int held_switch_lost = 0;

int shown_factor() {
  return shown_mode == DISPLAY_MENU ? 2 * level_factor : level_factor;
}

// One picture line enlarged into one target line.
void scale_row(const uint16_t *__restrict from, uint16_t *__restrict to,
               int width, int factor) {
  if (factor == 1) {
    memcpy(to, from, width * sizeof *to);
    return;
  }
  int i = 0;
  if (factor == 2) {
#ifdef __SSE2__
    // Eight pixels at a time, each interleaved with itself.
    for (; i + 8 <= width; i += 8) {
      __m128i eight =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i),
                       _mm_unpacklo_epi16(eight, eight));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i + 8),
                       _mm_unpackhi_epi16(eight, eight));
    }
#endif
    for (; i < width; i++) to[2 * i] = to[2 * i + 1] = from[i];
    return;
  }
  for (; i < width; i++)
    for (int j = 0; j < factor; j++) to[i * factor + j] = from[i];
}

// Picture rows first..last into the target, each as `factor` target lines.
void show_rows(BITMAP *picture, BITMAP *to, int x, int y, int factor, int first,
               int last) {
  if (bitmap_color_depth(picture) != bitmap_color_depth(to) ||
      bitmap_color_depth(picture) > 16 || bitmap_color_depth(picture) < 15) {
    stretch_blit(picture, to, 0, first, picture->w, last - first + 1, x,
                 y + first * factor, picture->w * factor,
                 (last - first + 1) * factor);
    return;
  }
  int bytes = picture->w * factor * 2;
  for (int row = first; row <= last; row++) {
    const uint16_t *from = reinterpret_cast<uint16_t *>(picture->line[row]);
    int line = y + row * factor;
    uint16_t *first_line =
        reinterpret_cast<uint16_t *>(bmp_write_line(to, line)) + x;
    scale_row(from, first_line, picture->w, factor);
    // Each line is written whole before the next is asked for: Allegro's X
    // screen uploads a line when the next one is asked for.
    for (int i = 1; i < factor; i++) {
      uint16_t *copy =
          reinterpret_cast<uint16_t *>(bmp_write_line(to, line + i)) + x;
      memcpy(copy, first_line, bytes);
    }
  }
  bmp_unwrite_line(to);
}

void show_pending() {
  BITMAP *picture = pending_bitmap;
  int row = pending_row;
  pending_bitmap = nullptr;
  pending_row = -1;
  if (row < 0 || !target || picture != pictures[shown_mode]) return;
  show_rows(picture, target, target_x, target_y, shown_factor(), row, row);
}

uintptr_t picture_write_line(BITMAP *bmp, int line) {
  int row = line + bmp->y_ofs;
  if (pending_row >= 0 && (pending_row != row || pending_bitmap != bmp))
    show_pending();
  pending_bitmap = bmp;
  pending_row = row;
  return reinterpret_cast<uintptr_t>(bmp->line[line]);
}

void picture_unwrite_line(BITMAP *) {
  show_pending();
  if (switch_requested) service_display();
}

bool is_picture(BITMAP *bmp) {
  return bmp && (bmp == pictures[0] || bmp == pictures[1]);
}

BITMAP *create_picture(int width, int height) {
  BITMAP *bmp = create_bitmap(width, height);
  if (!bmp) stop_with_message("Ion Tide ran out of memory for its picture");
  clear_bitmap(bmp);
  picture_vtable = *bmp->vtable;
  picture_vtable.unwrite_bank = reinterpret_cast<void *>(picture_unwrite_line);
  bmp->vtable = &picture_vtable;
  bmp->write_bank = reinterpret_cast<void *>(picture_write_line);
  return bmp;
}

void show_whole_picture() {
  BITMAP *picture = pictures[shown_mode];
  show_rows(picture, target, target_x, target_y, shown_factor(), 0,
            picture->h - 1);
}

// Opens the window, or the full screen, at the current colour depth and
// shows the current picture in it. False when Allegro refused the mode.
bool open_display(bool full) {
  DesktopGeometry desk = query_desktop();
  int width, height, driver = GFX_AUTODETECT_WINDOWED;
  if (full) {
    width = desk.screen_width;
    height = desk.screen_height;
    // Without a window manager only Allegro's own full-screen window
    // covers the display.
    if (!desk.managed) driver = GFX_XWINDOWS_FULLSCREEN;
  } else {
    int k = picture_factor(desk.area_width - desk.frame_width,
                           desk.area_height - desk.frame_height);
    width = GAME_PICTURE_W * k;
    height = GAME_PICTURE_H * k;
  }
  // set_gfx_mode frees the screen it finds, so it must be Allegro's own.
  screen = allegro_screen;
  allegro_screen = nullptr;
  target = nullptr;
  if (set_gfx_mode(driver, width, height, 0, 0) < 0) return false;
  if (full && desk.managed) ask_full_screen(_xwin.wm_window);
  set_window_title("Ion Tide");
  int k = picture_factor(width, height);
  show_pictures_on(screen, (width - GAME_PICTURE_W * k) / 2,
                   (height - GAME_PICTURE_H * k) / 2, k, shown_mode);
  full_screen = full;
  show_whole_picture();
  return true;
}

// Runs in Allegro's keyboard thread before Allegro looks the key up: F11
// and Alt+Enter ask for a switch, and their key code reads as no key (Enter
// as Alt, which is already down) until the key is let go, so that neither
// the game's keys nor the key buffer see them.
void switch_key_callback(int pressed, int code) {
  if (code < 0 || code > 255) return;
  if (held_switch_lost) {
    held_switch_lost = 0;
    held_switch_released = true;
  }
  if (held_switch_code >= 0 && held_switch_released) {
    _xwin.keycode_to_scancode[held_switch_code] = held_switch_scancode;
    held_switch_code = -1;
  }
  if (code == held_switch_code) {
    if (!pressed) held_switch_released = true;
    return;
  }
  if (!pressed) return;
  int scancode = _xwin.keycode_to_scancode[code];
  // key[] holds an Alt press still queued behind this event at the server;
  // the server knows an Alt held since before the window had the focus.
  bool switch_key =
      scancode == KEY_F11 ||
      (scancode == KEY_ENTER && (key[KEY_ALT] || alt_is_down(_xwin.display)));
  if (!switch_key) return;
  switch_requested = 1;
  held_switch_code = code;
  held_switch_scancode = scancode;
  held_switch_released = false;
  // Enter still has its character: read as Alt, a modifier, it puts
  // nothing in the key buffer.
  _xwin.keycode_to_scancode[code] = scancode == KEY_ENTER ? KEY_ALT : 0;
}

}  // namespace

int picture_factor(int width, int height) {
  int k = width / GAME_PICTURE_W;
  if (height / GAME_PICTURE_H < k) k = height / GAME_PICTURE_H;
  return k < 1 ? 1 : k;
}

void show_scaled(BITMAP *picture, BITMAP *to, int x, int y, int factor) {
  show_rows(picture, to, x, y, factor, 0, picture->h - 1);
}

void show_pictures_on(BITMAP *to, int x, int y, int k, int mode) {
  show_pending();
  if (!is_picture(screen)) allegro_screen = screen;
  if (!pictures[DISPLAY_GAME]) {
    pictures[DISPLAY_GAME] = create_picture(GAME_PICTURE_W, GAME_PICTURE_H);
    pictures[DISPLAY_MENU] = create_picture(MENU_PICTURE_W, MENU_PICTURE_H);
  }
  target = to;
  target_x = x;
  target_y = y;
  level_factor = k;
  shown_mode = mode;
  screen = pictures[mode];
}

void set_display_mode(int mode) {
  if (mode != DISPLAY_GAME && mode != DISPLAY_MENU) return;
  if (!target) {
    shown_mode = mode;
    set_color_depth(16);
    if (!open_display(false)) {
      set_color_depth(15);
      if (!open_display(false)) stop_with_message(mode_failed);
    }
    _xwin_keyboard_callback = switch_key_callback;
    _add_exit_func(close_display, "close_display");
  } else {
    show_pending();
    shown_mode = mode;
    screen = pictures[mode];
  }
  clear_bitmap(screen);
}

namespace {

// Making the window anew takes the keyboard focus away for a moment, and
// Allegro lets go of every key when it loses the focus. The events of the
// switch are handled here and then the keys that were held and still are
// down are held again, so the game sees no key change.
void keep_held_keys(const char *held) {
  for (int i = 0; i < 10; i++) {
    _xwin_handle_input();
    XLOCK();
    int left = XEventsQueued(_xwin.display, QueuedAlready);
    XUNLOCK();
    if (left == 0) break;
  }
  char down[32];
  if (!read_keymap(down)) return;
  for (int code = 0; code < 256; code++) {
    int scancode = _xwin.keycode_to_scancode[code];
    if (scancode > 0 && scancode < KEY_MAX && held[scancode] &&
        !key[scancode] && ((down[code / 8] >> (code % 8)) & 1))
      key[scancode] = -1;
  }
}

}  // namespace

void service_display() {
  if (!switch_requested) return;
  switch_requested = 0;
  if (!target || target != allegro_screen) return;
  show_pending();
  char held[KEY_MAX];
  for (int i = 0; i < KEY_MAX; i++) held[i] = key[i];
  if (!open_display(!full_screen) && !open_display(full_screen))
    stop_with_message(mode_failed);
  keep_held_keys(held);
  int code = held_switch_code;
  char down[32];
  if (code >= 0 && read_keymap(down) && !((down[code / 8] >> (code % 8)) & 1))
    held_switch_lost = 1;
}

void rest_displayed(int ms) {
  while (ms > 0) {
    service_display();
    int step = ms < 10 ? ms : 10;
    rest(step);
    ms -= step;
  }
}

void close_display() {
  show_pending();
  if (is_picture(screen)) screen = allegro_screen;
  allegro_screen = nullptr;
  target = nullptr;
}
