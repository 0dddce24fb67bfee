// The folder watch on Linux: one inotify instance with one watch, taken only
// when the door asks for it, so a door that cannot have one (the per-user
// limit of instances reached) holds none.
#pragma once

#include <vector>

#include "platform/folder_watch.h"

namespace zyp::platform {

class LinuxFolderWatch : public FolderWatch {
 public:
  LinuxFolderWatch() = default;
  LinuxFolderWatch(const LinuxFolderWatch&) = delete;
  LinuxFolderWatch& operator=(const LinuxFolderWatch&) = delete;
  ~LinuxFolderWatch() override;

  [[nodiscard]] bool Watch(const std::string& hostFolder) override;
  bool Live() const override { return fd_ >= 0; }
  int WaitHandle() const override { return Live() ? fd_ : -1; }
  void Collect() override;
  void Take(std::vector<FolderEvent>* events, bool collectFirst) override;

  // Changes kept between collecting and taking; past this the rest counts as lost.
  static constexpr size_t kMaxKept = 512;

 private:
  void Stop();

  int fd_ = -1;
  int wd_ = -1;
  bool dead_ = false;
  std::vector<FolderEvent> kept_;
};

}  // namespace zyp::platform
