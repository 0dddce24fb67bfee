// The caller's line: the operations the door asks of its serial driver. The real
// line is standard input and output, an inherited socket (raw or telnet) or a
// serial device, named by a line setting ("stdio", "socket:3", "telnet:3",
// "tty:/dev/ttyS0" ...) that the door chooses from the command line, the
// environment (PortSetting) and the drop files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyp::platform {

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens the line a setting names. False when it cannot be opened; OpenFailure
  // then says why. The line already open under that setting stays open.
  virtual bool Open(std::string_view setting) = 0;
  virtual std::string OpenFailure() const { return {}; }
  // The line setting the environment gives a port (0 = COM1); empty when none.
  virtual std::string PortSetting(int port) = 0;
  // Line rate and format from the driver's line byte (rate bits 7-5, parity
  // bits 4-3, stop bit 2, data bits 1-0).
  virtual void SetLine(uint8_t lineByte) = 0;
  // Queues bytes for sending; they go out in batches at the next Flush.
  virtual void Send(std::string_view bytes) = 0;
  virtual bool DataReady() = 0;
  // Next received byte; only called after DataReady() said yes.
  virtual uint8_t Receive() = 0;
  virtual bool Carrier() = 0;
  // True once the line is known to be gone (a read or write found the peer
  // gone), without asking the driver.
  virtual bool KnownLost() const { return false; }
  // True when losing the line wakes the idle wait by itself (a socket, a pipe,
  // a terminal's hang-up); false where the carrier is only seen when asked for.
  virtual bool TellsLoss() const { return false; }
  // Lowering DTR on a socket or pipe ends the connection.
  virtual void SetDtr(bool raised) = 0;
  virtual void PurgeOutput() = 0;
  virtual void PurgeInput() = 0;
  // Writes out everything queued.
  virtual void Flush() = 0;
  // File descriptor to wait on for received bytes, or -1.
  virtual int WaitHandle() const { return -1; }
  // Before another program uses the line: everything queued is written and a
  // terminal line is put back in the modes the door found it in. TakeBack
  // gives the line the door's modes again.
  virtual void HandOver() {}
  virtual void TakeBack() {}
};

}  // namespace zyp::platform
