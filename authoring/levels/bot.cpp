// The balance bot: predicts threats, scores the rows it can reach, steers.
#include "authoring/levels/bot.h"

#include <allegro.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"

namespace {

const int HORIZON = 40;    // frames looked ahead
const int ROW_STEP = 4;    // candidate rows, one steering step apart
const int TOP_Y = 56;      // the highest the up key reaches
const int BOTTOM_Y = 348;  // the lowest the down key reaches
const int SHIP_SIZE = 50;
const int SHOT_ROW = 20;  // ship shots leave at y + 20, 10 rows high

struct Box {
  int x, y, w, h;
};

bool overlap(const Box &a, const Box &b, int margin) {
  return a.x - margin < b.x + b.w && b.x < a.x + a.w + margin &&
         a.y - margin < b.y + b.h && b.y < a.y + a.h + margin;
}

// One thing that can cost a life, at each of the next HORIZON frames
// (w = 0 where it is gone).
struct Threat {
  Box at[HORIZON + 1];
  int weight;
  bool exact = false;  // tested without the safety margin
};

void gather_threats(const Game &game, std::vector<Threat> &threats, Bot &bot) {
  threats.clear();
  // An enemy shot, small and fast, is sometimes overlooked for one look.
  auto keep = [&](Threat &t, bool small) {
    if (!small || std::uniform_real_distribution<>(0, 1)(bot.rng) >= bot.slip)
      threats.push_back(t);
  };
  for (const Enemy &e : game.enemies) {
    for (const Shot &s : e.shots) {
      if (s.state != 1 || s.x > game.player.x + 400) continue;
      Threat t;
      t.weight = 3;
      for (int k = 0; k <= HORIZON; k++) t.at[k] = {s.x - 6 * k, s.y, 30, 10};
      keep(t, true);
    }
    if (e.state != ENEMY_FLYING) continue;
    Threat t;
    t.weight = 4;
    bool near = false;
    for (int k = 0; k <= HORIZON; k++) {
      int step = e.step + k;
      if (step >= PATH_POINTS) {
        t.at[k] = {0, 0, 0, 0};
        continue;
      }
      t.at[k] = {e.path_x[step], e.path_y[step], e.width, e.height};
      near = near || e.path_x[step] < game.player.x + 150;
    }
    if (near) keep(t, false);
  }
  const Shot &sp = game.player.special;
  if (sp.state != SPECIAL_IDLE) {
    // The ship's own weapon costs a life too; its blast stays put.
    Threat t;
    t.weight = 5;
    t.exact = true;  // it leaves the ship's nose at launch
    for (int k = 0; k <= HORIZON; k++) {
      if (sp.state == SPECIAL_EXPLODING)
        t.at[k] =
            k + sp.timer <= 48 ? Box{sp.x, sp.y, 65, 94} : Box{0, 0, 0, 0};
      else
        t.at[k] = {sp.state == SPECIAL_FLYING ? sp.x + 3 * k : sp.x, sp.y, 20,
                   20};
    }
    threats.push_back(t);
  }
}

// The shots that enemies ahead would fire at a ship holding row y: an
// enemy fires when the ship's band meets its top or a line 30 below it.
double fire_danger(const Game &game, int y, int margin) {
  double danger = 0;
  for (const Enemy &e : game.enemies) {
    if (e.state != ENEMY_FLYING || e.type == 2) continue;
    if (e.shots[0].state == 1 && e.shots[1].state == 1) continue;
    int ex = enemy_x(e), ey = enemy_y(e);
    if (ex < game.player.x + SHIP_SIZE || ex > game.player.x + 350) continue;
    bool band = (y < ey && ey < y + 50) || (y < ey + 30 && ey + 30 < y + 50);
    if (!band) continue;
    Box shot_at_ship = {game.player.x + SHIP_SIZE, ey + e.height / 2, 30, 10};
    Box ship = {game.player.x, y, SHIP_SIZE, SHIP_SIZE};
    if (!overlap(ship, {ship.x, shot_at_ship.y, 30, 10}, margin)) continue;
    int frames = (ex - 35 - shot_at_ship.x) / 6;
    if (frames < HORIZON) danger += 1000.0 * (HORIZON + 1 - frames) / HORIZON;
  }
  return danger;
}

// How much a row is worth for shooting: flying enemies whose row the ship's
// shots would meet there, valued by their points.
double target_value(const Game &game, int y) {
  double value = 0;
  int lane_middle = y + SHOT_ROW + 5;
  for (const Enemy &e : game.enemies) {
    if (e.state != ENEMY_FLYING) continue;
    int ex = enemy_x(e);
    if (ex < game.player.x + SHIP_SIZE) continue;
    // The shot closes at about 9 pixels a frame on an enemy coming left.
    int meet =
        std::min(PATH_POINTS - 1, e.step + (ex - game.player.x - 50) / 9);
    int ey = e.path_y[meet];
    if (std::abs(lane_middle - (ey + e.height / 2)) <= e.height / 2 - 3)
      value += e.score_value / (1.0 + (ex - game.player.x) / 200.0);
  }
  return value;
}

// A bonus worth flying to, and the row that meets it.
bool wanted_bonus(const Game &game, const Bonus &b) {
  if (!b.active) return false;
  if (b.kind == BONUS_SHOT_DOWN) return false;
  // Points cost a shot slot: only when there are slots to spare.
  if (b.kind == BONUS_POINTS) return game.player.shot_count > 4;
  return true;
}

double bonus_value(const Game &game, int y, int frame_distance_ok) {
  double value = 0;
  for (const Bonus &b : game.bonuses) {
    if (!wanted_bonus(game, b) || b.x + b.width < game.player.x) continue;
    int frames = (b.x - game.player.x - SHIP_SIZE) / 4;
    if (frames < 0) frames = 0;
    int row = b.y + b.height / 2 - SHIP_SIZE / 2;
    int reach = std::abs(row - game.player.y) / 4;
    if (reach > frames + frame_distance_ok) continue;
    if (std::abs(y - row) < 16) value += b.kind == BONUS_LIFE ? 900 : 500;
  }
  return value;
}

// The ship's row after k frames of steering from y to target.
int row_after(int y, int target, int k) {
  int moved = 4 * k;
  if (std::abs(target - y) <= moved) return target;
  return target > y ? y + moved : y - moved;
}

void look(const Game &game, Bot &bot, int frame) {
  static std::vector<Threat> threats;
  gather_threats(game, threats, bot);
  int margin = std::uniform_int_distribution<>(2, 6)(bot.rng);
  // While invulnerable a touch costs nothing.
  int safe_frames = 0;
  if (game.player.state == SHIP_INVULNERABLE &&
      game.player.invulnerable_since >= 0)
    safe_frames = game.player.invulnerable_since + 200 - frame - 2;
  double best = -1e18;
  int best_y = game.player.y;
  for (int y = TOP_Y; y <= BOTTOM_Y; y += ROW_STEP) {
    double danger = 0;
    for (const Threat &t : threats) {
      for (int k = 1; k <= HORIZON; k++) {
        if (t.at[k].w == 0) continue;
        Box ship = {game.player.x, row_after(game.player.y, y, k), SHIP_SIZE,
                    SHIP_SIZE};
        if (k > safe_frames && overlap(ship, t.at[k], t.exact ? 0 : margin)) {
          danger += t.weight * 1000.0 * (HORIZON + 1 - k) / HORIZON;
          break;
        }
      }
    }
    danger += fire_danger(game, y, margin);
    double score = -danger + target_value(game, y) + bonus_value(game, y, 4);
    score -= std::abs(y - bot.target_y) * 0.5;  // keep a plan, no dithering
    score -= std::abs(y - 200) * 0.3;           // room to move either way
    if (score > best) {
      best = score;
      best_y = y;
    }
  }
  bot.target_y = best_y;

  // The special weapon goes out into a crowd, when nothing is about to meet
  // it near the ship.
  bot.launch = false;
  if (game.player.special.state == SPECIAL_IDLE &&
      game.player.special_ammo > 0) {
    int crowd = 0, pullers = 0;
    bool close_shot = false;
    for (const Enemy &e : game.enemies) {
      if (e.state == ENEMY_FLYING) {
        int ex = enemy_x(e);
        if (ex > game.player.x + 80 && ex < game.player.x + 450) crowd++;
        if (e.type == 3 && ex < 600) pullers++;
      }
      for (const Shot &s : e.shots)
        if (s.state == 1 && s.x < game.player.x + 250 &&
            s.y > game.player.y - 40 && s.y < game.player.y + 80)
          close_shot = true;
    }
    // A shot of its own just ahead would meet the weapon at the ship's nose.
    for (const Shot &s : game.player.shots)
      if (s.state == 1 && s.x < game.player.x + 130) close_shot = true;
    if (!close_shot && (crowd >= bot.special_crowd || pullers > 0))
      bot.launch = true;
  }
  bot.next_look =
      frame + std::uniform_int_distribution<>(1, bot.reaction)(bot.rng);
}

}  // namespace

void init_bot(Bot &bot, unsigned seed) {
  bot = Bot();
  bot.rng.seed(seed);
  bot.home_x = std::uniform_int_distribution<>(14, 70)(bot.rng);
  bot.reaction = std::uniform_int_distribution<>(2, 7)(bot.rng);
  bot.slip = std::uniform_real_distribution<>(0.0, 0.05)(bot.rng);
  bot.special_crowd = std::uniform_int_distribution<>(3, 6)(bot.rng);
}

void bot_keys(const Game &game, Bot &bot, int frame) {
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
  if (frame == 0) {  // a new level counts its frames from 0 again
    bot.next_look = 0;
    bot.hold_fire_until = 0;
  }
  if (frame >= bot.next_look) look(game, bot, frame);
  if (game.player.y > bot.target_y + 1) key[KEY_UP] = 1;
  if (game.player.y < bot.target_y - 1) key[KEY_DOWN] = 1;
  if (game.player.x > bot.home_x + 2) key[KEY_LEFT] = 1;
  if (game.player.x < bot.home_x - 2) key[KEY_RIGHT] = 1;
  if (bot.launch && game.player.special.state == SPECIAL_IDLE) {
    key[KEY_LCONTROL] = 1;
    bot.launch = false;
    // The ship's own shots would catch the weapon and set it off at once.
    bot.hold_fire_until = frame + 35;
  }
  key[KEY_SPACE] = frame >= bot.hold_fire_until;
}

KeySource bot_key_source(Bot &bot) {
  return
      [&bot](const Game &game, int, int frame) { bot_keys(game, bot, frame); };
}
