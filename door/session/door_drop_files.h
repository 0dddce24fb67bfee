// The two common door drop files, DORINFO1.DEF and DOOR.SYS, written into the
// current directory for another program run for the caller or the sysop.
// Nothing is written in the sysop's local session.
#pragma once

#include <string>
#include <string_view>

namespace zyp {

// Writes DORINFO1.DEF; with useHandle the caller's handle stands for the name.
void WriteDorinfo(bool useHandle);
// Writes DOOR.SYS.
void WriteDoorSys();

// A name up to and including its first space (all of it without a space), and
// the rest from that space on.
std::string FirstWord(std::string_view name);
std::string RestOfName(std::string_view name);

}  // namespace zyp
