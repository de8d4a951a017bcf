// Balance report: two players play each level many times on each
// difficulty: the bot, which reads every path and reacts at once, and the
// human model, which sees late, reads little ahead and steers loosely.
//
// Each run starts from a fresh ship with its own seed; per player and level
// the table shows the share of runs survived, the mean score, kills, bonuses
// picked up and hits taken (lives lost, before the lives that bonuses and
// points give).
//
//   balance [--runs N] [--jobs J] [--difficulty D[,D...]] [--levels A[-B]]
//           [--seed S] [--run-dir DIR] [--player bot|human|both] [--deaths]
//
// --deaths adds, per level and difficulty, when the lives were lost: the
// count of deaths in each 2-second stretch of the level, to find the waves
// that kill.
// Runs are spread over J worker processes; each run starts from a fresh
// process's state, so the figures do not depend on how they are spread. The
// run directory defaults to ../run beside the tool, the build's own.
#include <allegro.h>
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

enum Player { BOT, HUMAN };

struct Job {
  int player;
  int difficulty;
  int level;  // 1..12
  unsigned seed;
};

struct Outcome {
  int player;
  int difficulty;
  int level;
  int survived;
  int score;
  int kills;
  int bonuses;
  int deaths;          // lives lost to hits (bonuses and points give more)
  int death_frame[8];  // the frames of the first eight
};

const char *const difficulty_names[3] = {"Easy", "Normal", "Hard"};
const char *const player_titles[2] = {
    "Bot balance (reads every path, reacts at once)",
    "Human model balance (sees 12-15 frames late, reads 18-26 frames ahead, "
    "overshoots)"};

// One level played by the bot or the human model from a fresh process's
// state, so that a run plays the same however the runs are batched.
Outcome play(const Job &job) {
  Outcome out = {job.player, job.difficulty, job.level, 0, 0, 0, 0, 0, {}};
  static Game game;
  start_fresh_run(game);
  load_game_resources(game, job.difficulty);
  const PlayerShip &player = game.player;
  Bot bot;
  HumanPlayer human;
  if (job.player == BOT)
    init_bot(bot, job.seed);
  else
    init_human(human, job.seed);
  int enemy_state[ENEMY_SLOTS] = {};
  int bonus_active[BONUS_SLOTS] = {};
  int bonus_x[BONUS_SLOTS] = {};
  int ship_state = player.state;
  // A bonus that goes while still on the playfield was picked up.
  FrameSink sink = [&](const Game &, const FrameReport &report) {
    if (player.state == SHIP_EXPLODING && ship_state != SHIP_EXPLODING) {
      if (out.deaths < 8) out.death_frame[out.deaths] = report.frame;
      out.deaths++;
    }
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
  char name[32];
  snprintf(name, sizeof name, "level/level%02d.lvl", job.level);
  std::unique_ptr<std::istream> script(new std::ifstream(name));
  if (!static_cast<std::ifstream *>(script.get())->is_open()) {
    fprintf(stderr, "balance: cannot open %s\n", name);
    exit(2);
  }
  KeySource keys =
      job.player == BOT ? bot_key_source(bot) : human_key_source(human);
  int result = play_level_headless(game, std::move(script), keys, sink,
                                   job.level, 200 * 50);
  out.survived = result == PLAY_NEXT;
  out.score = player.score;
  release_game_resources(game);
  return out;
}

void usage() {
  fprintf(stderr,
          "usage: balance [--runs N] [--jobs J] [--difficulty D[,D...]] "
          "[--levels A[-B]] [--seed S] [--run-dir DIR] "
          "[--player bot|human|both] [--deaths]\n");
  exit(2);
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 20, jobs = 8, first_level = 1, last_level = 12;
  unsigned base_seed = 1;
  std::vector<int> difficulties = {0, 1, 2};
  std::vector<int> players = {BOT, HUMAN};
  std::string run_dir = default_run_dir();
  bool deaths = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--deaths") {
      deaths = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char *value = argv[++i];
    if (arg == "--runs") {
      runs = atoi(value);
    } else if (arg == "--jobs") {
      jobs = atoi(value);
    } else if (arg == "--seed") {
      base_seed = static_cast<unsigned>(strtoul(value, nullptr, 10));
    } else if (arg == "--player") {
      std::string p = value;
      if (p == "bot")
        players = {BOT};
      else if (p == "human")
        players = {HUMAN};
      else if (p == "both")
        players = {BOT, HUMAN};
      else
        usage();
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
  if (runs < 1 || jobs < 1 || first_level < 1 || last_level > 12 ||
      first_level > last_level || difficulties.empty())
    usage();
  if (chdir(run_dir.c_str()) != 0) {
    fprintf(stderr, "%s: %s\n", run_dir.c_str(), strerror(errno));
    return 2;
  }

  std::vector<Job> all;
  for (int p : players)
    for (int d : difficulties)
      for (int level = first_level; level <= last_level; level++)
        for (int r = 0; r < runs; r++)
          all.push_back({p, d, level, base_seed + static_cast<unsigned>(r)});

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
        if (write(fd[1], &o, sizeof o) != sizeof o) _exit(2);
      }
      close(fd[1]);
      _exit(0);
    }
    close(fd[1]);
    pipes.push_back(fd[0]);
    workers.push_back(pid);
  }
  struct Sum {
    int runs = 0, survived = 0, deaths = 0;
    double score = 0, kills = 0, bonuses = 0;
    std::vector<int> death_frames;
  } sums[2][3][13];
  for (int fd : pipes) {
    Outcome o;
    while (read(fd, &o, sizeof o) == sizeof o) {
      Sum &s = sums[o.player][o.difficulty][o.level];
      s.runs++;
      s.survived += o.survived;
      s.score += o.score;
      s.kills += o.kills;
      s.bonuses += o.bonuses;
      s.deaths += o.deaths;
      for (int i = 0; i < o.deaths && i < 8; i++)
        s.death_frames.push_back(o.death_frame[i]);
    }
    close(fd);
  }
  int failed = 0;
  for (pid_t pid : workers) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed++;
  }

  for (int p : players) {
    if (p != players.front()) printf("\n");
    printf("%s: %d runs per level and difficulty, seeds %u..%u\n",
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
        }
    }
  }
  if (failed) fprintf(stderr, "balance: %d workers failed\n", failed);
  return failed ? 1 : 0;
}
END_OF_MAIN()
