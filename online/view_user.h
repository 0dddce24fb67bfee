// View user: the caller picks a busy node and sees the account of the user on
// it, found in USERSIDX.BBS by the checksum of the name and read from USERS.BBS,
// in a box that is taken off the screen again without a trace.
#pragma once

#include <string>
#include <vector>

#include "door/session/bbs_records.h"

namespace zyp {

// Runs the node choice, the look-up and the box; returns to the menu.
void ViewUser();

// The rows of the box for a user record: the label texts (with their colour
// codes) and the values as they are shown.
struct ViewUserField {
  const char* label;
  std::string value;
};
std::vector<ViewUserField> ViewUserFields(const UserRecord& user);

}  // namespace zyp
