// The PC's colour order against the ANSI terminal's, one table for every
// encoder and decoder of colour sequences. PC: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey; ANSI: 0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
#pragma once

#include <array>
#include <cstdint>

namespace zyp {

// The ANSI colour number of each PC colour 0-7. The two orders differ by
// swapping blue with red and cyan with brown, so the table also turns ANSI
// numbers into PC colours.
inline constexpr std::array<uint8_t, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour number (0-7) of a PC colour's low three bits.
constexpr uint8_t AnsiOfPc(uint8_t pc) { return kAnsiOfPc[pc & 7]; }
// The PC colour (0-7) of an ANSI colour number's low three bits.
constexpr uint8_t PcOfAnsi(uint8_t ansi) { return kAnsiOfPc[ansi & 7]; }

static_assert(PcOfAnsi(AnsiOfPc(1)) == 1 && PcOfAnsi(AnsiOfPc(3)) == 3 && PcOfAnsi(AnsiOfPc(4)) == 4 &&
              PcOfAnsi(AnsiOfPc(6)) == 6);

}  // namespace zyp
