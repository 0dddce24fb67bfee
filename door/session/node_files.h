// This node's entries in the files shared by all nodes: its USERON.BBS record,
// its USERDOES file, and lines appended to the BBS's system log. None of them
// writes anything in the sysop's local session.
#pragma once

#include <string>
#include <string_view>

namespace zyp {

// Writes this node's USERON.BBS record with status 255 and the given text
// (cut to 10), first adding empty records for lower nodes that have none.
void WriteUserOn(std::string_view statusText);
// Replaces this node's USERDOES file with the text and CR LF, at most 70 bytes.
void WriteUserDoes(std::string_view text);
// Removes this node's USERDOES file (also in the local session): up to 20
// tries, one clock tick apart, without any message.
void DeleteUserDoes();
// Appends one line to the BBS's system log (when logging is on).
void WriteLogLine(std::string_view text);

// The log file name from CONFIG.RA with every "*N" replaced by the node number.
std::string LogFileName();

}  // namespace zyp
