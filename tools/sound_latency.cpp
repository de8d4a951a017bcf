// Sound latency probe: installs the sound as the game does (or with Allegro's
// defaults), lets the bot play whole games at the game's 50 frames a second,
// and measures how long each sound takes from the moment the game asks for
// it to the moment its first sample reaches the sound card (the card's own
// buffer not counted): an effect from play_sample, a music note from the
// moment it is due, a pause from the key that asks for it.
//
// The card is the ALSA plugin libasound_module_pcm_iontide_sink.so built
// beside this program, set as the default device in a private $HOME: it
// plays at exactly its rate by the clock, never holds more than the buffer
// ALSA granted, counts underruns, and logs the time each block reached it.
// The first half of the run measures effects (the music plays at volume 0,
// so each effect that starts in silence can be found); the second measures
// the music with the effects off, pressing the music key (D) to pause and
// resume it every couple of seconds. It needs an X display (xvfb-run) for
// Allegro's timers.
//
//   sound_latency [--defaults | --driver FRAMES COUNT] [--seconds N]
//                 [--run-dir DIR] [--keep DIR]
//
// --defaults leaves Allegro's ALSA driver its own buffering; --driver asks
// it for COUNT fragments of FRAMES frames instead of the game's setting.
// --keep DIR keeps the card's recording there (samples.raw, blocks.txt,
// triggers.txt). Exits 1 on an underrun, on music that reached the card out
// of step, or when nothing could be measured.
#include <allegro.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "authoring/levels/bot.h"
#include "authoring/levels/driver.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "music/output.h"
#include "music/render.h"
#include "platform/datafile_check.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/state.h"
#include "settings/sound_settings.h"

namespace {

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// What the game asked for, when, and in which game frame.
enum TriggerKind { EFFECT, MUSIC_START, MUSIC_PAUSE, MUSIC_RESUME };
struct Trigger {
  TriggerKind kind;
  long frame;
  long long t_ns;
  std::shared_ptr<const std::vector<int>> sample;  // EFFECT: its start
  int track;           // the music's: its object in sound/sound.dat
  long long position;  // the music's frames rendered so far
};

std::mutex trigger_lock;
std::vector<Trigger> triggers;
long game_frame = 0;             // frames played so far, all games together
const Game *the_game = nullptr;  // whose sound.dat the music comes from

void note_trigger(Trigger t) {
  std::lock_guard<std::mutex> guard(trigger_lock);
  t.frame = game_frame;
  triggers.push_back(t);
}

void on_music_event(const MusicEvent &e) {
  TriggerKind kind = e.kind == MUSIC_EVENT_PLAY    ? MUSIC_START
                     : e.kind == MUSIC_EVENT_PAUSE ? MUSIC_PAUSE
                                                   : MUSIC_RESUME;
  int track = -1;
  const DATAFILE *songs = the_game ? the_game->sound_dat : nullptr;
  for (int i = 0; songs && songs[i].type != DAT_END; i++)
    if (songs[i].dat == e.module) track = i;
  note_trigger({kind, 0, now_ns(), nullptr, track, e.position});
}

// The first frames of a sample (its first channel), signed 16-bit.
std::shared_ptr<const std::vector<int>> sample_start(const SAMPLE *s) {
  auto v = std::make_shared<std::vector<int>>();
  int channels = s->stereo ? 2 : 1;
  for (unsigned long i = 0; i < s->len && i < 8192; i++)
    v->push_back(
        s->bits == 8
            ? (static_cast<const uint8_t *>(s->data)[i * channels] - 0x80) * 256
            : static_cast<const uint16_t *>(s->data)[i * channels] - 0x8000);
  return v;
}

// Effects are caught where play_sample reaches the driver: the sample a
// voice was given (copied: the game frees its samples after each game), and
// the moment the voice starts.
void (*driver_init_voice)(int, const SAMPLE *);
void (*driver_start_voice)(int);
std::shared_ptr<const std::vector<int>> voice_sample[256];

void probe_init_voice(int voice, const SAMPLE *sample) {
  if (voice >= 0 && voice < 256 && sample)
    voice_sample[voice] = sample_start(sample);
  driver_init_voice(voice, sample);
}

void probe_start_voice(int voice) {
  note_trigger({EFFECT, 0, now_ns(),
                voice >= 0 && voice < 256 ? voice_sample[voice] : nullptr, -1,
                0});
  driver_start_voice(voice);
}

// What the card recorded.
struct Block {
  long long t_ns;
  long long first;
  long frames;
  long long held;  // frames the card still had to play when it came
};
struct Recording {
  std::string granted;
  std::vector<Block> blocks;
  std::vector<int16_t> samples;  // stereo
  long underruns = -1;
  std::vector<long long> underrun_ns;  // when the card found itself dry
  long long missing = 0, max_held = 0;
  long period = 0, buffer = 0, rate = 44100;
  long long frames() const { return samples.size() / 2; }
  // The block that brought frame `f` to the card.
  const Block *block_of(long long f) const {
    auto it = std::upper_bound(
        blocks.begin(), blocks.end(), f,
        [](long long v, const Block &b) { return v < b.first; });
    if (it == blocks.begin()) return nullptr;
    --it;
    return f < it->first + it->frames ? &*it : nullptr;
  }
  // The first frame of the first block that reached the card after `t`.
  long long first_frame_after(long long t) const {
    auto it = std::upper_bound(
        blocks.begin(), blocks.end(), t,
        [](long long v, const Block &b) { return v < b.t_ns; });
    return it == blocks.end() ? frames() : it->first;
  }
  bool silent(long long f) const {
    return f < 0 || f >= frames() ||
           (samples[2 * f] == 0 && samples[2 * f + 1] == 0);
  }
  // When frame `f` of block `b` leaves the card, its buffer played out.
  long long heard_ns(const Block &b, long long f) const {
    return b.t_ns + (long long)((b.held + f - b.first) * 1e9 / rate);
  }
};

bool read_recording(const std::string &dir, Recording &rec) {
  FILE *f = fopen((dir + "/blocks.txt").c_str(), "r");
  if (!f) return false;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    if (!strncmp(line, "# granted", 9)) {
      rec.granted = line + 10;
      if (!rec.granted.empty() && rec.granted.back() == '\n')
        rec.granted.pop_back();
      const char *p = strstr(line, " period ");
      const char *b = strstr(line, " buffer ");
      const char *r = strstr(line, "rate ");
      if (p) rec.period = atol(p + 8);
      if (b) rec.buffer = atol(b + 8);
      if (r) rec.rate = atol(r + 5);
    } else if (!strncmp(line, "# underrun", 10)) {
      long long t;
      if (sscanf(line, "# underrun %lld", &t) == 1)
        rec.underrun_ns.push_back(t);
    } else if (!strncmp(line, "# end", 5)) {
      sscanf(line, "# end underruns %ld missing %lld max_held %lld",
             &rec.underruns, &rec.missing, &rec.max_held);
    } else {
      Block b;
      if (sscanf(line, "%lld %lld %ld %lld", &b.t_ns, &b.first, &b.frames,
                 &b.held) == 4)
        rec.blocks.push_back(b);
    }
  }
  fclose(f);
  f = fopen((dir + "/samples.raw").c_str(), "rb");
  if (!f) return false;
  int16_t buf[8192];
  size_t n;
  while ((n = fread(buf, sizeof(int16_t), 8192, f)) > 0)
    rec.samples.insert(rec.samples.end(), buf, buf + n);
  fclose(f);
  return true;
}

// A module rendered offline exactly as the live player renders it, with the
// frame at which each tick that starts a note begins.
struct Rendered {
  std::vector<int16_t> frames;  // stereo
  std::vector<long long> notes;
  long long music_frames = 0;
  bool silent(long long f) const {
    return f < 0 || 2 * f + 1 >= (long long)frames.size() ||
           (frames[2 * f] == 0 && frames[2 * f + 1] == 0);
  }
};

void collect_note(void *user, const MusicRenderer *r) {
  for (const SeqChannel &c : r->seq.ch)
    if (c.trigger) {
      static_cast<Rendered *>(user)->notes.push_back(r->music_frames);
      return;
    }
}

Rendered render_module(const JGMOD *mod, int rate, int volume, long long cap) {
  Rendered out;
  MusicRenderer r;
  renderer_start(&r, mod, 0, rate);
  r.on_tick = collect_note;
  r.user = &out;
  int16_t buf[2 * MUSIC_STREAM_FRAMES];
  while (!r.done && (long long)out.frames.size() / 2 < cap) {
    renderer_render(&r, buf, MUSIC_STREAM_FRAMES, volume);
    out.frames.insert(out.frames.end(), buf, buf + 2 * MUSIC_STREAM_FRAMES);
  }
  out.music_frames = r.music_frames;
  renderer_free(&r);
  return out;
}

int sign(int v) { return (v > 0) - (v < 0); }

// Latencies to the card and, for comparison, to the moment the card plays
// the sample (its buffer played out), in ms.
struct Stats {
  std::vector<double> card, heard;
  long rejected = 0;  // triggers that could not be told apart or verified
  void add(long long card_ns, long long heard_ns) {
    card.push_back(card_ns / 1e6);
    heard.push_back(heard_ns / 1e6);
  }
  static double pct(std::vector<double> s, double p) {
    std::sort(s.begin(), s.end());
    size_t i = (size_t)(p / 100.0 * s.size() + 0.999999);
    return s[i ? i - 1 : 0];
  }
  void print(const char *what) const {
    if (card.empty()) {
      printf("%-26s none measured (%ld left out)\n", what, rejected);
      return;
    }
    printf("%-26s %5zu: p50 %5.1f ms, p95 %5.1f ms, max %5.1f ms", what,
           card.size(), pct(card, 50), pct(card, 95),
           *std::max_element(card.begin(), card.end()));
    printf("; played out p50 %5.1f, p95 %5.1f ms", pct(heard, 50),
           pct(heard, 95));
    if (rejected) printf("; %ld left out", rejected);
    printf("\n");
  }
};

// The first frame of an effect's sample that is not silence.
long first_sound(const std::vector<int> &s) {
  for (size_t i = 0; i < s.size(); i++)
    if (s[i]) return (long)i;
  return 0;
}

// Effects: each one that starts in silence, with no other effect within
// 100 ms of it, and whose first sound in the card has the sample's shape.
Stats measure_effects(const Recording &rec, const std::vector<Trigger> &ts,
                      int rate) {
  Stats st;
  std::vector<long long> times;
  for (const Trigger &t : ts)
    if (t.kind == EFFECT) times.push_back(t.t_ns);
  for (const Trigger &t : ts) {
    if (t.kind != EFFECT) continue;
    bool alone = t.sample != nullptr;
    for (long long o : times)
      if (o != t.t_ns && llabs(o - t.t_ns) < 100000000LL) alone = false;
    long long from = rec.first_frame_after(t.t_ns);
    bool quiet = alone;
    for (long long f = from - rec.buffer; quiet && f < from; f++)
      if (!rec.silent(f)) quiet = false;
    long long onset = -1;
    for (long long f = from; quiet && f < from + rate / 4 && f < rec.frames();
         f++)
      if (!rec.silent(f)) {
        onset = f;
        break;
      }
    if (onset < 0) {
      st.rejected++;
      continue;
    }
    const std::vector<int> &smp = *t.sample;
    long lead = first_sound(smp);
    long long start = onset - lead;
    long counted = 0, bad = 0;
    for (long i = lead; i < lead + 2048 && i < (long)smp.size(); i++) {
      int v = smp[i];
      if (v > -1024 && v < 1024) continue;
      counted++;
      if (start + i >= rec.frames() ||
          sign(rec.samples[2 * (start + i)]) != sign(v))
        bad++;
    }
    const Block *b = rec.block_of(start);
    if (!b || counted == 0 || bad * 100 > counted) {
      st.rejected++;
      continue;
    }
    st.add(b->t_ns - t.t_ns, rec.heard_ns(*b, start) - t.t_ns);
  }
  return st;
}

// The share of loud module frames in [from, from + len) whose sign the card
// frame `lag` further on does not share; -1 when too few are loud.
double mismatch_at(const Recording &rec, const Rendered &ren, long long from,
                   long long len, long long lag) {
  long counted = 0, bad = 0;
  for (long long k = from; k < from + len; k++) {
    long long f = k + lag;
    if (2 * k + 1 >= (long long)ren.frames.size() || f < 0 || f >= rec.frames())
      break;
    for (int c = 0; c < 2; c++) {
      int v = ren.frames[2 * k + c];
      if (v > -512 && v < 512) continue;
      counted++;
      if (sign(rec.samples[2 * f + c]) != sign(v)) bad++;
    }
  }
  return counted >= 64 ? double(bad) / counted : -1;
}

// The offset from module frames to card frames within `reach` of `guess`
// that matches best over `len` frames from `from`; false without a match
// (at most 1 % of signs differing).
bool find_lag(const Recording &rec, const Rendered &ren, long long from,
              long long len, long long guess, long long reach, long long *lag,
              double *mismatch) {
  double best = 2;
  for (long long l = guess - reach; l <= guess + reach; l++) {
    double m = mismatch_at(rec, ren, from, len, l);
    if (m >= 0 && m < best) {
      best = m;
      *lag = l;
      if (m == 0) break;
    }
  }
  *mismatch = best;
  return best <= 0.01;
}

struct MusicStats {
  Stats notes, starts, pauses;
  long slips = 0;  // places where the music reached the card out of step
  double worst_mismatch = 0;
};

// A pause: the music stops at the frame after the last one rendered, which
// reaches the card `lag` frames on; from there the card must hear silence,
// and before it what the module held.
void measure_pause(const Recording &rec, const Rendered &ren, const Trigger &t,
                   long long lag, Stats &pauses) {
  long long f = t.position + lag;
  bool ok = f < rec.frames();
  for (long long g = f; ok && g < f + 1024 && g < rec.frames(); g++)
    if (!rec.silent(g)) ok = false;
  bool heard_before = false, loud_before = false;
  for (long long k = t.position - 441; k < t.position; k++) {
    if (!rec.silent(k + lag)) heard_before = true;
    if (!ren.silent(k)) loud_before = true;
  }
  const Block *b = ok ? rec.block_of(f) : nullptr;
  if (!b || heard_before != loud_before)
    pauses.rejected++;
  else
    pauses.add(b->t_ns - t.t_ns, rec.heard_ns(*b, f) - t.t_ns);
}

// A stretch of music from the start or resume `t` to module frame `end`:
// where its first sound reached the card gives `lag`, then each note is due
// at `t` plus its distance from the stretch's first frame. False when the
// stretch could not be matched.
bool measure_stretch(const Recording &rec, const Rendered &ren,
                     const Trigger &t, long long end, int rate, MusicStats &ms,
                     long long *lag) {
  long long p = t.position;
  long long d = rec.first_frame_after(t.t_ns);
  while (d < rec.frames() && rec.silent(d)) d++;
  long long z = p;
  while (z < end && ren.silent(z)) z++;
  double mismatch = 2;
  if (d >= rec.frames() || z >= end ||
      !find_lag(rec, ren, z, std::min<long long>(8192, end - z), d - z, 64, lag,
                &mismatch))
    return false;
  ms.worst_mismatch = std::max(ms.worst_mismatch, mismatch);
  auto due = [&](long long k) {
    return t.t_ns + (long long)((k - p) * 1e9 / rate);
  };
  if (const Block *b = rec.block_of(p + *lag))
    ms.starts.add(b->t_ns - due(p), rec.heard_ns(*b, p + *lag) - due(p));
  for (long long k : ren.notes) {
    if (k < p || k >= end) continue;
    // Matched again where it lands: a stream buffer replayed or skipped
    // moves the rest of the stretch.
    long long len = std::min<long long>(2048, end - k);
    if (mismatch_at(rec, ren, k, len, *lag) > 0.01) {
      long long moved = *lag;
      double m;
      if (!find_lag(rec, ren, k, len, *lag, 4096, &moved, &m)) {
        ms.notes.rejected++;
        continue;
      }
      ms.slips++;
      *lag = moved;
    }
    if (const Block *b = rec.block_of(k + *lag))
      ms.notes.add(b->t_ns - due(k), rec.heard_ns(*b, k + *lag) - due(k));
  }
  return true;
}

// Music: each stretch from a start or a resume to the next pause or start
// is matched against the module rendered offline, which gives the card frame
// of every module frame. Only requests from `first_ns` on count.
MusicStats measure_music(const Recording &rec, const std::vector<Trigger> &ts,
                         const DATAFILE *songs, int rate, int volume,
                         long long first_ns) {
  MusicStats ms;
  std::map<int, Rendered> cache;
  std::vector<const Trigger *> music;
  for (const Trigger &t : ts)
    if (t.kind != EFFECT && t.t_ns >= first_ns) music.push_back(&t);
  long long lag = 0;
  const Rendered *ren = nullptr;  // the stretch's module, while matched
  for (size_t i = 0; i < music.size(); i++) {
    const Trigger &t = *music[i];
    if (t.kind == MUSIC_PAUSE) {
      if (ren)
        measure_pause(rec, *ren, t, lag, ms.pauses);
      else
        ms.pauses.rejected++;
      ren = nullptr;
      continue;
    }
    ren = nullptr;
    if (t.track < 0) {
      ms.starts.rejected++;
      continue;
    }
    auto it = cache.find(t.track);
    if (it == cache.end())
      it = cache
               .emplace(
                   t.track,
                   render_module(static_cast<const JGMOD *>(songs[t.track].dat),
                                 rate, volume, (long long)rate * 600))
               .first;
    long long end = i + 1 < music.size() && music[i + 1]->kind == MUSIC_PAUSE
                        ? music[i + 1]->position
                        : it->second.music_frames;
    if (measure_stretch(rec, it->second, t, end, rate, ms, &lag))
      ren = &it->second;
    else
      ms.starts.rejected++;
  }
  return ms;
}

// A thread that only sleeps 2 ms at a time and notes each time it woke more
// than 20 ms late: moments when the machine ran none of this process's
// threads, whatever the game's buffering.
struct Watchdog {
  std::thread thread;
  std::atomic<bool> quit{false};
  std::mutex lock;
  std::vector<std::pair<long long, long long>> stalls;  // start, end (ns)
  void start() {
    thread = std::thread([this] {
      while (!quit) {
        long long t0 = now_ns();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        long long t1 = now_ns();
        if (t1 - t0 > 20000000LL) {
          std::lock_guard<std::mutex> guard(lock);
          stalls.emplace_back(t0, t1);
        }
      }
    });
  }
  void stop() {
    quit = true;
    if (thread.joinable()) thread.join();
  }
  // Whether the card's underrun at `t` came within 50 ms of a stall's end.
  bool explains(long long t) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto &s : stalls)
      if (t >= s.first && t <= s.second + 50000000LL) return true;
    return false;
  }
  long long longest() {
    std::lock_guard<std::mutex> guard(lock);
    long long m = 0;
    for (auto &s : stalls) m = std::max(m, s.second - s.first);
    return m;
  }
};

std::string program_dir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string s = path;
  return s.substr(0, s.rfind('/'));
}

// A private $HOME whose .asoundrc makes the paced card the default device.
bool make_card(const std::string &dir) {
  std::string lib = program_dir() + "/libasound_module_pcm_iontide_sink.so";
  if (access(lib.c_str(), R_OK) != 0) {
    fprintf(stderr, "sound_latency: %s is missing\n", lib.c_str());
    return false;
  }
  FILE *rc = fopen((dir + "/.asoundrc").c_str(), "w");
  if (!rc) return false;
  fprintf(rc,
          "pcm_type.iontide_sink { lib \"%s\" }\n"
          "pcm.!default {\n  type iontide_sink\n  samples \"%s/samples.raw\"\n"
          "  blocks \"%s/blocks.txt\"\n}\n",
          lib.c_str(), dir.c_str(), dir.c_str());
  fclose(rc);
  setenv("HOME", dir.c_str(), 1);
  return true;
}

void write_triggers(const std::string &dir) {
  FILE *f = fopen((dir + "/triggers.txt").c_str(), "w");
  if (!f) return;
  static const char *const names[] = {"effect", "music-start", "pause",
                                      "resume"};
  for (const Trigger &t : triggers)
    fprintf(f, "%lld %ld %s %lld\n", t.t_ns, t.frame, names[t.kind],
            t.position);
  fclose(f);
}

struct Options {
  bool defaults = false;
  int fragment = 0, fragments = 0;  // --driver
  double seconds = 60;
  std::string run_dir = ".", keep;
};

bool parse_options(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--defaults"))
      o.defaults = true;
    else if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
      o.seconds = atof(argv[++i]);
    else if (!strcmp(argv[i], "--run-dir") && i + 1 < argc)
      o.run_dir = argv[++i];
    else if (!strcmp(argv[i], "--keep") && i + 1 < argc)
      o.keep = argv[++i];
    else if (!strcmp(argv[i], "--driver") && i + 2 < argc) {
      o.fragment = atoi(argv[++i]);
      o.fragments = atoi(argv[++i]);
    } else {
      fprintf(stderr,
              "usage: sound_latency [--defaults | --driver FRAMES COUNT] "
              "[--seconds N] [--run-dir DIR] [--keep DIR]\n");
      return false;
    }
  }
  return true;
}

// Allegro, its sound with the buffering asked for, the music player, and
// the probe's hooks on both.
bool start_sound(const Options &o) {
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) return false;
  if (install_timer() != 0) return false;
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  reserve_voices(64, -1);
  static char driver_config[128];
  if (o.fragment > 0 && o.fragments > 0)
    override_config_data(
        driver_config,
        snprintf(driver_config, sizeof driver_config,
                 "[sound]\nalsa_fragsize = %d\nalsa_numfrags = %d\n",
                 o.fragment, o.fragments));
  else if (!o.defaults)
    configure_sound_output();
  if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0 ||
      digi_card == DIGI_NONE) {
    fprintf(stderr, "sound_latency: no sound driver: %s\n", allegro_error);
    return false;
  }
  music_register_type();
  music_register_check();
  music_install(32);
  SoundOutputReport r;
  if (!sound_output_report(&r)) {
    fprintf(stderr, "sound_latency: the music stream did not start\n");
    return false;
  }
  // From here on every voice that starts is an effect.
  driver_init_voice = digi_driver->init_voice;
  driver_start_voice = digi_driver->start_voice;
  digi_driver->init_voice = probe_init_voice;
  digi_driver->start_voice = probe_start_voice;
  set_music_event_hook(on_music_event);
  return true;
}

const int kMusicVolume = 255;

// Whole games with the bot at 50 frames a second: effects first, over
// silent music; then the music alone, as loud as it goes, the music key
// pressed now and then. Returns when the music half began.
long long play_games(double seconds) {
  static Game game;
  the_game = &game;
  // Each game sets the music's volume from the setting when it starts.
  sound_off = music_off = sfx_off = 0;
  volume = 0;
  long long music_from_ns = 0;
  bool music_phase = false;
  std::mt19937 rng(1);
  long next_press = -1, music_on_at = -1;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
  };
  for (int g = 0; elapsed() < seconds; g++) {
    Bot bot;
    init_bot(bot, g + 1);
    KeySource bot_keys_now = bot_key_source(bot);
    KeySource keys = [&](const Game &g, int level, int frame) {
      bot_keys_now(g, level, frame);
      key[KEY_D] = music_phase && game_frame == next_press;
      if (key[KEY_D])  // a pause lasts 0.5 to 1.2 s, the music 1.5 to 2.5 s
        next_press =
            game_frame +
            (music_off ? std::uniform_int_distribution<int>(75, 125)(rng)
                       : std::uniform_int_distribution<int>(25, 60)(rng));
    };
    FrameSink frame_sink = [&](const Game &, const FrameReport &) {
      // At the game's own pace: one frame each 20 ms.
      game_frame++;
      double due = game_frame / 50.0;
      if (due > elapsed())
        std::this_thread::sleep_for(
            std::chrono::duration<double>(due - elapsed()));
      if (!music_phase && elapsed() >= seconds / 2) {
        // A second for the last effects to end, then the game's rotation
        // starts the next module, audible.
        music_phase = true;
        sfx_off = 1;
        music_off = 1;
        music_stop();
        volume = kMusicVolume;
        music_set_volume(volume);
        music_from_ns = now_ns();
        music_on_at = game_frame + 50;
        next_press = game_frame + 150;
      }
      if (game_frame == music_on_at) music_off = 0;
      return elapsed() < seconds;
    };
    // The game loop starts the music and releases the game at its end.
    load_game_resources(game, 0);
    play_game_headless(game, keys, frame_sink);
  }
  return music_from_ns;
}

// The output's set-up as granted, how it kept up, and the latencies.
void print_report(const Options &o, const std::string &driver,
                  const SoundOutputReport &r, const Recording &rec,
                  Watchdog &watchdog, const Stats &effects,
                  const MusicStats &music) {
  double longest_write = 0;
  for (size_t i = 1; i < rec.blocks.size(); i++)
    longest_write = std::max(
        longest_write, (rec.blocks[i].t_ns - rec.blocks[i - 1].t_ns) / 1e6);
  auto ms = [&](long frames) { return 1000.0 * frames / r.rate; };
  printf("driver: %s%s\n", driver.c_str(),
         o.fragment > 0 ? " (asked as --driver)"
         : o.defaults   ? " (Allegro's default buffering)"
                        : " (the game's buffering)");
  printf("granted by ALSA: %s\n", rec.granted.c_str());
  printf(
      "card buffer: %ld frames (%.1f ms) in periods of %ld (%.1f ms); "
      "Allegro's fragment %d frames\n",
      rec.buffer, ms(rec.buffer), rec.period, ms(rec.period),
      r.driver_fragment);
  printf("music stream: 2 halves of %d x %d frames (%.1f ms each)\n",
         r.stream_buffers, r.stream_frames,
         ms(r.stream_buffers * r.stream_frames));
  double card_s = rec.blocks.size() > 1
                      ? (rec.blocks.back().t_ns - rec.blocks.front().t_ns) / 1e9
                      : 0;
  printf("played: %ld game frames; the card took %lld frames in %.1f s\n",
         game_frame, rec.frames(), card_s);
  printf(
      "card: %ld underruns, %.1f ms missing, held at most %lld frames; "
      "longest time between two writes %.1f ms\n",
      rec.underruns, ms(rec.missing), rec.max_held, longest_write);
  long stalled = 0, at_start = 0;
  for (long long t : rec.underrun_ns) {
    if (!rec.blocks.empty() && t < rec.blocks.front().t_ns + 200000000LL)
      at_start++;
    else
      stalled += watchdog.explains(t);
  }
  printf(
      "underruns: %ld in the card's first 200 ms, %ld with a stall of the "
      "machine (%zu stalls of a 2 ms sleeper over 20 ms, the longest "
      "%.1f ms), %ld other\n",
      at_start, stalled, watchdog.stalls.size(), watchdog.longest() / 1e6,
      (long)rec.underrun_ns.size() - at_start - stalled);
  printf("music stream: %ld fills, longest gap between two %.1f ms\n", r.fills,
         r.longest_gap_ms);
  printf("latency, from the request to its first sample reaching the card:\n");
  effects.print("  effects");
  music.notes.print("  music notes");
  music.starts.print("  music starts and resumes");
  music.pauses.print("  pauses");
  printf(
      "  (music matched its offline rendering with at most %.2f%% of signs "
      "differing; %ld times out of step)\n",
      music.worst_mismatch * 100, music.slips);
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return 2;
  std::string card = o.keep;
  if (card.empty()) {
    char tmpl[] = "/tmp/sound_latency.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    card = tmpl;
  } else {
    mkdir(card.c_str(), 0700);
    char real[PATH_MAX];
    if (realpath(card.c_str(), real)) card = real;
  }
  if (!make_card(card)) return 1;
  if (chdir(o.run_dir.c_str()) != 0) {
    fprintf(stderr, "sound_latency: %s: %s\n", o.run_dir.c_str(),
            strerror(errno));
    return 2;
  }
  Watchdog watchdog;
  watchdog.start();
  if (!start_sound(o)) return 1;
  // A copy of the songs to render them offline.
  DATAFILE *songs = load_checked_datafile("sound/sound.dat");
  if (!songs) {
    fprintf(stderr, "sound_latency: sound/sound.dat does not load\n");
    return 1;
  }
  long long music_from_ns = play_games(o.seconds);
  std::string driver = digi_driver->desc;
  SoundOutputReport r;
  sound_output_report(&r);
  set_music_event_hook(nullptr);
  music_shutdown();
  remove_sound();  // closes the card, which writes its recording
  watchdog.stop();

  Recording rec;
  if (!read_recording(card, rec)) {
    fprintf(stderr, "sound_latency: the card recorded nothing in %s\n",
            card.c_str());
    return 1;
  }
  if (!o.keep.empty()) write_triggers(card);
  std::vector<Trigger> ts;
  {
    std::lock_guard<std::mutex> guard(trigger_lock);
    ts = triggers;
  }
  Stats effects = measure_effects(rec, ts, r.rate);
  MusicStats music =
      measure_music(rec, ts, songs, r.rate, kMusicVolume, music_from_ns);
  print_report(o, driver, r, rec, watchdog, effects, music);
  unload_datafile(songs);
  if (o.keep.empty()) {
    unlink((card + "/samples.raw").c_str());
    unlink((card + "/blocks.txt").c_str());
    unlink((card + "/.asoundrc").c_str());
    rmdir(card.c_str());
  }
  bool bad = rec.underruns != 0 || music.slips != 0 || effects.card.empty() ||
             music.notes.card.empty() || music.pauses.card.empty();
  return bad ? 1 : 0;
}
END_OF_MAIN()
