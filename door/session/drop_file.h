// The caller's drop file EXITINFO.BBS: read at session opening (or the sysop's
// local session with its built-in user when there is none), the LIMITS.RA
// record of the caller's level, and the write-back for the BBS.
#pragma once

#include <cstdint>

#include "door/session/bbs_records.h"

namespace zyp {

// Reads EXITINFO.BBS into the session, or sets up the local session.
void ReadDropFile();
// Writes EXITINFO.BBS back with the working user record, the connect rate and
// the free minutes not yet handed back since the last read.
void WriteDropFile();

// The caller's screen rows that a user record gives: its screen length, or
// the usual 24 when it holds 0 (no length known), so the screen stays usable.
uint16_t CallerScreenLength(const UserRecord& user);

// The download limit in KB of a LIMITS.RA record for a connect rate.
uint16_t DownloadLimitFor(const LimitsRecord& limits, uint16_t baudRate);

// Module state back to its start.
void ResetDropFile();

}  // namespace zyp
