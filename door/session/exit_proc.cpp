// The kit's exit procedure: this node's semaphore files removed for the BBS,
// and after a run-time error the error screen, the report appended to
// VRG!ERR.TXT and the beeps.
#include "door/session/exit_proc.h"

#include <string>

#include "common/dates.h"
#include "common/text.h"
#include "door/input/online_messages.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/local_text.h"
#include "door/session/node_exchange.h"
#include "door/session/node_files.h"
#include "platform/dos_clock.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// The number fits a byte because RuntimeErrorText compares it with the low byte of the error
// number.
struct ErrorText {
  uint8_t number;
  const char* text;
};

// Searched from the top by number, so gaps in the numbering are harmless: a number without an
// entry falls through to "Unknown Error".
constexpr ErrorText kErrorTexts[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};

// Limit for one whole report, its separator line and line ends included.
constexpr size_t kReportMax = 255;

// Removes the node's USERDOES file and its RAREADY semaphore.
void RemoveNodeFiles() {
  DeleteUserDoes();
  ReleaseTakenMessages();
  // A semaphore that is already gone is normal. The result of the delete is ignored, so a failure
  // here does not keep the exit procedure from reporting a run-time error.
  const std::string ready = NodeFilePath(NodeFile::kReady, Session().nodeNumber);
  if (FileExists(ready)) (void)DeleteFile(ready);
  platform::ForgetAbruptEndRemovals();
}

// "ERROR: text (n) at ssss:oooo." without a line end.
std::string ErrorLine(int number, uint32_t address) {
  // Error 200 at address 0x12340056 gives "ERROR: Division by zero (200) at 1234:0056.". The
  // screen and the report file both use this line, so they agree.
  return "ERROR: " + RuntimeErrorText(number) + " (" + IntToText(number) + ") at " + FailureAddressText(address) + ".";
}

void ShowErrorScreen(int number, uint32_t address) {
  LocalColor(12);
  platform::Console().ClearWindow();
  LocalWriteLine(ErrorLine(number, address));
  LocalWrite("\r\n");
  LocalWriteLine("Please call one of the Vargo! Reg or Distsites, upload the VRG!ERR.TXT");
  LocalWriteLine("and notify the coder of this program. Thanks for your support!");
}

// Appends one report of four lines: time, program, error and separator. If the file can't be
// opened, OpenFile shows that on the local screen and the report is dropped. A write that fails
// raises a run-time error of its own, at a time when KitExitProc has already left the exit chain.
void AppendErrorReport(int number, uint32_t address) {
  std::string report;
  report += DayFirstDate(TodayText()) + " " + NowText() + "\r\n";
  report += "Program " + platform::ThisProcess().ProgramPath() + "\r\n";
  report += ErrorLine(number, address) + "\r\n";
  report += std::string(50, '-') + "\r\n";
  // The cut takes from the end, so a very long program path costs the separator first and then
  // part of the error line.
  if (report.size() > kReportMax) report.resize(kReportMax);
  DosFile file;
  if (!OpenFile(file, Session().raPath + kErrorReport, 1, kOpenOrCreate)) return;
  // The open-or-create mode does not empty an existing file; without this move the new report
  // would overwrite the oldest ones.
  file.SeekEnd();
  file.WriteBytes(report);
  file.Close();
}

// Runs last, after the screen and the report file are done, so the sound does not delay the
// report.
void Beeps() {
  for (int i = 0; i < 4; ++i) platform::Beep(platform::kBeepHertz, platform::Ticks(3), platform::Ticks(2));
  platform::Beep(platform::kBeepHertz, platform::Ticks(5), platform::Ticks(5));
}

}  // namespace

std::string RuntimeErrorText(int number) {
  // 456 becomes 200 and gives "Division by zero". Only the lookup is reduced this way; ErrorLine
  // still prints the number it was given.
  const int key = number & 0xFF;
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.number == key) return entry.text;
  }
  return "Unknown Error";
}

std::string FailureAddressText(uint32_t address) {
  // The high word is the segment and the low word the offset: 0x12340056 becomes "1234:0056".
  return Hex4(static_cast<uint16_t>(address >> 16)) + ":" + Hex4(static_cast<uint16_t>(address & 0xFFFF));
}

// Node files go first, on a normal end as well as after an error, so that they are removed before
// anything in the error report can fail. A local session skips that step.
void KitExitProc() {
  // Take this procedure out of the chain first, so the chain goes on after it.
  platform::SetExitProc(Session().previousExitProc);
  // Before its node is known the door has touched no node's files.
  if (!Session().localSession && Session().nodeNumber != 0) RemoveNodeFiles();

  const platform::ExitState& ending = platform::Ending();
  // A normal end stops here; the screen, the report and the beeps are for run-time errors only.
  if (!ending.runtimeError) return;
  ShowErrorScreen(ending.exitCode, ending.errorAddress);
  AppendErrorReport(ending.exitCode, ending.errorAddress);
  Beeps();
}

}  // namespace zyp
