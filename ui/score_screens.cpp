// The high-score screens: the table and the name entry after a game.
#include "ui/score_screens.h"

#include <cstdlib>
#include <cstring>

#include "highscore/table.h"
#include "platform/datafile_check.h"
#include "platform/display.h"
#include "platform/fatal.h"

// Shows the score table and takes a player's name, each screen keeping the font's datafile loaded
// until it is done drawing. Name entry composes its text in an off-screen picture that each
// unfinished pass copies to the screen, while the name itself is built directly in the caller's
// buffer. An entry is opened, passed until a pass returns true, then closed, which frees the
// picture.
static const char *const font_file = "bitmap/font.dat";

// Both screens print with object 0 of bitmap/font.dat; without it the game
// stops with a message naming the file.
static DATAFILE *load_font_datafile() {
  DATAFILE *dat = load_checked_datafile(font_file);
  // An empty datafile has its end marker as object 0, so the type test rejects it too.
  if (!dat || dat[0].type != DAT_FONT || !dat[0].dat) {
    if (dat) unload_datafile(dat);
    stop_for_missing_file(font_file);
  }
  return dat;
}

void draw_high_scores(FONT *font_face) {
  HighScoreEntry table[HIGH_SCORE_ROWS];
  load_high_scores(table);
  int colour = makecol(0, 160, 255);
  for (int i = 0; i < HIGH_SCORE_ROWS; i++)
    textprintf_centre_ex(screen, font_face, 320, 20 + 75 * i, colour, 0,
                         "%s - %i ", table[i].name, table[i].score);
}

void show_high_scores() {
  DATAFILE *dat = load_font_datafile();
  clear_keybuf();
  clear_bitmap(screen);
  draw_high_scores(static_cast<FONT *>(dat[0].dat));
  PadPresses pad;
  // Records what the pad holds now, so that the press that opened this screen does not also close
  // it.
  open_pad_presses(pad, pad_held());
  while (!keypressed() && !(pad_counted(pad, pad_held()) & PAD_BUTTONS))
    service_display();
  clear_keybuf();
  rest(500);
  unload_datafile(dat);
}

bool name_char_accepted(int code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= '0' && code <= '9') || code == '_' || code == '-';
}

static void print_name(NameEntry &entry) {
  textprintf_centre_ex(entry.picture, entry.font_face, 320, 250,
                       makecol(0, 118, 255), 0, "%s ", entry.name);
}

void open_name_entry(NameEntry &entry, char *name, int score, FONT *font_face,
                     unsigned pad) {
  entry.name = name;
  open_pad_presses(entry.pad, pad);
  entry.count = 0;
  entry.font_face = font_face;
  clear_bitmap(screen);
  entry.picture = create_bitmap(640, 400);
  clear_bitmap(entry.picture);
  textprintf_centre_ex(entry.picture, font_face, 320, 10, makecol(0, 255, 0), 0,
                       "%s", "Votre score est de");
  textprintf_centre_ex(entry.picture, font_face, 320, 80, makecol(255, 255, 0),
                       0, "%i.", score);
  textprintf_centre_ex(entry.picture, font_face, 320, 150, makecol(255, 0, 0),
                       0, "%s", " Votre nom est :");
}

bool name_entry_pass(NameEntry &entry, int code, unsigned pad) {
  // Leaves before `code` is used, so a character arriving in the same pass as Enter is dropped.
  if (key[KEY_ENTER] || (pad_counted(entry.pad, pad) & PAD_FIRE)) return true;
  // Copied before the edit below, so a typed character shows on the next pass.
  blit(entry.picture, screen, 0, 0, 0, 0, 640, 400);
  // A blank would split the name in two words in score.hgs.
  if (code == ' ') code = '_';
  // Keeps the last place for the terminator: the count stops at PLAYER_NAME_SIZE - 1.
  if (name_char_accepted(code) && entry.count < PLAYER_NAME_SIZE - 1) {
    entry.name[entry.count] = static_cast<char>(code);
    entry.count++;
    entry.name[entry.count] = 0;
    print_name(entry);
  } else if (code == 8 && entry.count > 0) {
    // The shorter name is centred afresh and covers less width, so the old one must be wiped first
    // or its ends would stay visible.
    rectfill(entry.picture, 0, 210, 640, 400, makecol(0, 0, 0));
    entry.count--;
    entry.name[entry.count] = 0;
    print_name(entry);
  }
  return false;
}

void close_name_entry(NameEntry &entry) {
  // Goes by the count, not the text: with nothing typed the buffer still holds what the caller put
  // there, such as "_".
  if (entry.count == 0) strcpy(entry.name, "No_name");
  destroy_bitmap(entry.picture);
  entry.picture = nullptr;
}

// `name` must have room for PLAYER_NAME_SIZE characters. The loop calls readkey only when a key is
// waiting, because readkey blocks and the pad would go unread meanwhile.
void enter_player_name(char name[PLAYER_NAME_SIZE], int score) {
  DATAFILE *dat = load_font_datafile();
  clear_keybuf();
  NameEntry entry;
  open_name_entry(entry, name, score, static_cast<FONT *>(dat[0].dat));
  // The pass tests Enter before it looks at the typed code, as the screen
  // tests the key's state before the keyboard buffer.
  while (!name_entry_pass(
      entry, keypressed() ? (readkey() & 0xff) : NAME_ENTRY_NO_KEY)) {
  }
  close_name_entry(entry);
  unload_datafile(dat);
}
