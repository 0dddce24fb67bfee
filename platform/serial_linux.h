// The caller's line on Linux. The line of a port is named by the environment
// (ZYP_COM1 ... ZYP_COM8, else ZYP_LINE, else standard input and output):
//   stdio        fd 0 in, fd 1 out (a terminal there is put in raw mode)
//   socket:N     the inherited connected socket N
//   telnet:N     the same, speaking telnet
//   tty:DEVICE   a serial device (a bare /dev/... path too), 8N1 raw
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

struct LineSpec {
  enum class Kind : uint8_t { kStdio, kSocket, kTelnet, kDevice };
  Kind kind = Kind::kStdio;
  int fd = -1;         // socket and telnet
  std::string device;  // device path
};
// Reads a line setting (stdio, socket:N, telnet:N, tty:DEVICE); false when it is not one.
[[nodiscard]] bool ParseLineSpec(std::string_view text, LineSpec* choice);
using EnvLookup = std::function<std::string(std::string_view)>;
// The line setting of a port (0 = COM1): ZYP_COMn, else ZYP_LINE, else stdio.
std::string LineSpecText(int port, const EnvLookup& getEnv);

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

  bool Open(int port) override;
  // Opens a line from its setting.
  [[nodiscard]] bool OpenSpec(std::string_view specText);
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
  void HandOver() override;
  void TakeBack() override;

  bool IsOpen() const { return open_; }
  const LineSpec& Choice() const { return choice_; }
  int InputFd() const { return inFd_; }
  int OutputFd() const { return outFd_; }
  void SetStallLimitMs(int64_t ms) { stallMs_ = ms; }

 private:
  void ReadAvailable();
  void Lose();
  // Ends a socket or pipe connection and lets go of the descriptors.
  void Disconnect();

  EnvLookup getEnv_;
  Clock& clock_;
  LineSpec choice_;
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
