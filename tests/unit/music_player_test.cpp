// The nine music operations as the game relies on them, here without a sound
// driver (state only).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/output.h"
#include "music/player.h"
#include "tests/support/music_fixture.h"

namespace {

using namespace music_fixture;

// Checks the playing and paused state that the music functions report when there is no sound
// driver to give them voices. That state and the volume are global to the player, so the order of
// calls matters, and the tests on installing and volume put things back at their end. The modules
// are tiny, one note and an empty row, as only the state is looked at.
JGMOD *tiny_module() { return module_of(0, 6, {{hz(428), 1, 0, 0, 0}, {}}); }

// What the latency probe's hook was told: P play, p pause, r resume.
std::string events_seen;
void note_event(const MusicEvent &e) {
  events_seen += e.kind == MUSIC_EVENT_PLAY    ? 'P'
                 : e.kind == MUSIC_EVENT_PAUSE ? 'p'
                                               : 'r';
}

TEST(MusicPlayer, OperationSequences) {
  JGMOD *a = tiny_module();
  JGMOD *b = tiny_module();
  music_shutdown();  // harmless before any install
  music_shutdown();
  struct Step {
    const char *what;
    std::function<void()> op;
    int playing, paused;
    const char *events;  // what the hook hears: only changes of state
  };
  const Step steps[] = {
      {"nothing played yet", [] {}, 0, 0, ""},
      {"pause with nothing playing", [] { music_pause(); }, 0, 0, ""},
      {"resume with nothing paused", [] { music_resume(); }, 0, 0, ""},
      {"null module ignored", [] { music_play(nullptr, 0); }, 0, 0, ""},
      {"play", [&] { music_play(a, 0); }, 1, 0, "P"},
      {"null module ignored while playing", [] { music_play(nullptr, 0); }, 1,
       0, ""},
      {"pause keeps it playing", [] { music_pause(); }, 1, 1, "p"},
      {"pause again", [] { music_pause(); }, 1, 1, ""},
      {"play while paused starts afresh", [&] { music_play(b, 0); }, 1, 0, "P"},
      {"pause", [] { music_pause(); }, 1, 1, "p"},
      {"resume", [] { music_resume(); }, 1, 0, "r"},
      {"resume again", [] { music_resume(); }, 1, 0, ""},
      {"stop", [] { music_stop(); }, 0, 0, ""},
      {"stop again", [] { music_stop(); }, 0, 0, ""},
      {"play again", [&] { music_play(a, 1); }, 1, 0, "P"},
      {"destroying another module leaves it",
       [&] {
         destroy_jgm_module(b);
         b = nullptr;
       },
       1, 0, ""},
      {"destroying the playing module stops it",
       [&] {
         destroy_jgm_module(a);
         a = nullptr;
       },
       0, 0, ""},
  };
  set_music_event_hook(note_event);
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    events_seen.clear();
    s.op();
    EXPECT_EQ(music_is_playing() != 0, s.playing != 0);
    EXPECT_EQ(music_is_paused() != 0, s.paused != 0);
    EXPECT_EQ(events_seen, s.events);
  }
  set_music_event_hook(nullptr);
  destroy_jgm_module(a);
  destroy_jgm_module(b);
}

TEST(MusicPlayer, InstallWithoutASoundDriverStaysStateOnly) {
  // No sound driver in the unit tests: no voices to be had.
  EXPECT_EQ(music_install(32), -1);
  // The first call returned -1 for want of voices but still counts as installed; only a shutdown
  // undoes that.
  EXPECT_EQ(music_install(32), 1);  // already installed: nothing done
  JGMOD *m = tiny_module();
  music_play(m, 0);
  EXPECT_NE(music_is_playing(), 0);
  music_shutdown();
  EXPECT_EQ(music_is_playing(), 0);
  music_shutdown();
  EXPECT_EQ(music_install(32), -1);  // installs anew after a shutdown
  music_shutdown();
  destroy_jgm_module(m);
}

TEST(MusicPlayer, VolumeIsClamped) {
  // Pairs of the volume asked for and the volume read back, limited to 0 to 255.
  const int cases[][2] = {{-5, 0}, {0, 0}, {128, 128}, {255, 255}, {300, 255}};
  for (const auto &c : cases) {
    music_set_volume(c[0]);
    EXPECT_EQ(music_volume_setting(), c[1]) << c[0];
  }
  // Leaves full volume behind, as the setting outlives the test.
  music_set_volume(255);
}

}  // namespace
