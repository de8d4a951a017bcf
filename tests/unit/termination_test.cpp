// A stop signal ends the game only once the player's file being written is
// complete, and then by the signal itself.
#include "platform/termination.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

TEST(Termination, AStopWaitsForTheWriteUnderWay) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      install_termination_handler();
      {
        TerminationHold hold;
        kill(getpid(), number);
        usleep(200 * 1000);
        (void)!write(report[1], "written ", 8);
      }
      // The stop goes on as soon as the hold is let go.
      sleep(10);
      (void)!write(report[1], "lived on", 8);
      _exit(0);
    }
    close(report[1]);
    std::string told;
    char buf[64];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof buf)) > 0) told.append(buf, n);
    close(report[0]);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(told, "written ");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), number);
  }
}

}  // namespace
