// The human model: a player who sees late, reads motion a short way ahead,
// steers with overshoot and holds fire in bursts.
#include "authoring/levels/human.h"

#include <allegro.h>

#include <algorithm>
#include <cstdlib>

#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"

namespace {

const int TOP_Y = 56;      // the highest the up key reaches
const int BOTTOM_Y = 348;  // the lowest the down key reaches
const int ROW_STEP = 8;    // candidate rows a person tells apart
const int SHIP_SIZE = 50;
const int SHIP_SPEED = 4;  // pixels a frame up or down
const int MEMORY = 40;     // frames of sightings kept

bool overlap(int ax, int ay, int aw, int ah, const Sighting &s, int k,
             int margin) {
  int bx = s.x + s.dx * k, by = s.y + s.dy * k;
  return ax - margin < bx + s.w && bx < ax + aw + margin &&
         ay - margin < by + s.h && by < ay + ah + margin;
}

// Everything on the screen now, as a person sees it.
std::vector<Sighting> sight(const Game &game) {
  std::vector<Sighting> out;
  for (const Enemy &e : game.enemies) {
    for (const Shot &s : e.shots)
      if (s.state == 1) out.push_back({s.x, s.y, 30, 10, -6, 0, 0, 0, 0});
    if (e.state != ENEMY_FLYING) continue;
    int before = std::max(0, e.step - 1);
    int x = enemy_x(e), y = enemy_y(e);
    out.push_back({x, y, e.width, e.height, x - e.path_x[before],
                   y - e.path_y[before], 1, 0, e.score_value});
  }
  for (const Bonus &b : game.bonuses)
    if (b.active)
      out.push_back({b.x, b.y, b.width, b.height, -4, 0, 2, b.kind, 0});
  const Shot &sp = game.player.special;
  if (sp.state == SPECIAL_EXPLODING)
    out.push_back({sp.x, sp.y, 65, 94, 0, 0, 3, 0, 0});
  else if (sp.state != SPECIAL_IDLE)
    out.push_back(
        {sp.x, sp.y, 20, 20, sp.state == SPECIAL_FLYING ? 3 : 0, 0, 3, 0, 0});
  return out;
}

// The ship's row after k frames of steering from y towards target.
int row_after(int y, int target, int k) {
  int moved = SHIP_SPEED * k;
  if (std::abs(target - y) <= moved) return target;
  return target > y ? y + moved : y - moved;
}

bool wanted(const Sighting &s) {
  return s.kind == 2 && s.bonus_kind != BONUS_SHOT_DOWN;
}

void decide(const Game &game, HumanPlayer &h, int frame) {
  // Act on the oldest sighting within the reaction time: what came into
  // view since then has not reached the hands yet.
  int age = std::min<int>(h.reaction, static_cast<int>(h.seen.size()) - 1);
  std::vector<Sighting> view = h.seen[h.seen.size() - 1 - age];
  // Where things are is judged only to within a few pixels.
  if (h.noise > 0) {
    std::uniform_int_distribution<> off(-h.noise, h.noise);
    for (Sighting &s : view) {
      s.x += off(h.rng);
      s.y += off(h.rng);
    }
  }
  // The nearest threats ahead, as many as it can watch.
  std::vector<Sighting> threats;
  for (const Sighting &s : view)
    if ((s.kind == 0 || s.kind == 1 || s.kind == 3) &&
        s.x + s.dx * age + s.w > game.player.x - 10)
      threats.push_back(s);
  std::sort(
      threats.begin(), threats.end(),
      [&](const Sighting &a, const Sighting &b) {
        return std::abs(a.x - game.player.x) + std::abs(a.y - game.player.y) <
               std::abs(b.x - game.player.x) + std::abs(b.y - game.player.y);
      });
  if (static_cast<int>(threats.size()) > h.attention)
    threats.resize(h.attention);

  double best = -1e18;
  int best_y = game.player.y;
  double danger_here = 0;  // in the candidate row nearest the ship's own
  int nearest_row = 1 << 30;
  for (int y = TOP_Y; y <= BOTTOM_Y; y += ROW_STEP) {
    double danger = 0;
    for (const Sighting &t : threats) {
      int weight = t.kind == 0 ? 3 : t.kind == 1 ? 4 : 5;
      for (int k = 1; k <= h.read_ahead; k++) {
        int ship_y = row_after(game.player.y, y, k);
        if (overlap(game.player.x, ship_y, SHIP_SIZE, SHIP_SIZE, t, age + k,
                    h.margin)) {
          danger += weight * 1000.0 * (h.read_ahead + 1 - k) / h.read_ahead;
          break;
        }
      }
    }
    // Rows that line up a shot on an enemy ahead, and bonuses to catch.
    double gain = 0;
    int lane = y + 25;
    for (const Sighting &s : view) {
      int sx = s.x + s.dx * age, sy = s.y + s.dy * age;
      if (sx < game.player.x + SHIP_SIZE) continue;
      if (s.kind == 1 && std::abs(lane - (sy + s.h / 2)) <= s.h / 2)
        gain += s.value / (1.0 + (sx - game.player.x) / 200.0);
      if (wanted(s) && std::abs(y + 25 - (sy + s.h / 2)) < 16)
        gain += s.bonus_kind == BONUS_LIFE ? 900 : 500;
    }
    if (std::abs(y - game.player.y) < nearest_row) {
      nearest_row = std::abs(y - game.player.y);
      danger_here = danger;
    }
    double score = -danger + gain;
    score -= std::abs(y - h.target_y) * 0.5;  // keep to the plan
    score -= std::abs(y - 200) * 0.3;         // room either way
    if (score > best) {
      best = score;
      best_y = y;
    }
  }
  // A dodge now and then starts the wrong way, until the next look.
  if (danger_here > 0 && std::abs(best_y - game.player.y) > 6 &&
      std::uniform_int_distribution<>(0, 99)(h.rng) < h.wrong_way)
    best_y = std::max(TOP_Y, std::min(BOTTOM_Y, 2 * game.player.y - best_y));
  // A row a few pixels off is close enough; past it, the hands turn back.
  h.target_y = best_y;
  int dir = best_y < game.player.y - 6   ? -1
            : best_y > game.player.y + 6 ? 1
                                         : 0;
  if (dir != 0 && dir != h.steer) {
    h.steer = dir;
    h.release_at = -1;
  }

  // The mine goes out into a crowd now and then, with no enemy shot close.
  if (game.player.special.state == SPECIAL_IDLE &&
      game.player.special_ammo > 0 && frame - h.mine_sent > 250) {
    int crowd = 0;
    bool close_shot = false;
    for (const Sighting &s : view) {
      int sx = s.x + s.dx * age;
      if (s.kind == 1 && sx > game.player.x + 80 && sx < game.player.x + 450)
        crowd++;
      if (s.kind == 0 && sx < game.player.x + 250 &&
          std::abs(s.y - game.player.y) < 60)
        close_shot = true;
    }
    if (crowd >= 5 && !close_shot &&
        std::uniform_int_distribution<>(0, 1)(h.rng)) {
      h.mine_sent = frame;
      // It has learnt that its own shots would set the mine off.
      h.hold_fire_until =
          frame + std::uniform_int_distribution<>(35, 45)(h.rng);
    }
  }
  h.next_think = frame + std::uniform_int_distribution<>(3, h.think)(h.rng);
}

}  // namespace

const HumanSkillTraits human_skill_traits[4] = {{"human model", 13, 0, 5},
                                                {"weak", 14, 10, 1},
                                                {"average", 12, 6, 2},
                                                {"good", 10, 3, 3}};

void init_human(HumanPlayer &h, unsigned seed, HumanSkill skill) {
  h = HumanPlayer();
  h.rng.seed(seed);
  h.skill = skill;
  if (skill != HUMAN_MODEL) {
    const HumanSkillTraits &t = human_skill_traits[skill];
    h.reaction = t.reaction;
    h.noise = t.noise;
    h.attention = t.attention;
    // The same for every skill: what differs is how fast, how well and how
    // much a player sees.
    h.read_ahead = 22;
    h.overshoot = 4;
    h.think = 6;
    h.margin = 3;
    h.wrong_way = 15;
    h.wanders = true;
    h.lapses = true;
    return;
  }
  h.reaction = std::uniform_int_distribution<>(12, 15)(h.rng);
  h.read_ahead = std::uniform_int_distribution<>(18, 26)(h.rng);
  h.attention = std::uniform_int_distribution<>(4, 6)(h.rng);
  h.overshoot = std::uniform_int_distribution<>(3, 6)(h.rng);
  h.think = std::uniform_int_distribution<>(5, 8)(h.rng);
  h.margin = std::uniform_int_distribution<>(0, 6)(h.rng);
}

void human_keys(const Game &game, HumanPlayer &h, int frame) {
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
  if (frame == 0) {  // a new level counts its frames from 0 again
    h.seen.clear();
    h.next_think = 0;
    h.steer = 0;
    h.release_at = -1;
    h.burst_until = 0;
    h.pause_until = 0;
    h.hold_fire_until = 0;
    h.mine_sent = -1000;
    h.lapse_until = 0;
    h.lapse_at = std::uniform_int_distribution<>(150, 600)(h.rng);
    h.next_wander = std::uniform_int_distribution<>(100, 300)(h.rng);
    h.target_x = game.player.x;
  }
  h.seen.push_back(sight(game));
  if (static_cast<int>(h.seen.size()) > MEMORY) h.seen.erase(h.seen.begin());
  // Half a second now and then with the mind elsewhere: the hands let go of
  // the arrows and nothing new is seen to.
  if (h.lapses && frame >= h.lapse_at) {
    h.lapse_until = frame + 25;
    h.lapse_at = frame + std::uniform_int_distribution<>(300, 600)(h.rng);
  }
  bool lapsed = frame < h.lapse_until;
  if (lapsed) {
    h.steer = 0;
    h.release_at = -1;
    h.next_think = std::max(h.next_think, h.lapse_until);
  }
  if (frame >= h.next_think) decide(game, h, frame);

  // The hands: a steering key stays down a little past the row aimed at.
  if (h.steer != 0 && h.release_at < 0) {
    bool passed =
        h.steer < 0 ? game.player.y <= h.target_y : game.player.y >= h.target_y;
    if (passed)
      h.release_at =
          frame + std::uniform_int_distribution<>(0, h.overshoot)(h.rng);
  }
  if (h.release_at >= 0 && frame >= h.release_at) {
    h.steer = 0;
    h.release_at = -1;
  }
  if (h.steer < 0) key[KEY_UP] = 1;
  if (h.steer > 0) key[KEY_DOWN] = 1;
  if (h.mine_sent == frame) key[KEY_LCONTROL] = 1;
  // A player who wanders keeps to the left third, changing column now and
  // then.
  if (h.wanders && !lapsed) {
    if (frame >= h.next_wander) {
      h.target_x = std::uniform_int_distribution<>(10, 150)(h.rng);
      h.next_wander = frame + std::uniform_int_distribution<>(150, 400)(h.rng);
    }
    if (game.player.x > h.target_x + 4) key[KEY_LEFT] = 1;
    if (game.player.x < h.target_x - 4) key[KEY_RIGHT] = 1;
  }

  // The skill settings hold fire down all the time.
  if (h.skill != HUMAN_MODEL) {
    key[KEY_SPACE] = frame >= h.hold_fire_until;
    return;
  }
  // The model holds fire in long bursts with short breaks.
  if (frame >= h.pause_until) {
    h.burst_until = frame + std::uniform_int_distribution<>(75, 250)(h.rng);
    h.pause_until =
        h.burst_until + std::uniform_int_distribution<>(4, 20)(h.rng);
  }
  key[KEY_SPACE] = frame < h.burst_until && frame >= h.hold_fire_until;
}

KeySource human_key_source(HumanPlayer &h) {
  return [&h](const Game &game, int, int frame) { human_keys(game, h, frame); };
}
