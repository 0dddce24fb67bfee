// A flood of online messages from other programs against a real receiving
// door: sender threads that each append their messages to the node's message
// file in several writes (the header, the empty line, the text, with pauses
// between and the file open throughout), while the door's caller presses Enter
// at every box; then a count of what reached the caller's screen.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zyp::test {

struct FloodOptions {
  std::string zyp;        // the door program
  int senders = 8;
  int messages = 100;     // per sender
  int minGapMs = 0;       // shortest and longest pause between two writes of one message
  int maxGapMs = 20;
  int holdMs = 0;         // how long a sender keeps the file open after its last write
  std::chrono::milliseconds limit{std::chrono::minutes(10)};
  // A command the door is started through, such as one that runs it as another
  // user (the BBS's folders are then opened to every user).
  std::vector<std::string> launcher;
};

struct FloodResult {
  std::string failure;    // empty when the flood ran to its end
  int sent = 0;
  int shown = 0;          // messages whose text reached the caller once or more
  int lost = 0;
  int duplicated = 0;     // messages shown more than once
  int boxes = 0;
  double seconds = 0;     // from the first write to the last box closed
};

// Starts the door on node 5 of a fixture BBS and runs the flood.
FloodResult RunMessageFlood(const FloodOptions& options);

}  // namespace zyp::test
