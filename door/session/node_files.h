// This node's entries in the files shared by all nodes: its USERON.BBS record,
// its USERDOES file, and lines appended to the BBS's system log. None of them
// writes anything in the sysop's local session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/session/bbs_records.h"

namespace zyp {

class DosFile;

// Writes this node's USERON.BBS record with status 255 and the given text
// (cut to 10), first adding empty records for lower nodes that have none.
void WriteUserOn(std::string_view statusText);
// Replaces this node's USERDOES file with the text and CR LF, at most 70 bytes.
void WriteUserDoes(std::string_view text);
// Removes this node's USERDOES file (also in the local session): up to 20
// tries, one clock tick apart, without any message.
void DeleteUserDoes();
// Reads up to `count` USERON.BBS records from record `first` of an open file
// (record size 214), leaving its position alone; returns the whole records read. Another node may be
// writing one the while: when a record looks torn, or the file ends inside a
// record, they are read once more and taken as they then are.
int64_t ReadUserOnRecords(DosFile& file, int64_t first, UserOnRecord* records, int64_t count);
// Appends one line to the BBS's system log (when logging is on).
void WriteLogLine(std::string_view text);

// The log file name from CONFIG.RA with every "*N" replaced by the node number.
std::string LogFileName();

}  // namespace zyp
