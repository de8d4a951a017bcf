// Tiny MOD, S3M and XM files written in code for the importer's tests, the
// reference comparison and the fuzz seeds: one song model, three layouts.
#pragma once

#include <cstdint>
#include <vector>

namespace tracker_files {

// One cell. note: MOD an Amiga period (0 none); S3M octave << 4 | semitone
// (255 none, 254 cut); XM 1..96 (0 none, 97 key off). effect: the format's
// own number (MOD/XM 0..35, S3M 1..26 for A..Z); volume: S3M 0..64 or -1
// for none, XM the volume column byte.
struct Cell {
  int note = 0, instrument = 0, volume = -1, effect = 0, param = 0;
};

struct Envelope {
  std::vector<std::pair<int, int>> points;  // (tick, value 0..64)
  int flags = 0;                            // 1 on, 2 sustain, 4 loop
  int sustain = 0, loop_start = 0, loop_end = 0;
};

struct Sample {
  std::vector<int16_t> pcm;  // signed frames (8-bit formats keep the top byte)
  bool sixteen = false;
  int volume = 64;
  int loop_start = 0, loop_length = 0;  // frames; length 0: one-shot
  bool pingpong = false;                // XM
  int finetune = 0;                     // MOD -8..7, XM -128..127
  int c2spd = 8363;                     // S3M
  int relative = 0;                     // XM
  int pan = 128;                        // XM
  Envelope volume_envelope;             // XM: the sample's instrument
  Envelope panning_envelope;            // XM: values 0..64, 32 the centre
  int fadeout = 0;
  int vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
  int xm_unnamed = 0;  // XM: empty samples of the instrument no key names
};

struct Song {
  int channels = 4;
  int speed = 6, tempo = 125;
  bool linear = true;  // XM frequency table
  std::vector<int> orders = {0};
  std::vector<std::vector<Cell>> patterns;  // 64 rows x channels (XM: rows)
  std::vector<int> rows;                    // XM rows per pattern; 64
  std::vector<Sample> samples;
  std::vector<int> pans;      // S3M default pans 0..15 per channel; empty: L/R
  bool soundtracker = false;  // MOD: 15 samples and no signature
  // S3M: bytes by which each pattern's stored packed length falls short of
  // its data, per pattern (missing entries: 0), as some writers leave it.
  std::vector<int> s3m_short_lengths;
  int s3m_tracker = 0x1320;  // S3M: the writer, Scream Tracker 3.20
};

// A pattern of 64 empty rows for `song`.
std::vector<Cell> empty_pattern(const Song &song, int rows = 64);
Cell &cell(Song &song, int pattern, int row, int channel);

std::vector<unsigned char> mod_file(const Song &song);
std::vector<unsigned char> s3m_file(const Song &song);
std::vector<unsigned char> xm_file(const Song &song);

// A sine of `frames` frames with `cycle` frames a period at `amplitude`.
std::vector<int16_t> sine(int frames, double cycle, int amplitude);

}  // namespace tracker_files
