// The five-row high-score table and its file, score.hgs.
#pragma once

enum { HIGH_SCORE_ROWS = 5, HIGH_SCORE_NAME_SIZE = 20 };

struct HighScoreEntry {
  int score;
  char name[HIGH_SCORE_NAME_SIZE];  // one word, at most 19 characters

  HighScoreEntry(int score = 0, const char *name = "");
};

// Fills `table` from score.hgs: always five defined rows, best first.
void load_high_scores(HighScoreEntry table[HIGH_SCORE_ROWS]);
// Places `entry` in the table read from score.hgs and rewrites the file.
void insert_high_score(HighScoreEntry entry);
