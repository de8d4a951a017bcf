// The five-row high-score table and its file, score.hgs.
#pragma once

enum { HIGH_SCORE_ROWS = 5, HIGH_SCORE_NAME_SIZE = 20 };

struct HighScoreEntry {
  int score;
  char name[HIGH_SCORE_NAME_SIZE];  // one word, at most 19 characters

  // Copies `name` as plain text, cut to 19 characters.
  HighScoreEntry(int score = 0, const char *name = "");
};

// The table of a missing score.hgs; a short or damaged file is completed with
// the rows of this table at the places that could not be read.
extern const HighScoreEntry default_high_scores[HIGH_SCORE_ROWS];

// Fills `table` from score.hgs: always five defined rows, best first.
void load_high_scores(HighScoreEntry table[HIGH_SCORE_ROWS]);
// Places `entry` in the table read from score.hgs and rewrites the file; a
// score.hgs that is there but cannot be read is left alone.
void insert_high_score(HighScoreEntry entry);
