// Balance report: players play each level many times on each difficulty,
// and whole games from level 1 on: the bot, which reads every path and
// reacts at once; the human model, which sees late, reads little ahead and
// steers loosely; and three fixed skill settings of it, weak, average and
// good players.
//
// Each level run starts from a fresh ship with its own seed; per player and
// level the table shows the share of runs survived, the mean score, kills,
// bonuses picked up and hits taken (lives lost, before the lives that
// bonuses and points give). Each whole game plays the levels in order
// through the game's own loop, with lives, score, extra lives, shots and the
// special weapon carried over as in the real game; per player and difficulty
// the table shows the share of games that end in each level, the share won,
// the share that reach levels 3 and 4, and the mean final score.
//
//   balance [--runs N] [--games N] [--jobs J] [--difficulty D[,D...]]
//           [--levels A[-B]] [--seed S] [--run-dir DIR]
//           [--player P[,P...]] [--deaths] [--hits] [--starts]
//
// P is bot, human, weak, average or good, or one of the groups both (bot and
// human), skills (weak, average, good) and all. --runs 0 or --games 0 leaves
// out that table.
// --deaths adds, per level and difficulty, when the lives were lost: the
// count of deaths in each 2-second stretch of the level, to find the waves
// that kill, and what hit: an enemy's shot or its body (by enemy type), or
// the ship's own special weapon.
// --hits lists every life lost in the level runs and whole games (the first
// eight of each): the player, difficulty, level and seed, the time in the
// level, what hit, where the ship was, and the lives left and the score
// just after.
// --starts adds, from the whole games, where the ship is when each level
// starts: the share of starts in each 50-row band of the ship's top row.
// Runs are spread over J worker processes; each run starts from a fresh
// process's state, so the figures do not depend on how they are spread. The
// run directory defaults to ../run beside the tool, the build's own.
#include <allegro.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "authoring/levels/bot.h"
#include "authoring/levels/driver.h"
#include "authoring/levels/human.h"
#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/state.h"
#include "settings/sound_settings.h"
#include "tools/run_dir.h"

namespace {

enum Player { BOT, HUMAN, WEAK, AVERAGE, GOOD, PLAYERS };
const char *const player_names[PLAYERS] = {"bot", "human", "weak", "average",
                                           "good"};

struct Job {
  int game;  // 1: a whole game from level 1; 0: one level
  int player;
  int difficulty;
  int level;  // 1..12 for a level run
  unsigned seed;
};

enum { BANDS = 7 };  // 50-row bands of the ship's top row, 50..399

struct Outcome {
  int job;  // its index in the list of runs
  int game;
  int player;
  int difficulty;
  int level;
  int survived;
  int score;
  int kills;
  int bonuses;
  int deaths;  // lives lost to hits (bonuses and points give more)
  // The first eight: the frame and level, what hit (a cause below), where
  // the ship was, and the lives left and the score just after.
  struct Death {
    int frame, level, cause, x, y, lives, score;
  } death[8];
  // A whole game: the level it ended in (13 when won, 0 when stopped by
  // the frame limit), and the ship's row and lives at each level's start.
  int end_level;
  int start_y[13];
  int start_lives[13];
};

// What took a life: an enemy's shot or the enemy itself, by enemy type
// (SHOT_HIT + type, BODY_HIT + type), or anything else (the special weapon).
enum {
  ENEMY_TYPES = 7,
  SHOT_HIT = 0,
  BODY_HIT = ENEMY_TYPES,
  OTHER_HIT = 2 * ENEMY_TYPES,
  CAUSES
};
const char *const enemy_type_names[ENEMY_TYPES] = {
    "fighter", "ace", "drone", "puller", "gunship", "needle", "raider"};

struct Box {
  int x0, y0, x1, y1;
  bool meets(const Box &o, int slack) const {
    return x0 - slack <= o.x1 && o.x0 <= x1 + slack && y0 - slack <= o.y1 &&
           o.y0 <= y1 + slack;
  }
};

// Told from the frame before the hit and the frame of it: an enemy that blew
// up touching the ship rammed it; an enemy shot that went touching it hit it.
// Shots and enemies move a few pixels a frame, hence the slack.
struct HitWatch {
  Box ship = {};
  Box enemy[ENEMY_SLOTS] = {};
  int enemy_state[ENEMY_SLOTS] = {};
  int enemy_type[ENEMY_SLOTS] = {};
  Box shot[ENEMY_SLOTS][2] = {};
  int shot_state[ENEMY_SLOTS][2] = {};

  int cause(const Game &game) const {
    for (int i = 0; i < ENEMY_SLOTS; i++)
      if (enemy_state[i] == ENEMY_FLYING &&
          game.enemies[i].state == ENEMY_EXPLODING && enemy[i].meets(ship, 6))
        return BODY_HIT + enemy_type[i];
    for (int i = 0; i < ENEMY_SLOTS; i++)
      for (int k = 0; k < 2; k++)
        if (shot_state[i][k] == 1 && game.enemies[i].shots[k].state == 0 &&
            shot[i][k].meets(ship, 8))
          return SHOT_HIT + enemy_type[i];
    return OTHER_HIT;
  }
  void see(const Game &game) {
    const PlayerShip &p = game.player;
    ship = {p.x, p.y, p.x + p.width, p.y + p.height};
    for (int i = 0; i < ENEMY_SLOTS; i++) {
      const Enemy &e = game.enemies[i];
      enemy_state[i] = e.state;
      enemy_type[i] = std::max(0, std::min(ENEMY_TYPES - 1, e.type));
      if (e.state == ENEMY_FLYING) {
        int x = enemy_x(e), y = enemy_y(e);
        enemy[i] = {x, y, x + e.width, y + e.height};
      }
      for (int k = 0; k < 2; k++) {
        const Shot &s = e.shots[k];
        shot_state[i][k] = s.state;
        shot[i][k] = {s.x, s.y, s.x + s.width, s.y + s.height};
      }
    }
  }
};

std::string cause_name(int cause) {
  if (cause == OTHER_HIT) return "other";
  return std::string(cause < BODY_HIT ? "shot " : "body ") +
         enemy_type_names[cause % ENEMY_TYPES];
}

const char *const difficulty_names[3] = {"Easy", "Normal", "Hard"};
const char *const player_titles[PLAYERS] = {
    "Bot (reads every path, reacts at once)",
    "Human model (sees 12-15 frames late, reads 18-26 frames ahead, "
    "overshoots)",
    "Weak player (reacts in 14 frames, sees 10 px off, watches 1 threat)",
    "Average player (reacts in 12 frames, sees 6 px off, watches 2 threats)",
    "Good player (reacts in 10 frames, sees 3 px off, watches 3 threats)"};

// One level or one whole game played from a fresh process's state, so that
// a run plays the same however the runs are batched.
Outcome play(const Job &job) {
  Outcome out = {};
  out.game = job.game;
  out.player = job.player;
  out.difficulty = job.difficulty;
  out.level = job.level;
  static Game game;
  start_fresh_run(game);
  load_game_resources(game, job.difficulty);
  const PlayerShip &player = game.player;
  Bot bot;
  HumanPlayer human;
  if (job.player == BOT)
    init_bot(bot, job.seed);
  else
    init_human(human, job.seed,
               job.player == HUMAN
                   ? HUMAN_MODEL
                   : static_cast<HumanSkill>(HUMAN_WEAK + job.player - WEAK));
  int enemy_state[ENEMY_SLOTS] = {};
  int bonus_active[BONUS_SLOTS] = {};
  int bonus_x[BONUS_SLOTS] = {};
  int ship_state = player.state;
  int last_level = 0;
  HitWatch watch;
  // A bonus that goes while still on the playfield was picked up.
  FrameSink sink = [&](const Game &, const FrameReport &report) {
    last_level = report.level;
    if (player.state == SHIP_EXPLODING && ship_state != SHIP_EXPLODING) {
      if (out.deaths < 8) {
        out.death[out.deaths] = {
            report.frame,      report.level ? report.level : job.level,
            watch.cause(game), watch.ship.x0,
            watch.ship.y0,     player.lives,
            player.score};
      }
      out.deaths++;
    }
    watch.see(game);
    ship_state = player.state;
    for (int i = 0; i < ENEMY_SLOTS; i++) {
      const Enemy &e = game.enemies[i];
      if (e.state == ENEMY_EXPLODING && enemy_state[i] == ENEMY_FLYING)
        out.kills++;
      enemy_state[i] = e.state;
    }
    for (int i = 0; i < BONUS_SLOTS; i++) {
      const Bonus &b = game.bonuses[i];
      if (bonus_active[i] && !b.active && bonus_x[i] - 4 >= -15) out.bonuses++;
      bonus_active[i] = b.active;
      bonus_x[i] = b.x;
    }
    return true;
  };
  KeySource player_keys =
      job.player == BOT ? bot_key_source(bot) : human_key_source(human);
  const int frame_limit = 200 * 50;
  if (job.game) {
    // Where each level finds the ship.
    KeySource keys = [&](const Game &g, int level, int frame) {
      if (frame == 0 && level >= 1 && level <= 12) {
        out.start_y[level] = g.player.y;
        out.start_lives[level] = g.player.lives;
      }
      player_keys(g, level, frame);
    };
    LevelResult result = play_game_headless(game, keys, sink, frame_limit);
    out.end_level = result == LEVEL_RUNNING ? 0
                    : result == LEVEL_WON   ? 13
                                            : last_level;
    out.survived = result == LEVEL_WON;
    out.score = player.score;
    return out;  // run_game released the game's resources
  }
  char name[32];
  snprintf(name, sizeof name, "level/level%02d.lvl", job.level);
  std::unique_ptr<std::istream> script(new std::ifstream(name));
  if (!static_cast<std::ifstream *>(script.get())->is_open()) {
    fprintf(stderr, "balance: cannot open %s\n", name);
    exit(2);
  }
  int result = play_level_headless(game, std::move(script), player_keys, sink,
                                   job.level, frame_limit);
  out.survived = result == PLAY_NEXT;
  out.score = player.score;
  release_game_resources(game);
  return out;
}

bool parse_players(const std::string &list, std::vector<int> &players) {
  players.clear();
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string p = list.substr(
        at, comma == std::string::npos ? std::string::npos : comma - at);
    std::vector<int> add;
    if (p == "both")
      add = {BOT, HUMAN};
    else if (p == "skills")
      add = {WEAK, AVERAGE, GOOD};
    else if (p == "all")
      add = {BOT, HUMAN, WEAK, AVERAGE, GOOD};
    for (int i = 0; i < PLAYERS; i++)
      if (p == player_names[i]) add = {i};
    if (add.empty()) return false;
    for (int a : add)
      if (std::find(players.begin(), players.end(), a) == players.end())
        players.push_back(a);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  std::sort(players.begin(), players.end());
  return !players.empty();
}

void usage() {
  fprintf(stderr,
          "usage: balance [--runs N] [--games N] [--jobs J] "
          "[--difficulty D[,D...]] [--levels A[-B]] [--seed S] "
          "[--run-dir DIR] [--player bot|human|weak|average|good|both|skills|"
          "all[,...]] [--deaths] [--hits] [--starts]\n");
  exit(2);
}

struct Sum {
  int runs = 0, survived = 0, deaths = 0;
  double score = 0, kills = 0, bonuses = 0;
  std::vector<int> death_frames;
  int causes[CAUSES] = {};
};

struct GameSum {
  int games = 0;
  int ended_in[14] = {};  // 0 stopped, 1..12 the level, 13 won
  double score = 0;
  int starts[13][BANDS] = {};
  double start_lives[13] = {};
};

void print_level_tables(const std::vector<int> &players,
                        const std::vector<int> &difficulties, int first_level,
                        int last_level, int runs, unsigned base_seed,
                        bool deaths, Sum (&sums)[PLAYERS][3][13]) {
  for (int p : players) {
    printf("\n%s: %d runs per level and difficulty, seeds %u..%u\n",
           player_titles[p], runs, base_seed, base_seed + runs - 1);
    printf("%-5s", "level");
    for (int d : difficulties)
      printf(" | %-6s %4s %6s %5s %5s %4s", difficulty_names[d], "surv",
             "score", "kills", "bonus", "hits");
    printf("\n");
    for (int level = first_level; level <= last_level; level++) {
      printf("%5d", level);
      for (int d : difficulties) {
        const Sum &s = sums[p][d][level];
        int n = s.runs ? s.runs : 1;
        printf(" | %-6s %3.0f%% %6.0f %5.1f %5.2f %4.1f", "",
               100.0 * s.survived / n, s.score / n, s.kills / n, s.bonuses / n,
               double(s.deaths) / n);
      }
      printf("\n");
    }
    if (deaths) {
      printf(
          "\nDeaths by time in the level (seconds:count, 2-second "
          "stretches)\n");
      for (int level = first_level; level <= last_level; level++)
        for (int d : difficulties) {
          int buckets[128] = {};
          for (int f : sums[p][d][level].death_frames)
            buckets[std::min(127, f / (2 * 50))]++;
          printf("%5d %-6s", level, difficulty_names[d]);
          for (int b = 0; b < 128; b++)
            if (buckets[b]) printf(" %d:%d", b * 2, buckets[b]);
          printf("\n");
          const int *causes = sums[p][d][level].causes;
          bool any = false;
          for (int c = 0; c < CAUSES; c++)
            if (causes[c]) {
              if (!any) printf("%12s what hit:", "");
              any = true;
              printf(" %s %d", cause_name(c).c_str(), causes[c]);
            }
          if (any) printf("\n");
        }
    }
  }
}

void print_game_tables(const std::vector<int> &players,
                       const std::vector<int> &difficulties, int games,
                       unsigned base_seed, bool starts,
                       GameSum (&sums)[PLAYERS][3]) {
  printf(
      "\nWhole games from level 1: %d games per player and difficulty, "
      "seeds %u..%u; the share of games that end in each level\n",
      games, base_seed, base_seed + games - 1);
  printf("%-7s %-6s |", "player", "diff");
  for (int level = 1; level <= 12; level++) printf(" %3d", level);
  printf(" |  won | reach 3 reach 4 |  score\n");
  for (int d : difficulties)
    for (int p : players) {
      const GameSum &g = sums[p][d];
      int n = g.games ? g.games : 1;
      printf("%-7s %-6s |", player_names[p], difficulty_names[d]);
      for (int level = 1; level <= 12; level++)
        printf(" %3.0f", 100.0 * g.ended_in[level] / n);
      int reach3 = 0, reach4 = 0;
      for (int e = 3; e <= 13; e++) reach3 += g.ended_in[e];
      for (int e = 4; e <= 13; e++) reach4 += g.ended_in[e];
      printf(" | %3.0f%% | %6.0f%% %6.0f%% | %6.0f", 100.0 * g.ended_in[13] / n,
             100.0 * reach3 / n, 100.0 * reach4 / n, g.score / n);
      if (g.ended_in[0]) printf("  (%d stopped)", g.ended_in[0]);
      printf("\n");
    }
  if (!starts) return;
  printf(
      "\nWhere each level finds the ship in a whole game: the share of "
      "starts with the ship's top row in each band, and the mean lives\n");
  printf("%-7s %-6s %5s %6s |", "player", "diff", "level", "starts");
  for (int b = 0; b < BANDS; b++) printf(" %3d-%-3d", 50 + 50 * b, 99 + 50 * b);
  printf(" | lives\n");
  for (int d : difficulties)
    for (int p : players)
      for (int level = 1; level <= 12; level++) {
        const GameSum &g = sums[p][d];
        int n = 0;
        for (int b = 0; b < BANDS; b++) n += g.starts[level][b];
        if (n == 0) continue;
        printf("%-7s %-6s %5d %6d |", player_names[p], difficulty_names[d],
               level, n);
        for (int b = 0; b < BANDS; b++)
          printf(" %6.0f%%", 100.0 * g.starts[level][b] / n);
        printf(" | %5.1f\n", g.start_lives[level] / n);
      }
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 20, games = 20, jobs = 8, first_level = 1, last_level = 12;
  unsigned base_seed = 1;
  std::vector<int> difficulties = {0, 1, 2};
  std::vector<int> players = {BOT, HUMAN, WEAK, AVERAGE, GOOD};
  std::string run_dir = default_run_dir();
  bool deaths = false, starts = false, hits = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--deaths") {
      deaths = true;
      continue;
    }
    if (arg == "--hits") {
      hits = true;
      continue;
    }
    if (arg == "--starts") {
      starts = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char *value = argv[++i];
    if (arg == "--runs") {
      runs = atoi(value);
    } else if (arg == "--games") {
      games = atoi(value);
    } else if (arg == "--jobs") {
      jobs = atoi(value);
    } else if (arg == "--seed") {
      base_seed = static_cast<unsigned>(strtoul(value, nullptr, 10));
    } else if (arg == "--player") {
      if (!parse_players(value, players)) usage();
    } else if (arg == "--run-dir") {
      run_dir = value;
    } else if (arg == "--levels") {
      if (sscanf(value, "%d-%d", &first_level, &last_level) == 1)
        last_level = first_level;
    } else if (arg == "--difficulty") {
      difficulties.clear();
      for (const char *p = value; *p; p++)
        if (*p >= '0' && *p <= '2') difficulties.push_back(*p - '0');
    } else {
      usage();
    }
  }
  if (runs < 0 || games < 0 || runs + games == 0 || jobs < 1 ||
      first_level < 1 || last_level > 12 || first_level > last_level ||
      difficulties.empty())
    usage();
  if (chdir(run_dir.c_str()) != 0) {
    fprintf(stderr, "%s: %s\n", run_dir.c_str(), strerror(errno));
    return 2;
  }

  std::vector<Job> all;
  for (int p : players)
    for (int d : difficulties) {
      for (int level = first_level; level <= last_level; level++)
        for (int r = 0; r < runs; r++)
          all.push_back({0, p, d, level, base_seed + static_cast<unsigned>(r)});
      for (int r = 0; r < games; r++)
        all.push_back({1, p, d, 1, base_seed + static_cast<unsigned>(r)});
    }

  // Each worker plays every jobs-th run and writes its outcomes to a pipe.
  std::vector<int> pipes;
  std::vector<pid_t> workers;
  for (int w = 0; w < jobs; w++) {
    int fd[2];
    if (pipe(fd) != 0) return 2;
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      close(fd[0]);
      if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) _exit(2);
      set_color_depth(16);
      screen = create_bitmap(640, 400);
      sound_off = 1;
      for (size_t j = w; j < all.size(); j += jobs) {
        Outcome o = play(all[j]);
        o.job = static_cast<int>(j);
        if (write(fd[1], &o, sizeof o) != sizeof o) _exit(2);
      }
      close(fd[1]);
      _exit(0);
    }
    close(fd[1]);
    pipes.push_back(fd[0]);
    workers.push_back(pid);
  }
  static Sum sums[PLAYERS][3][13];
  static GameSum game_sums[PLAYERS][3];
  // Read every pipe as its outcomes come, so that no worker waits on a full
  // pipe while another is read.
  std::vector<Outcome> outcomes;
  std::vector<pollfd> open_pipes;
  for (int fd : pipes) open_pipes.push_back({fd, POLLIN, 0});
  std::vector<std::string> pending(pipes.size());
  while (!open_pipes.empty()) {
    if (poll(open_pipes.data(), open_pipes.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    for (size_t i = 0; i < open_pipes.size();) {
      if (!open_pipes[i].revents) {
        i++;
        continue;
      }
      char buffer[1 << 14];
      ssize_t n = read(open_pipes[i].fd, buffer, sizeof buffer);
      size_t w = std::find(pipes.begin(), pipes.end(), open_pipes[i].fd) -
                 pipes.begin();
      if (n > 0) {
        pending[w].append(buffer, n);
        while (pending[w].size() >= sizeof(Outcome)) {
          Outcome o;
          memcpy(&o, pending[w].data(), sizeof o);
          pending[w].erase(0, sizeof o);
          outcomes.push_back(o);
        }
        i++;
      } else if (n < 0 && errno == EINTR) {
        i++;
      } else {
        close(open_pipes[i].fd);
        open_pipes.erase(open_pipes.begin() + i);
      }
    }
  }
  // Summed in the order of the runs, however they were spread.
  std::sort(outcomes.begin(), outcomes.end(),
            [](const Outcome &a, const Outcome &b) { return a.job < b.job; });
  {
    for (const Outcome &o : outcomes) {
      if (o.game) {
        GameSum &g = game_sums[o.player][o.difficulty];
        g.games++;
        g.ended_in[o.end_level]++;
        g.score += o.score;
        int reached = o.end_level == 0 ? 12 : std::min(12, o.end_level);
        for (int level = 1; level <= reached; level++) {
          int band =
              std::max(0, std::min(BANDS - 1, (o.start_y[level] - 50) / 50));
          g.starts[level][band]++;
          g.start_lives[level] += o.start_lives[level];
        }
        continue;
      }
      Sum &s = sums[o.player][o.difficulty][o.level];
      s.runs++;
      s.survived += o.survived;
      s.score += o.score;
      s.kills += o.kills;
      s.bonuses += o.bonuses;
      s.deaths += o.deaths;
      for (int i = 0; i < o.deaths && i < 8; i++) {
        s.death_frames.push_back(o.death[i].frame);
        s.causes[o.death[i].cause]++;
      }
    }
  }
  int failed = 0;
  for (pid_t pid : workers) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed++;
  }

  if (runs > 0)
    print_level_tables(players, difficulties, first_level, last_level, runs,
                       base_seed, deaths, sums);
  if (hits) {
    printf(
        "\nEvery life lost, the first eight of each level run or whole "
        "game\n");
    printf("%-7s %-6s %-5s %5s %5s %7s  %-14s %7s %5s %6s\n", "player", "diff",
           "run", "level", "seed", "time", "what hit", "ship", "lives",
           "score");
    for (const Outcome &o : outcomes)
      for (int i = 0; i < o.deaths && i < 8; i++)
        printf("%-7s %-6s %-5s %5d %5u %6.2fs  %-14s %3d,%-3d %5d %6d\n",
               player_names[o.player], difficulty_names[o.difficulty],
               o.game ? "game" : "level", o.death[i].level, all[o.job].seed,
               o.death[i].frame / 50.0, cause_name(o.death[i].cause).c_str(),
               o.death[i].x, o.death[i].y, o.death[i].lives, o.death[i].score);
  }
  if (games > 0)
    print_game_tables(players, difficulties, games, base_seed, starts,
                      game_sums);
  if (failed) fprintf(stderr, "balance: %d workers failed\n", failed);
  return failed ? 1 : 0;
}
END_OF_MAIN()
