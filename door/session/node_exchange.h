// The files nodes exchange through the BBS's directories, named in one place for
// the node that writes each one and the node that reads it: online messages,
// exit semaphores, the BBS's ready semaphore, activity texts, and where a
// node's record stands in USERON.BBS.
#pragma once

#include <cstdint>
#include <string>

namespace zyp {

// The files of node n in the semaphore directory.
enum class NodeFile : uint8_t {
  kMessages,       // NODEn.RA: other nodes append their online messages for node n
  kTakenMessages,  // NODEn.$RA: node n's private copy while it shows them
  kKick,           // RAXITn.0: the exit semaphore a kick creates for node n
  kExitPattern,    // RAXITn.*: every exit semaphore node n acts on
  kReady,          // RAREADY.n: the BBS's semaphore, removed when node n's door ends
  kUserDoes,       // USERDOES.n: node n's activity text
};

// The file's name as every node spells it.
std::string NodeFileName(NodeFile file, int node);
// The file in this session's semaphore directory.
std::string NodeFilePath(NodeFile file, int node);

// USERON.BBS in this session's BBS directory.
std::string UserOnPath();
// The USERON.BBS record that describes a node: record k - 1 for node k.
int64_t UserOnRecordIndex(int node);

}  // namespace zyp
