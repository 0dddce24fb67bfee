// A stand-in for a second machine sharing the BBS folder: the folder mounted a
// second time through FUSE (bindfs) with the attribute, entry and negative
// caching a network file system has, so that doors on the mount see the
// other doors' changes late, as those of another machine would.
#pragma once

#include <string>

namespace zyp::test {

class SecondMount {
 public:
  // Mounts `folder` at a fresh empty folder of its own, every cache kept for
  // `cacheSeconds`.
  SecondMount(const std::string& folder, int cacheSeconds);
  // Unmounts and removes the mount point (never what is under it).
  ~SecondMount();
  SecondMount(const SecondMount&) = delete;
  SecondMount& operator=(const SecondMount&) = delete;

  bool Mounted() const { return mounted_; }
  // Why the mount failed (the command and its output).
  const std::string& Failure() const { return failure_; }
  // The mount point, without a trailing "/".
  const std::string& Path() const { return path_; }

  // Empty when this user can mount FUSE file systems here; else why not.
  static std::string FuseMissing();

 private:
  std::string path_;
  bool mounted_ = false;
  std::string failure_;
};

}  // namespace zyp::test
