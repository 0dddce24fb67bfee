// Display files: the variant that suits the caller's terminal (ASC, ANS, AVT,
// PCB, RIP) chosen by extension and sent through the text pipeline in blocks,
// with the ANSI companion shown locally while a RIP file goes to the caller.
#pragma once

#include <string_view>

namespace zyp {

// Shows a display file named with or without an extension; a file that cannot
// be opened is reported on the local screen.
void ShowTextFile(std::string_view name);

}  // namespace zyp
