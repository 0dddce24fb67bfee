// caller-terminal: this terminal becomes a BBS caller's terminal for a door.
// The door runs with its caller's line on a socket (descriptor 3,
// ZYP_LINE=socket:3); what it sends is shown here as a code page 437 terminal
// shows it (drawn in UTF-8: the glyphs of bytes 128-255 and of the control
// bytes such a terminal does not act on, FF and ESC [2J clearing to the top
// left), and the keys typed here go to it. Ctrl-] hangs up.
//
//   caller-terminal PROGRAM [ARGUMENTS...]
//
// Ends with the door's exit code.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr int kDoorLineFd = 3;
constexpr char kHangUpKey = 0x1D;  // Ctrl-]

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

termios savedModes;
bool modesSaved = false;

void RestoreTerminal() {
  if (modesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  WriteAll(STDOUT_FILENO, "\x1b[0m");
}

void RawTerminal() {
  if (tcgetattr(STDIN_FILENO, &savedModes) != 0) return;
  modesSaved = true;
  termios raw = savedModes;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::atexit(RestoreTerminal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: caller-terminal PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    std::perror("caller-terminal: socketpair");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  const pid_t door = fork();
  if (door < 0) {
    std::perror("caller-terminal: fork");
    return 1;
  }
  if (door == 0) {
    // The door's end of the line on descriptor 3; its own standard streams stay.
    if (dup2(pair[1], kDoorLineFd) < 0) _exit(127);
    setenv("ZYP_LINE", "socket:3", 1);
    execvp(argv[1], argv + 1);
    std::perror("caller-terminal: exec");
    _exit(127);
  }
  close(pair[1]);
  const int line = pair[0];
  RawTerminal();

  zyp::platform::CallerTerminalFilter screen;
  bool lineOpen = true;
  char buffer[4096];
  while (lineOpen) {
    pollfd fds[2] = {{line, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      ssize_t n = read(line, buffer, sizeof buffer);
      if (n > 0) WriteAll(STDOUT_FILENO, screen.ToUtf8(std::string_view(buffer, static_cast<size_t>(n))));
      else if (n == 0 || errno != EINTR) lineOpen = false;  // the door ended or dropped the line
    }
    if (lineOpen && fds[1].revents != 0) {
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      std::string_view keys(buffer, static_cast<size_t>(n));
      if (keys.find(kHangUpKey) != std::string_view::npos) break;
      // Letters the terminal sends in UTF-8 reach the door as code page 437.
      if (!WriteAll(line, zyp::platform::Utf8ToCp437(keys))) lineOpen = false;
    }
  }
  close(line);  // a hang-up when the door still runs
  int status = 0;
  while (waitpid(door, &status, 0) < 0 && errno == EINTR) {
  }
  RestoreTerminal();
  modesSaved = false;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  std::fprintf(stdout, "\r\nThe door ended with errorlevel %d.\r\n", code);
  return code;
}
