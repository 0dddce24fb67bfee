// The caller's line on Linux, named by a line setting:
//   stdio              fd 0 in, fd 1 out (a terminal there is put in raw mode)
//   socket:N           the inherited connected socket N
//   telnet:N           the same, speaking telnet after the BBS's negotiation
//                      (ZYP_TELNET=negotiate: as telnet-server:N)
//   telnet-server:N    the same, the door negotiating itself (behind a TCP listener)
//   serial:N           the inherited descriptor N of a serial device, 8N1 raw
//   tty:DEVICE         a serial device by its path (a bare /dev/... path too), 8N1 raw
// The environment names a port's line: ZYP_COM1 ... ZYP_COM8, else ZYP_LINE.
// An inherited descriptor is trusted only when it was open at start (the door's
// own files never pass for it) and is what the setting says it is.
// Output is queued and written in batches; input is read ahead without blocking.
// The carrier is lost when the peer closes, the device drops DCD, the process
// gets SIGHUP, or the peer stops reading for a minute.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <termios.h>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/telnet_filter.h"

namespace zyp::platform {

struct LineSetting {
  enum class Kind : uint8_t { kStdio, kSocket, kTelnet, kSerial, kDevice };
  Kind kind = Kind::kStdio;
  int fd = -1;             // socket, telnet and serial
  bool negotiate = false;  // telnet: the door offers the options itself
  std::string device;      // device path
};
// Reads a line setting; false when it is not one.
[[nodiscard]] bool ParseLineSetting(std::string_view text, LineSetting* choice);
using EnvLookup = std::function<std::string(std::string_view)>;
// The line setting the environment gives a port (0 = COM1): ZYP_COMn, else
// ZYP_LINE; empty when neither is set.
std::string PortSettingFromEnv(int port, const EnvLookup& getEnv);
// The line setting of a port with the default: standard input and output.
std::string LineSettingText(int port, const EnvLookup& getEnv);

// Remembers which descriptors the process was started with. Called once, before
// the door opens any file; until then every open descriptor counts as inherited.
void NoteInheritedDescriptors();
// Forgets the record (tests).
void ResetInheritedDescriptors();

// Records a SIGHUP: every line reports its carrier lost. Safe in a signal handler.
void NoteHangupSignal();
// Forgets a recorded SIGHUP (tests).
void ResetHangupSignal();

class LinuxSerialPort : public SerialPort {
 public:
  static constexpr size_t kFlushAtBytes = 16 * 1024;
  static constexpr size_t kInputLimit = 64 * 1024;
  static constexpr int64_t kDefaultStallMs = 60 * 1000;

  // The clock measures how long a peer has stopped reading.
  LinuxSerialPort(EnvLookup getEnv, Clock& clock) : getEnv_(std::move(getEnv)), clock_(clock) {}
  ~LinuxSerialPort() override { Close(); }
  LinuxSerialPort(const LinuxSerialPort&) = delete;
  LinuxSerialPort& operator=(const LinuxSerialPort&) = delete;

  // Opens the line a setting names; the line already open under the same
  // setting is kept (after an external program).
  bool Open(std::string_view setting) override;
  std::string PortSetting(int port) override { return PortSettingFromEnv(port, getEnv_); }
  std::string OpenFailure() const override { return failure_; }
  // Puts back the modes of the line's descriptors and lets go of it (no hang-up).
  void Close();

  void SetLine(uint8_t lineByte) override;
  void Send(std::string_view bytes) override;
  bool DataReady() override;
  uint8_t Receive() override;
  bool Carrier() override;
  void SetDtr(bool raised) override;
  void PurgeOutput() override;
  void PurgeInput() override;
  void Flush() override;
  int WaitHandle() const override { return lost_ ? -1 : inFd_; }
  bool KnownLost() const override;
  // A modem's carrier drop shows nowhere until the modem lines are asked.
  bool TellsLoss() const override { return choice_.kind != LineSetting::Kind::kDevice; }
  void HandOver() override;
  void TakeBack() override;

  bool IsOpen() const { return open_; }
  const LineSetting& Choice() const { return choice_; }
  int InputFd() const { return inFd_; }
  int OutputFd() const { return outFd_; }
  void SetStallLimitMs(int64_t ms) { stallMs_ = ms; }
  // Told each terminal the line is about to take, before its modes are read:
  // whoever shows something on that terminal (the local screen) lets go of it.
  void SetTerminalClaim(std::function<void(int fd)> claim) { claim_ = std::move(claim); }

 private:
  void ReadAvailable();
  // Opens the chosen line's descriptors; false with failure_ set.
  bool OpenDescriptors(const LineSetting& choice);
  // Claims a terminal line and locks it for this door; false with failure_ set
  // when another door holds it.
  bool TerminalFree(int fd);
  void Lose();
  // Ends a socket or pipe connection and lets go of the descriptors.
  void Disconnect();

  EnvLookup getEnv_;
  Clock& clock_;
  std::function<void(int fd)> claim_;
  std::string setting_;
  std::string failure_;
  LineSetting choice_;
  bool open_ = false;
  bool lost_ = false;
  int inFd_ = -1, outFd_ = -1;
  bool inIsSocket_ = false, outIsSocket_ = false;
  int guardIn_ = -1, guardOut_ = -1;
  // A terminal line's modes as found and as the door sets them.
  bool terminal_ = false;
  termios foundModes_{};
  termios doorModes_{};
  TelnetFilter telnet_;
  std::string in_;
  size_t inPos_ = 0;
  std::string out_;
  int64_t stallMs_ = kDefaultStallMs;
};

}  // namespace zyp::platform
