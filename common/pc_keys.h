// The keys of the PC keyboard as its BIOS reports them, named once for the
// keyboard and line decoders that make them and every loop that reads them: a
// character code, a scan code, and the 16-bit key code ch + 256 x scan of the
// keys that have no character.
#pragma once

#include <cstdint>

namespace zyp {

// Character codes.
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEscape = 27;
inline constexpr uint8_t kDel = 127;  // what many terminals send for Backspace or Delete
// The character of the grey cursor and editing keys, beside their scan code.
inline constexpr uint8_t kGreyKeyPrefix = 0xE0;

// Scan codes.
inline constexpr uint8_t kScanEscape = 0x01;
inline constexpr uint8_t kScanBackspace = 0x0E;
inline constexpr uint8_t kScanTab = 0x0F;
inline constexpr uint8_t kScanEnter = 0x1C;
inline constexpr uint8_t kScanAltH = 0x23;
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF9 = 0x43;
inline constexpr uint8_t kScanF10 = 0x44;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPageUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPageDown = 0x51;
inline constexpr uint8_t kScanInsert = 0x52;
inline constexpr uint8_t kScanDelete = 0x53;
inline constexpr uint8_t kScanAltF1 = 0x68;
inline constexpr uint8_t kScanAltF10 = 0x71;
inline constexpr uint8_t kScanCtrlUp = 0x8D;
inline constexpr uint8_t kScanCtrlDown = 0x91;

// The key code of a key without a character.
constexpr uint16_t ScanKey(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

inline constexpr uint16_t kKeyUp = ScanKey(kScanUp);
inline constexpr uint16_t kKeyDown = ScanKey(kScanDown);
inline constexpr uint16_t kKeyLeft = ScanKey(kScanLeft);
inline constexpr uint16_t kKeyRight = ScanKey(kScanRight);
inline constexpr uint16_t kKeyCtrlUp = ScanKey(kScanCtrlUp);
inline constexpr uint16_t kKeyCtrlDown = ScanKey(kScanCtrlDown);
inline constexpr uint16_t kKeyAltH = ScanKey(kScanAltH);
inline constexpr uint16_t kKeyAltL = 0x2600;
inline constexpr uint16_t kKeyAltN = 0x3100;
inline constexpr uint16_t kKeyAltO = 0x1800;
inline constexpr uint16_t kKeyAltP = 0x1900;
inline constexpr uint16_t kKeyAltS = 0x1F00;
inline constexpr uint16_t kKeyAltX = 0x2D00;
inline constexpr uint16_t kKeyAltJ = 0x2400;
inline constexpr uint16_t kKeyAltC = 0x2E00;
inline constexpr uint16_t kKeyAltE = 0x1200;

}  // namespace zyp
