// The second mount through bindfs.
#include "tests/support/second_mount.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace zyp::test {
namespace {

// Runs a command to its end; its exit code (-1 when it could not run), with
// what it printed in *output.
int RunCommand(const std::vector<std::string>& argv, std::string* output) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return -1;
  }
  // The mounted file system's process goes on after the command ends and
  // would keep the pipe open: read only until the command is gone.
  char buffer[512];
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(pipeFds[0], &readable);
    timeval slice{0, 20000};
    if (select(pipeFds[0] + 1, &readable, nullptr, nullptr, &slice) > 0) {
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) output->append(buffer, static_cast<size_t>(n));
    }
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
  }
  close(pipeFds[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string SecondMount::FuseMissing() {
  struct stat st {};
  if (stat("/dev/fuse", &st) != 0 || !S_ISCHR(st.st_mode)) return "/dev/fuse is missing: no FUSE mount can be made here";
  // A plain user mounts through fusermount3, which opens the device as that user.
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    return "/dev/fuse cannot be opened by user " + std::to_string(getuid()) + ": no FUSE mount can be made by it";
  }
  // fusermount3 finds a plain user's own mounts in /etc/mtab to unmount them;
  // without it (a bare chroot or container) every mount would be left behind.
  if (geteuid() != 0 && access("/etc/mtab", R_OK) != 0) {
    return "/etc/mtab is missing: fusermount3 could not unmount a mount of user " + std::to_string(getuid());
  }
  return std::string();
}

SecondMount::SecondMount(const std::string& folder, int cacheSeconds) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zyp-mnt-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    failure_ = "no mount point could be made";
    return;
  }
  path_ = pattern;
  const std::string seconds = std::to_string(cacheSeconds);
  const std::vector<std::string> command = {
      "bindfs", "--no-allow-other", "-o", "attr_timeout=" + seconds + ",entry_timeout=" + seconds + ",negative_timeout=" + seconds,
      folder, path_};
  std::string output;
  const int code = RunCommand(command, &output);
  mounted_ = code == 0;
  if (!mounted_) {
    failure_ = "bindfs " + folder + " " + path_ + " exited with " + std::to_string(code) + ": " + output;
  }
}

SecondMount::~SecondMount() {
  if (mounted_) {
    std::string output;
    if (RunCommand({"fusermount3", "-u", path_}, &output) != 0) {
      // Busy still (a door that has not let go): detached now, gone once free.
      if (RunCommand({"fusermount3", "-u", "-z", path_}, &output) != 0) {
        ADD_FAILURE() << "the second mount at " << path_ << " could not be unmounted: " << output;
        return;
      }
    }
  }
  // Only the empty mount point itself: never anything that might be under it.
  if (!path_.empty()) rmdir(path_.c_str());
}

}  // namespace zyp::test
