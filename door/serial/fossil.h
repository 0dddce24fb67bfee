// The serial driver calls the door makes on the caller's line, for the port in
// the session's comPort.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyp {

// True when the driver answers on the port: the caller's line the session's
// lineSetting names could be opened (again after an external program: kept).
bool FossilInit();
// The driver's line byte for a rate, data bits (5-8), parity letter and stop bits.
uint8_t FossilLineByte(int32_t rate, int dataBits, char parity, int stopBits);
// Sets the line; a rate of 0 or above 38400 leaves it as it is.
void FossilSetLine(int32_t rate, int dataBits, char parity, int stopBits);
void FossilSend(uint8_t byte);
void FossilSendString(std::string_view bytes);
bool FossilDataReady();
uint8_t FossilReceive();
bool FossilCarrier();
// True once the line is known to be gone, without asking the driver.
bool FossilKnownLost();
// True when a loss of the line wakes the idle wait by itself (a socket or a
// pipe); a modem's carrier must be asked for.
bool FossilTellsLoss();
void FossilSetDtr(bool raised);
void FossilPurgeOutput();
void FossilPurgeInput();

}  // namespace zyp
