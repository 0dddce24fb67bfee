// The kit's exit procedure, which runs last however the program ends: it
// removes this node's semaphore files and reports a run-time error.
#pragma once

#include <cstdint>
#include <string>

namespace zyp {

// Installed by the start-up; runs once when the program ends and puts back the
// exit procedure it replaced.
void KitExitProc();

// The text of a run-time error number (taken modulo 256); "Unknown Error" for
// numbers without one.
std::string RuntimeErrorText(int number);
// A failure address as segment and offset, four upper-case hex digits each.
std::string FailureAddressText(uint32_t address);

}  // namespace zyp
