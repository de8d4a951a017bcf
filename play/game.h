// The shared records of level play: the ship, shots and their states, and
// the datafile indexes and sizes the play code names.
#pragma once

#include <allegro.h>

#include <vector>

enum ShipState {
  SHIP_DEAD = 0,
  SHIP_ALIVE = 1,
  SHIP_EXPLODING = 2,
  SHIP_INVULNERABLE = 3
};

enum SpecialState {
  SPECIAL_IDLE = 0,
  SPECIAL_EXPLODING = 2,
  SPECIAL_FLYING = 4,
  SPECIAL_ARMED = 5
};

enum LevelResult {
  LEVEL_RUNNING = 0,
  LEVEL_LOST = 1,
  LEVEL_NEXT = 2,
  LEVEL_WON = 3
};

// A projectile: the ship's shots, enemy shots, the stray shot and the special
// weapon (which keeps a SpecialState in `state`).
struct Shot {
  BITMAP *sprite;
  int timer;  // special weapon only: a frame deadline, or its explosion counter
  int x;
  int y;
  int prev_x;
  int prev_y;
  int state;  // 0 free, 1 in flight
  int width;
  int height;
};

class PlayerShip {
 public:
  int invulnerable_since = 0;  // frame the invulnerable period began, or -1
  int x = 0;
  int y = 0;
  int prev_x = 0;
  int prev_y = 0;
  ShipState state = SHIP_DEAD;
  int last_shot = 0;  // index in `shots` of the shot fired last
  int width = 0;
  int height = 0;
  int score = 0;
  int shot_count = 0;   // always shots.size()
  int life_points = 0;  // points since the last extra life
  int death_frame = 0;  // explosion counter 0..48 while exploding
  int special_ammo = 0;
  int shot_sprite_index = 0;  // level_dat object given to new shots
  BITMAP *shot_sprite = nullptr;
  std::vector<Shot> shots;
  Shot special = {};
  BITMAP *sprite = nullptr;
  int lives = 0;

  void init(int x, int y, int prev_x, int prev_y, int width, int height,
            int lives);
  void add_shot();
  // Puts the first free shot slot in flight; 1, or -1 when all fly.
  int fire_shot();
  // Launches the special weapon with `deadline` as its timer; 1, or -1.
  int fire_special(int deadline, BITMAP *sprite);
};

void init_shot(Shot &shot, int x, int y, int prev_x, int prev_y, int state,
               BITMAP *sprite);
void init_special(Shot &shot, int x, int y, int prev_x, int prev_y, int state,
                  BITMAP *sprite, int timer);

// level_dat object indexes.
enum {
  LEVEL_DAT_SHOT_TOP = 0,
  LEVEL_DAT_ENEMY_SHOT = 1,
  LEVEL_DAT_PAUSE = 2,
  LEVEL_DAT_PANEL = 3,
  LEVEL_DAT_SHIP = 4,
  LEVEL_DAT_SPECIAL = 5,
  LEVEL_DAT_SHOT_FIRST = 6,
  LEVEL_DAT_SHOT_SECOND = 7,
  LEVEL_DAT_SHOT_THIRD = 8,
  LEVEL_DAT_OBJECTS = 9
};

// The level's picture, the status panel across its top, and the size every
// explosion (the ship's, an enemy's, the special weapon's blast) takes.
enum {
  SCREEN_W_GAME = 640,
  SCREEN_H_GAME = 400,
  PANEL_W = 640,
  PANEL_H = 50,
  EXPLOSION_FRAMES = 17,
  EXPLOSION_W = 65,
  EXPLOSION_H = 94,
  EXPLOSION_LAST_STEP = 48,  // 49 frames, each image shown 3 of them
  SHIP_START_X = 10,         // where a new game and every respawn puts the ship
  SHIP_START_Y = 200,
  SHIP_W = 50,
  SHIP_H = 50
};

struct Game;  // the record of one game (play/state.h)

// Bitmap object `index` of a loaded datafile.
inline BITMAP *dat_bitmap(DATAFILE *dat, int index) {
  return static_cast<BITMAP *>(dat[index].dat);
}

// Plays an effect at pan 128 and normal speed when sound and effects are on.
void play_sfx(SAMPLE *sample, int volume);
