// The song notation's module builder: sections into shared 64-row patterns,
// instruments synthesized into samples, and the module records filled.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "authoring/songs/notation_internal.h"

namespace notation {
namespace {

// ---------------------------------------------------------------------------
// The module.

void *zalloc(size_t n) { return calloc(n ? n : 1, 1); }

// Pitch 0 is middle C, and each 12 semitones doubles the frequency.
double pitch_hz(int pitch) { return kMiddleC * std::pow(2.0, pitch / 12.0); }

// Renders one instrument into sample `i` of the module.
void build_sample(const Song &song, const InstrumentDef &ins, int index,
                  JGMOD *m) {
  SynthTone tone;
  tone.root_hz = pitch_hz(ins.root);
  // An instrument that is never played keeps its very low starting `top`, which gives a ratio of 1
  // here.
  tone.top_ratio =
      ins.top > ins.root ? std::pow(2.0, (ins.top - ins.root) / 12.0) : 1;
  tone.seed = static_cast<unsigned>(index + 1);
  // A cycle of the root is rounded to whole frames and the rate adjusted to match. For root 0,
  // 32000 / 261.63 rounds to 122 frames, so the rate becomes about 31918 rather than 32000.
  int cycle = static_cast<int>(std::lround(kRenderRate / tone.root_hz));
  // Turns the rate at the root into the rate at o5 c: for root 0 the factor is 2. The root's
  // frequency times this factor is about 523.25 Hz for every root, so max_cycle below comes to
  // 125.
  double period_scale = std::pow(2.0, (kPeriodMiddle - ins.root) / 12.0);
  if (!song.xm) {
    // The rate field is 16 bits: it is the rate of o5 c, above the root.
    int max_cycle = static_cast<int>(65535.0 / (tone.root_hz * period_scale));
    cycle = std::min(cycle, max_cycle);
  }
  cycle = std::max(cycle, 2);
  tone.rate = cycle * tone.root_hz;
  SynthResult r;
  synth_render(ins.patch, tone, &r);

  SAMPLE_INFO &si = m->sample_infos[index];
  SAMPLE &s = m->samples[index];
  si.length = static_cast<int>(r.pcm.size());
  si.volume = ins.volume;
  si.pan = ins.pan;
  // A loop_end of 0 from the synth means no loop; the loop fields then span the whole sample with
  // the flag off.
  si.loop_start = r.loop_end ? r.loop_start : 0;
  si.loop_end = r.loop_end ? r.loop_end : si.length;
  si.loop_flags = r.loop_end ? 1 : 0;
  si.vibrato_waveform = ins.vibrato[0];
  si.vibrato_sweep = ins.vibrato[1];
  si.vibrato_depth = ins.vibrato[2];
  si.vibrato_rate = ins.vibrato[3];
  if (song.xm) {
    // The tuning is split into whole semitones and 128ths of one. For root 0 at about 31918 Hz,
    // semis is 23.19, giving relative note 23 and fine 24, stored as 152 because the rate field
    // holds fine plus 128.
    double semis = 12 * std::log2(tone.rate / 8363.0) - ins.root;
    int rel = static_cast<int>(std::lround(semis));
    int fine = static_cast<int>(std::lround((semis - rel) * 128));
    si.relative_note = rel;
    si.rate = fine + 128;
    if (rel < -96 || rel > 96)
      fail(ins.line, 1, "instrument '" + ins.name + "' root is out of range");
  } else {
    si.rate = static_cast<int>(std::lround(tone.rate * period_scale));
  }
  s.bits = 16;
  s.stereo = 0;
  s.freq = 1000;
  s.priority = 192;
  s.len = si.length;
  s.loop_start = si.loop_start;
  s.loop_end = si.loop_end;
  s.param = static_cast<unsigned long>(-1);
  // Samples are stored unsigned, so flipping the top bit moves silence from 0 to 0x8000 and the
  // lowest value, -32768, to 0.
  uint16_t *data = static_cast<uint16_t *>(zalloc(r.pcm.size() * 2));
  for (size_t k = 0; k < r.pcm.size(); k++)
    data[k] = static_cast<uint16_t>(static_cast<uint16_t>(r.pcm[k]) ^ 0x8000);
  s.data = data;
}

void build_instrument(const Song &song, const InstrumentDef &ins, int index,
                      JGMOD *m) {
  INSTRUMENT_INFO &ii = m->instruments[index];
  // Sample and instrument share one index, and every note of the instrument uses that one sample.
  for (int n = 0; n < JGM_NOTES_PER_INSTRUMENT; n++) ii.sample_index[n] = index;
  std::vector<std::pair<int, int>> env = ins.envelope;
  int sustain = ins.sustain;
  if (env.empty()) {
    // A plain held level, released by the fadeout at key off.
    env.push_back({0, 64});
    sustain = 0;
  }
  ii.vol_points = static_cast<int>(env.size());
  for (size_t k = 0; k < env.size(); k++) {
    ii.vol_env_pos[k] = env[k].first;
    ii.vol_env_value[k] = env[k].second;
  }
  // The flag bits are 1 for envelope on, 2 for sustain and 4 for loop.
  ii.vol_flags = 1;
  if (sustain >= 0) {
    if (sustain >= ii.vol_points)
      fail(ins.line, 1,
           "instrument '" + ins.name + "': sustain point past the envelope");
    ii.vol_flags |= 2;
    // Equal begin and end hold the envelope at a single point until key off.
    ii.vol_sustain_begin = ii.vol_sustain_end = sustain;
  }
  if (ins.env_loop_start >= 0) {
    if (ins.env_loop_end >= ii.vol_points)
      fail(ins.line, 1,
           "instrument '" + ins.name + "': loop point past the envelope");
    ii.vol_flags |= 4;
    ii.vol_loop_start = ins.env_loop_start;
    ii.vol_loop_end = ins.env_loop_end;
  }
  int fadeout = ins.fadeout;
  if (fadeout < 0) {
    // The fade takes 32768 / fadeout ticks; the tempo gives ticks a second.
    double seconds = ins.release > 0 ? ins.release : 0.08;
    // At tempo 125 there are 125 * 2 / 5 = 50 ticks a second, so the default 0.08 seconds is 4
    // ticks and a fadeout of 8192. The floor of one tick keeps the result at 32768 or less.
    double ticks = seconds * song.tempo * 2 / 5;
    fadeout = static_cast<int>(std::lround(32768 / std::max(1.0, ticks)));
  }
  ii.fadeout = std::clamp(fadeout, 0, 65535);
}

}  // namespace

// Works in a fixed order: play the sections, cut them into patterns, expand the order, then fill
// the module. Playing comes first because it updates each instrument's highest pitch, which
// build_sample needs.
JGMOD *build_module(Song &song) {
  const int channels = static_cast<int>(song.channels.size());
  std::vector<std::vector<std::vector<Cell>>> played(song.sections.size());
  std::vector<bool> done(song.sections.size(), false);
  for (const auto &o : song.order) {
    // A section is played once however often the order names it. One the order never names is not
    // played, so mistakes in its lines are not reported.
    if (!done[o.first]) {
      played[o.first] = play_section(song, song.sections[o.first]);
      done[o.first] = true;
    }
  }

  // Each section becomes patterns of up to 64 rows; equal patterns are shared.
  std::vector<std::vector<NOTE_INFO>> patterns;
  std::vector<std::vector<int>> section_patterns(song.sections.size());
  for (size_t s = 0; s < song.sections.size(); s++) {
    if (!done[s]) continue;
    int rows = static_cast<int>(played[s][0].size());
    // A section of 100 rows becomes one pattern of 64 rows and one of 36.
    for (int start = 0; start < rows; start += kPatternRows) {
      int count = std::min(kPatternRows, rows - start);
      std::vector<NOTE_INFO> notes(count * channels);
      for (int r = 0; r < count; r++)
        for (int c = 0; c < channels; c++)
          notes[r * channels + c] = played[s][c][start + r].n;
      int found = -1;
      // The channel count is the same throughout, so equal sizes mean equal row counts. Stored
      // patterns all differ, so at most one can match.
      for (size_t p = 0; p < patterns.size(); p++)
        if (patterns[p].size() == notes.size() &&
            memcmp(patterns[p].data(), notes.data(),
                   notes.size() * sizeof(NOTE_INFO)) == 0)
          found = static_cast<int>(p);
      if (found < 0) {
        found = static_cast<int>(patterns.size());
        patterns.push_back(notes);
      }
      section_patterns[s].push_back(found);
    }
  }
  std::vector<int> orders;
  for (const auto &o : song.order) {
    // One order entry can expand to several patterns, so the 256 limit and the restart position
    // both count patterns, not sections. Checking inside the loop ties the error to the entry that
    // went over.
    for (int p : section_patterns[o.first]) orders.push_back(p);
    if (orders.size() > JGM_MAX_ORDERS)
      fail(o.second, 1, "the order passes 256 patterns");
  }
  // An empty order fails here too, since even restart 0 is not below a size of 0.
  if (song.restart >= static_cast<int>(orders.size()))
    fail(1, 1, "restart is past the last order");

  // Building a sample can still fail; the half-built module goes with it.
  std::unique_ptr<JGMOD, void (*)(JGMOD *)> owner(
      static_cast<JGMOD *>(zalloc(sizeof(JGMOD))), destroy_jgm_module);
  JGMOD *m = owner.get();
  strncpy(m->title, song.title.c_str(), 28);
  m->flags = song.xm ? JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ : 0;
  m->speed = song.speed;
  m->tempo = song.tempo;
  m->global_volume = song.global_volume;
  m->restart_pos = song.restart;
  m->channel_count = channels;
  for (int c = 0; c < channels; c++) m->channel_pans[c] = song.channels[c].pan;
  m->order_count = static_cast<int>(orders.size());
  for (size_t k = 0; k < orders.size(); k++) m->orders[k] = orders[k];
  m->pattern_count = static_cast<int>(patterns.size());
  m->patterns = static_cast<PATTERN_INFO *>(
      zalloc(patterns.size() * sizeof(PATTERN_INFO)));
  for (size_t p = 0; p < patterns.size(); p++) {
    m->patterns[p].row_count = static_cast<int>(patterns[p].size() / channels);
    m->patterns[p].notes = static_cast<NOTE_INFO *>(
        zalloc(patterns[p].size() * sizeof(NOTE_INFO)));
    memcpy(m->patterns[p].notes, patterns[p].data(),
           patterns[p].size() * sizeof(NOTE_INFO));
  }
  int count = static_cast<int>(song.instruments.size());
  m->sample_count = count;
  // Period-style modules have no instrument records; their cells name samples directly. zalloc
  // still returns a small block for a size of 0.
  m->instrument_count = song.xm ? count : 0;
  m->sample_infos =
      static_cast<SAMPLE_INFO *>(zalloc(count * sizeof(SAMPLE_INFO)));
  m->samples = static_cast<SAMPLE *>(zalloc(count * sizeof(SAMPLE)));
  m->instruments = static_cast<INSTRUMENT_INFO *>(
      zalloc((song.xm ? count : 0) * sizeof(INSTRUMENT_INFO)));
  for (int i = 0; i < count; i++) {
    build_sample(song, song.instruments[i], i, m);
    if (song.xm) build_instrument(song, song.instruments[i], i, m);
  }
  // Gives up ownership so that the module outlives this function; until here, any error thrown
  // destroys it.
  return owner.release();
}

}  // namespace notation
