// Small descriptor helpers shared by the real services: open checks, writing a
// whole buffer, and telling whether two descriptors reach the same terminal,
// socket or file.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyp::platform {

// True when fd is an open descriptor.
bool DescriptorOpen(int fd);

// Opens a terminal device for reading and writing, without making it the
// controlling terminal and without blocking; -1 when it is not a terminal.
int OpenTerminalDevice(const char* path);

// Writes every byte, waiting in poll while the descriptor is full and retrying
// after signals. False when the descriptor fails (errno tells why) or `stallMs`
// pass without progress (errno ETIMEDOUT).
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes, int stallMs);

// What a descriptor refers to: the terminal device for terminals (the real one,
// also when reached through /dev/tty), else the file's device and inode.
struct DescriptorIdentity {
  bool valid = false;
  bool terminal = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const DescriptorIdentity&) const = default;
};
DescriptorIdentity IdentifyDescriptor(int fd);
// The identity of a terminal device named by a path (without opening it).
DescriptorIdentity IdentifyTerminalPath(const char* path);
// True when both are valid and name the same thing.
bool SameIdentity(const DescriptorIdentity& a, const DescriptorIdentity& b);

}  // namespace zyp::platform
