// Sound effects: which switches let a hit or a pickup be heard, and the
// volume each one plays at.
#include <allegro.h>
#include <gtest/gtest.h>

#include "play/hits.h"
#include "play/ship.h"
#include "settings/sound_settings.h"
#include "tests/support/case_names.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/sound_recorder.h"

using namespace test_support;

namespace {

// A level world with both effects loaded and a sound card that records.
class EffectsWorld {
 public:
  EffectsWorld() {
    game.explosion_sample = create_sample(8, FALSE, 11025, 64);
    game.powerup_sample = create_sample(8, FALSE, 22050, 64);
  }
  ~EffectsWorld() {
    destroy_sample(game.explosion_sample);
    destroy_sample(game.powerup_sample);
    game.explosion_sample = game.powerup_sample = nullptr;
  }
  CombatWorld game;
  SoundRecorder sound;
};

struct SwitchCase {
  const char *name;
  int sound_off, sfx_off;
  bool heard;
};

class EffectSwitches : public testing::TestWithParam<SwitchCase> {};

// A shot brings down an enemy while the ship picks up a bonus: both effects
// play only with the master switch and the effects switch on.
TEST_P(EffectSwitches, HitAndPickupHeardOnlyWithBothOn) {
  const SwitchCase &c = GetParam();
  EffectsWorld fx;
  CombatWorld &game = fx.game;
  ASSERT_TRUE(fx.sound.installed());
  sound_off = c.sound_off;
  sfx_off = c.sfx_off;
  music_off = 1;
  place_enemy(game, game.enemies[0], 0, 300, 200);
  place_ship_shot(game, 0, 295, 210);
  init_bonus(game.bonuses[0], 30, 210, 15, 15, 1, BONUS_LIFE,
             dat_bitmap(game.bonus_dat, BONUS_LIFE));
  enemy_collisions(game);
  bonus_pickups(game, 0);
  ASSERT_EQ(game.enemies[0].state, ENEMY_EXPLODING);
  ASSERT_EQ(game.bonuses[0].active, 0);
  const std::vector<PlayedSample> &played = fx.sound.played();
  if (!c.heard) {
    EXPECT_TRUE(played.empty()) << played.size() << " samples played";
    return;
  }
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].sample, game.explosion_sample);
  EXPECT_EQ(played[1].sample, game.powerup_sample);
  for (const PlayedSample &p : played) {
    EXPECT_EQ(p.volume, 192);
    EXPECT_EQ(p.pan, 128);
    EXPECT_EQ(p.frequency, p.sample->freq);  // at its own rate
    EXPECT_FALSE(p.looped);
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, EffectSwitches,
                         testing::Values(SwitchCase{"all_on", 0, 0, true},
                                         SwitchCase{"master_off", 1, 0, false},
                                         SwitchCase{"effects_off", 0, 1, false},
                                         SwitchCase{"both_off", 1, 1, false},
                                         SwitchCase{"master_set_to_five", 5, 0,
                                                    false}),
                         CaseName());

// Shots that meet play at 128, every other hit at 192; the special weapon's
// blast destroys in silence.
TEST(EffectVolumes, EachHitItsOwn) {
  EffectsWorld fx;
  CombatWorld &game = fx.game;
  ASSERT_TRUE(fx.sound.installed());
  sound_off = sfx_off = 0;
  music_off = 1;
  game.player.y = 60;  // out of the way
  place_enemy(game, game.enemies[1], 2, 500, 300);
  place_enemy_shot(game, game.enemies[1], 0, 300, 100);
  place_ship_shot(game, 0, 295, 100);
  enemy_collisions(game);
  ASSERT_EQ(fx.sound.played().size(), 1u);
  EXPECT_EQ(fx.sound.played()[0].volume, 128);

  game.player.fire_special(30, dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL));
  game.player.special.x = 500;
  game.player.special.y = 300;
  detonate_special(game);
  enemy_collisions(game);
  ASSERT_EQ(game.enemies[1].state, ENEMY_EXPLODING);
  EXPECT_EQ(fx.sound.played().size(), 1u);

  game.player.y = 200;
  place_enemy(game, game.enemies[2], 0, 30, 210);  // rams the ship
  enemy_collisions(game);
  ASSERT_EQ(game.player.state, SHIP_EXPLODING);
  ASSERT_EQ(fx.sound.played().size(), 2u);
  EXPECT_EQ(fx.sound.played()[1].volume, 192);
  EXPECT_EQ(fx.sound.played()[1].sample, game.explosion_sample);
}

}  // namespace
