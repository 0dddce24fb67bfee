// The local ANSI and AVATAR interpreter: a small state machine over the local console.
#include "door/output/local_ansi.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/pc_colors.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp {
namespace {

enum EscState : uint8_t { kNoEscape = 0, kEscSeen = 1, kCollecting = 2 };
enum AvtState : uint8_t { kNoAvatar = 0, kRepeat = 1, kCommand = 2, kAttribute = 3, kPosition = 4 };

struct LocalAnsiState {
  uint8_t escState = kNoEscape;
  uint8_t avtState = kNoAvatar;
  std::string seqParams;  // at most 255 characters
  uint8_t savedX = 0, savedY = 0;
};
LocalAnsiState state;

constexpr size_t kMaxParams = 255;

// Ends the open sequence: no escape or AVATAR state, no parameters.
void EndSequence() {
  state.escState = kNoEscape;
  state.avtState = kNoAvatar;
  state.seqParams.clear();
}

bool LocalOn() { return !Session().localOutputOff; }

// The tracked colour follows the local attribute (also when local output is off).
void TrackLocalColor() {
  uint8_t attr = platform::Console().Attr();
  Session().currentFg = attr & 15;
  Session().currentBg = attr >> 4;
}

// Takes the next number from the front of the parameters: the text up to the
// next ";" (or the end), read as decimal; missing or empty reads as 0.
int NextParam(std::string& params) {
  size_t cut = params.find(';');
  std::string field = params.substr(0, cut);
  params.erase(0, cut == std::string::npos ? params.size() : cut + 1);
  int value = 0;
  for (char c : field) value = std::min(value * 10 + (c - '0'), 99999);
  return value;
}

// A cursor count: 0 counts as 1.
int CountParam(std::string& params) {
  int n = NextParam(params);
  return n == 0 ? 1 : n;
}

// Moves the local cursor (inside the window; other positions are ignored).
void MoveLocal(int column, int row) {
  if (LocalOn()) platform::Console().GotoXY(column, row);
}

// ESC [ ... m: each parameter changes the local attribute in turn.
void ApplyAttributes(const std::string& params) {
  platform::LocalConsole& console = platform::Console();
  uint8_t attr = AttrAfterSgr(console.Attr(), params);
  if (LocalOn()) console.SetAttr(attr);
  TrackLocalColor();
}

// Carries out the final character of an ESC "[" sequence.
void FinishEscape(uint8_t final) {
  platform::LocalConsole& console = platform::Console();
  std::string params = state.seqParams;
  int x = console.WhereX();
  int y = console.WhereY();
  int rows = console.Rows();
  switch (final) {
    case 'A': MoveLocal(x, std::max(1, y - CountParam(params))); break;
    case 'B': MoveLocal(x, std::min(rows, y + CountParam(params))); break;
    case 'C': MoveLocal(std::min(kScreenColumns, x + CountParam(params)), y); break;
    case 'D': MoveLocal(std::max(1, x - CountParam(params)), y); break;
    case 'H':
    case 'f': {
      int row = CountParam(params);
      int column = CountParam(params);
      MoveLocal(std::min(kScreenColumns, column), std::min(rows, row));
      break;
    }
    case 'J':
      if (LocalOn()) console.ClearWindow();
      break;
    case 'K':
      if (LocalOn()) console.ClearToEol();
      break;
    case 'm': ApplyAttributes(params); break;
    case 's':
      state.savedX = static_cast<uint8_t>(x);
      state.savedY = static_cast<uint8_t>(y);
      break;
    case 'u': MoveLocal(state.savedX, state.savedY); break;
    default: break;  // no action: dropped
  }
}

// The command byte after ^V.
void AvatarCommand(uint8_t c) {
  platform::LocalConsole& console = platform::Console();
  int x = console.WhereX();
  int y = console.WhereY();
  switch (c) {
    case 2:
      if (LocalOn()) console.SetAttr(console.Attr() | 0x80);
      TrackLocalColor();
      break;
    case 3:
      if (y > 1) MoveLocal(x, y - 1);
      break;
    case 4:
      if (y < console.Rows()) MoveLocal(x, y + 1);
      break;
    case 5:
      if (x > 1) MoveLocal(x - 1, y);
      break;
    case 6:
      if (x < kScreenColumns) MoveLocal(x + 1, y);
      break;
    case 7:
      if (LocalOn()) console.ClearToEol();
      break;
    default: break;
  }
  if (c == 1) {
    state.avtState = kAttribute;
  } else if (c == 8) {
    state.avtState = kPosition;
  } else {
    EndSequence();
  }
}

// A byte of an open AVATAR sequence: repeat, command, attribute or position.
void AvatarOperand(uint8_t c) {
  platform::LocalConsole& console = platform::Console();
  switch (state.avtState) {
    case kRepeat:
      state.seqParams.push_back(static_cast<char>(c));
      if (state.seqParams.size() == 2) {
        uint8_t ch = static_cast<uint8_t>(state.seqParams[0]);
        int count = static_cast<uint8_t>(state.seqParams[1]);
        if (LocalOn()) {
          for (int i = 0; i < count; ++i) console.WriteChar(ch);
        }
        EndSequence();
      }
      break;
    case kCommand: AvatarCommand(c); break;
    case kAttribute:
      if (LocalOn()) console.SetAttr(c);
      TrackLocalColor();
      EndSequence();
      break;
    case kPosition:
      state.seqParams.push_back(static_cast<char>(c));
      if (state.seqParams.size() == 2) {
        MoveLocal(c, static_cast<uint8_t>(state.seqParams[0]));
        EndSequence();
      }
      break;
    default: EndSequence(); break;
  }
}

}  // namespace

uint8_t AttrAfterSgr(uint8_t attr, std::string params) {
  if (params.empty()) attr = 7;  // no parameter reads as the single parameter 0
  while (!params.empty()) {
    int p = NextParam(params);
    if (p == 0) {
      attr = 7;
    } else if (p == 1) {
      attr |= 0x08;
    } else if (p == 5) {
      attr |= 0x80;
    } else if (p == 7) {
      uint8_t fg = (attr >> 4) & 7;
      uint8_t bg = attr & 7;
      attr = static_cast<uint8_t>((attr & 0x80) | (bg << 4) | fg);
    } else if (p >= 30 && p <= 37) {
      attr = static_cast<uint8_t>((attr & 0xF8) | PcOfAnsi(static_cast<uint8_t>(p - 30)));
    } else if (p >= 40 && p <= 47) {
      attr = static_cast<uint8_t>((attr & 0x8F) | (PcOfAnsi(static_cast<uint8_t>(p - 40)) << 4));
    }
  }
  return attr;
}

void LocalAnsiWrite(std::string_view text) {
  for (char c : text) LocalAnsiChar(static_cast<uint8_t>(c));
}

void LocalAnsiChar(uint8_t c) {
  platform::LocalConsole& console = platform::Console();
  if (state.escState == kEscSeen) {
    if (c == '[') {
      state.escState = kCollecting;
    } else {
      EndSequence();
    }
    return;
  }
  if (state.escState == kCollecting) {
    if ((c >= '0' && c <= '9') || c == ';') {
      if (state.seqParams.size() < kMaxParams) state.seqParams.push_back(static_cast<char>(c));
    } else {
      FinishEscape(c);
      EndSequence();
    }
    return;
  }
  if (state.avtState != kNoAvatar) {
    AvatarOperand(c);
    return;
  }
  switch (c) {
    case 27: state.escState = kEscSeen; break;
    case 9: MoveLocal((console.WhereX() / 8 + 1) * 8, console.WhereY()); break;
    case 12:
      if (LocalOn()) console.ClearWindow();
      break;
    case 25: state.avtState = kRepeat; break;
    case 22: state.avtState = kCommand; break;
    default:
      if (LocalOn()) console.WriteChar(c);
      break;
  }
}

bool LocalAnsiBusy() { return state.escState != kNoEscape || state.avtState != kNoAvatar; }

void ResetLocalAnsi() { state = LocalAnsiState{}; }

}  // namespace zyp
