// The node list: two rows per node for nodes 1 to LINES, built from USERON.BBS,
// the USERDOES files and the idle texts of ZYP!.CTL, drawn on the local screen
// and sent to the caller by difference; the node chooser and its fading notice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen_image.h"

namespace zyp {

// What the last redraw found on a node.
enum class NodeState : uint8_t {
  kIdle = 0,    // no caller, or no record
  kShown = 1,   // a caller this viewer sees
  kHidden = 2,  // a hidden caller, drawn as an idle node
};

// Redraws the table locally and sends the changed cells; without showNumbers
// the node numbers (and a chooser's highlight there) are left as they are.
// A plain caller, whose cells cannot be placed, gets the table as lines of
// text when they changed, and then true: the line under the table (the menu
// bar, the chooser's prompt) is to be shown again.
// Ends the program (errorlevel 1) when USERON.BBS cannot be opened.
bool DrawNodeList(bool showNumbers);
// A plain caller gets the whole table at the next redraw, changed or not:
// after an action whose lines have moved it out of sight.
void ResendNodeList();
// Lets the caller pick a node with Up, Down and Enter; 0 for ESC or for a node
// without a caller (after the not-busy notice).
int ChooseNode(std::string_view prompt);
// A centred notice on a row that fades from white to grey to nothing.
void FlashNotice(std::string_view text, bool bell, int row);

// State of node 1 to 10 at the last redraw.
NodeState BusyState(int node);
// The snapshot the node list repaints against, shared with the view-user box.
ScreenImage& NodeListSnapshot();

// Redraws that drew the table; the others found it as the last one left it.
int NodeListDrawings();

// Module state back to its start.
void ResetNodeList();

}  // namespace zyp
