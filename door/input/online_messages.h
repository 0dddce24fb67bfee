// Online messages sent to this node by callers on other nodes: the node's
// message file is taken over, shown in a box over the top of the screen until
// Enter, and the screen put back as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zyp {

// Shows this node's waiting messages, if any, and returns after Enter.
void CheckOnlineMessage();

// The message file other nodes append to, and the private name it is moved to
// while this node shows it.
std::string MessageFileName();
std::string TakenMessageFileName();
// Splits a text file's bytes into lines (CR LF, LF or CR; ^Z ends the text;
// lines cut to 255 characters).
std::vector<std::string> SplitTextLines(std::string_view bytes);

// Module state back to its start.
void ResetOnlineMessages();

}  // namespace zyp
