// Serial driver calls on the platform's caller line.
#include "door/serial/fossil.h"

#include <cctype>

#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {

// Passes serial driver calls on to the platform's caller line, fetched anew through
// platform::Line() for each call, so nothing is stored here. Opening uses the session's
// lineSetting, which must be filled in first. Line parameters are packed into a single driver byte
// before they reach the line.
bool FossilInit() { return platform::Line().Open(Session().lineSetting); }

uint8_t FossilLineByte(int32_t rate, int dataBits, char parity, int stopBits) {
  uint8_t rateBits;
  switch (rate) {
    case 300: rateBits = 0b010; break;
    case 600: rateBits = 0b011; break;
    case 1200: rateBits = 0b100; break;
    case 2400: rateBits = 0b101; break;
    case 4800: rateBits = 0b110; break;
    case 9600: rateBits = 0b111; break;
    case 38400: rateBits = 0b001; break;
    default: rateBits = 0b000; break;  // 19200, and any rate not listed
  }
  uint8_t parityBits = 0;
  // The cast keeps toupper defined for a negative char; lower-case letters count as well.
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'O': parityBits = 0b01; break;
    case 'E': parityBits = 0b11; break;
    default: parityBits = 0b00; break;
  }
  // Clamped to 5-8 so that data - 5 fits the two lowest bits and cannot spill into the stop bit.
  int data = dataBits < 5 ? 5 : dataBits > 8 ? 8 : dataBits;
  // For 2400, 7, E, 1 this is 0xA0 | 0x18 | 0 | 2 = 0xBA.
  return static_cast<uint8_t>((rateBits << 5) | (parityBits << 3) | ((stopBits == 2 ? 1 : 0) << 2) | (data - 5));
}

void FossilSetLine(int32_t rate, int dataBits, char parity, int stopBits) {
  // Checked before packing, because the byte has no form for an unknown rate: 14400 passes here
  // and is sent with the 19200 bits.
  if (rate <= 0 || rate > 38400) return;
  platform::Line().SetLine(FossilLineByte(rate, dataBits, parity, stopBits));
}

void FossilSend(uint8_t byte) {
  char c = static_cast<char>(byte);
  platform::Line().Send(std::string_view(&c, 1));
}

void FossilSendString(std::string_view bytes) { platform::Line().Send(bytes); }

bool FossilDataReady() { return platform::Line().DataReady(); }
uint8_t FossilReceive() { return platform::Line().Receive(); }
bool FossilCarrier() { return platform::Line().Carrier(); }
bool FossilKnownLost() { return platform::Line().KnownLost(); }
bool FossilTellsLoss() { return platform::Line().TellsLoss(); }

void FossilSetDtr(bool raised) {
  // Flushed first, so queued output is dealt with before a lowered DTR can make a modem hang up.
  platform::Line().Flush();
  platform::Line().SetDtr(raised);
}

void FossilPurgeOutput() { platform::Line().PurgeOutput(); }
void FossilPurgeInput() { platform::Line().PurgeInput(); }

}  // namespace zyp
