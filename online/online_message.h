// Sending an online message: the caller picks a busy node, types one line, and
// it is appended (three lines, with the receiver's own prompts for sender and
// node) to that node's NODEn.RA; the sender then waits until the file is taken.
#pragma once

#include <string>
#include <string_view>

namespace zyp {

// Longest text of one online message.
inline constexpr int kOnlineMessageMax = 72;

// Runs the menu's " ONLiNE MESSAGE " action; returns to the menu.
void SendOnlineMessage();

// The three CR LF lines of one message from a sender on a node.
std::string FormatOnlineMessage(std::string_view senderName, int senderNode, std::string_view text);
// Appends one message to a node's file in one write, creating the file when
// missing. Ends the program with a run-time error when that is impossible.
void AppendOnlineMessage(int node, std::string_view text);

}  // namespace zyp
