// Names and positions of the files nodes exchange.
#include "door/session/node_exchange.h"

#include "common/text.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"

namespace zyp {

std::string NodeFileName(NodeFile file, int node) {
  const std::string n = IntToText(node);
  switch (file) {
    case NodeFile::kMessages: return "NODE" + n + ".RA";
    case NodeFile::kTakenMessages: return "NODE" + n + ".$RA";
    case NodeFile::kKick: return "RAXIT" + n + ".0";
    // For node 3 this is RAXIT3.*, which also matches the RAXIT3.0 that kKick names.
    case NodeFile::kExitPattern: return "RAXIT" + n + ".*";
    case NodeFile::kReady: return "RAREADY." + n;
    case NodeFile::kUserDoes: return "USERDOES." + n;
  }
  // Not reached for a named enumerator, since each case above returns.
  return std::string();
}

// Joined without a separator: InitDoorKit has already passed the folder through AddBackslash.
std::string NodeFilePath(NodeFile file, int node) { return Session().semaphorePath + NodeFileName(file, node); }

std::string UserOnPath() { return Session().raPath + kUserOnBbs; }

// Records count from 0, so node 1 has record 0 and node 255 record 254.
int64_t UserOnRecordIndex(int node) { return int64_t{node} - 1; }

}  // namespace zyp
