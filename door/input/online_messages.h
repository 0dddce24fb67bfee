// Online messages sent to this node by callers on other nodes: the node's
// message file is taken over once it is complete, shown in a box over the top
// of the screen until Enter, a bounded amount per box, and the screen put
// back as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace zyp {

// Shows this node's waiting messages, if any, and returns after Enter. False
// when it did not look (the sysop's local session, or a box already shown).
bool CheckOnlineMessage();
// When the message check wants to look again by itself, in steady
// milliseconds (a file not complete yet, more to show after a box); -1 when it
// need not: the watch or the timed checks bring it back.
int64_t NextMessageLookMs();
// At the end of the program: what the private file still holds that was
// not shown goes back into the message file, and the private file goes.
void ReleaseTakenMessages();

// One look at a file other programs write, for the decision below.
struct FileSighting {
  platform::FileLook look;
  // A folder watch saw a writer close the file since the last look.
  bool closedByWriter = false;
  int64_t atMs = 0;  // steady milliseconds
};
// The looks at one file so far.
struct Stillness {
  bool seen = false;
  int64_t size = 0;
  int64_t changeStamp = 0;
  int64_t unchangedSinceMs = 0;
};
// How long a file must stay unchanged before it counts as complete when its
// writers cannot be known, and when a writer keeps it open without writing.
inline constexpr int64_t kStillMs = 1500;
inline constexpr int64_t kHeldOpenMs = 10000;
// Whether the file is complete: no writer is left (which the lease look tells
// at once; where it cannot tell, a folder watch that saw a writer close it),
// or it has been still long enough. Keeps its history in `still`. A watched
// close stands only for the file senders write to: taking it early loses
// nothing, as another writer still at it adds to the private file, which is
// deleted only once it is complete by the lease or by stillness.
[[nodiscard]] bool FileComplete(const FileSighting& sighting, Stillness* still);

// A line of a text file and the offset just past its line end.
struct TextLine {
  std::string text;
  size_t end = 0;
};
// Splits a text file's bytes into lines (CR LF, LF or CR; lines cut to 255
// characters). A last line without its end is left out unless `wholeFile` says
// nothing more can come. A ^Z ends the text: *endOfText is set, and nothing of
// the file after it is ever shown.
std::vector<TextLine> SplitTextLines(std::string_view bytes, bool wholeFile, bool* endOfText);

// Module state back to its start.
void ResetOnlineMessages();

}  // namespace zyp
