// Sending an online message. Each message goes into the receiver's file with a
// single write at its end under a lock on the whole file, so messages from
// several senders, on this machine or others, never interleave, and the
// receiver (which takes the file away under the same lock before reading it)
// finds either the whole message or none of it.
#include "online/online_message.h"

#include "common/text.h"
#include "door/output/line_editor.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/node_exchange.h"
#include "door/session/node_files.h"
#include "door/session/shared_files.h"
#include "online/node_list.h"
#include "online/wait_spinner.h"
#include "online/zyp_config.h"
#include "platform/dos_errors.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr uint8_t kShadeBlock = 0xB0;
constexpr uint8_t kDarkGrey = 8;

// The sender as the receiver will see them: the handle, or the name when the
// handle is empty.
std::string SenderName() {
  const UserRecord& user = Session().user;
  std::string handle = user.Handle();
  return handle.empty() ? user.Name() : handle;
}

}  // namespace

std::string FormatOnlineMessage(std::string_view senderName, int senderNode, std::string_view text) {
  // The receiver shows the name as another node's text: its colours and
  // glyphs show, nothing else of it acts. Only a line end in it is kept out.
  std::string message = "\x0B]497 " + OneLineText(senderName) + " \x0B]496 " + IntToText(senderNode) + ":\r\n";
  message += "\r\n";
  message += text;
  message += "\r\n";
  return message;
}

void AppendOnlineMessage(int node, std::string_view text) {
  int dosError = 0;
  const std::string message = FormatOnlineMessage(SenderName(), Session().nodeNumber, text);
  if (!AppendNodeFile(NodeFilePath(NodeFile::kMessages, node), message, &dosError)) {
    // The DOS code of the failed open or create; a failed write is 101.
    platform::RunErrorHere(dosError != 0 ? dosError : kDosWriteError);
  }
}

void SendOnlineMessage() {
  const ZypConfig& c = ZypSettings();
  const int node = ChooseNode(c.messageNode);
  if (node == 0) return;

  GotoRowStart(c.lightbarY);
  std::string message;
  Session().inputFillColor.fg = kDarkGrey;
  WriteUserDoes("Is writing Online Message to Line " + IntToText(node));
  OutText("@X0FM@X07ess@X08age:");
  ClearToEol();
  if (EditLine(kOnlineMessageMax, kShadeBlock, message, CharRange(32, 255)) == kEditEscape || message.empty()) {
    return;
  }

  AppendOnlineMessage(node, message);
  GotoRowStart(c.lightbarY);
  OutText("@X0FMESSAGE SENT. WAITING (ESC to abort)... [  ");
  ClearToEol();
  WriteUserDoes("Waiting for Message to Line " + IntToText(node) + " to arrive...");

  if (!WaitUntilGone(NodeFilePath(NodeFile::kMessages, node), "MESSAGE ARRIVED!")) {
    // The message stays in the file and is still shown there later.
    WriteUserDoes("Waiting aborted");
    return;
  }
  WriteUserDoes("Message to Line " + IntToText(node) + " arrived!");
  platform::TickDelay(kArrivedTicks);
}

}  // namespace zyp
