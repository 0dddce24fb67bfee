// The next event of EVENTS.RA.
#include "door/session/events.h"

#include <array>
#include <string>

#include "common/dates.h"
#include "common/text.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "platform/dos_clock.h"

namespace zyp {
namespace {

// Doubles as a whole day in minutes and as the starting best distance, so an event must be less
// than 1440 minutes away to be chosen.
constexpr uint16_t kNoEvent = 1440;
constexpr uint8_t kEventActive = 1;
constexpr uint8_t kNoEventStatus = 2;

// Minute of the day of an hh:mm start time.
int StartMinute(const EventRecord& event) {
  // "03:30" gives 3 * 60 + 30 = 210. The length test matters because substr throws when its start
  // lies past the end of the string.
  std::string time = event.StartTime();
  std::string hours = time.substr(0, 2);
  std::string minutes = time.size() > 3 ? time.substr(3, 2) : std::string();
  return TextToWord(hours) * 60 + TextToWord(minutes);
}

}  // namespace

void FindNextEvent() {
  DoorSession& s = Session();
  const std::string name = s.eventsPath + kEventsRa;
  if (!FileExists(name)) return;
  // A failed or short read leaves the whole block zero; status 0 is not active, so no event is
  // chosen.
  std::array<uint8_t, kEventRecordCount * EventRecord::kSize> block{};
  (void)ReadFirstRecord(name, block.data(), static_cast<uint16_t>(block.size()));

  TimeRec time = GetTimeRec();
  DateRec date = GetDateRec();
  const int now = time.hours * 60 + time.minutes;
  const int today = date.dayOfWeek >= 0 && date.dayOfWeek <= 6 ? date.dayOfWeek : 0;
  const int tomorrow = today == 6 ? 0 : today + 1;
  const int todayBit = 1 << today;
  // Day 6 has bit 64, and the day after it wraps round to bit 1.
  const int tomorrowBit = todayBit == 64 ? 1 : todayBit * 2;

  int best = kNoEvent;
  s.minutesToEvent = kNoEvent;
  const EventRecord* chosen = nullptr;
  std::array<EventRecord, kEventRecordCount> events;
  for (int i = 0; i < kEventRecordCount; ++i) {
    EventRecord& event = events[i];
    std::copy_n(block.begin() + i * EventRecord::kSize, EventRecord::kSize, event.bytes.begin());
    const bool active = event.EventStatus() == kEventActive;
    const int start = StartMinute(event);
    const int d = start - now;
    if (d < best && d > 0 && active && (event.Days() & todayBit) != 0) {
      best = d;
      chosen = &event;
      s.nextEventDay = DayAbbrev(today);
      s.minutesToEvent = static_cast<uint16_t>(d);
    }
    // Covers starts past midnight: at 23:30 (1410) an event at 00:15 (15) gives d = -1395, but d2
    // = 15 + 1440 - 1410 = 45.
    const int d2 = start + 1440 - now;
    if (d2 < best && active && (event.Days() & tomorrowBit) != 0) {
      best = d2;
      chosen = &event;
      s.nextEventDay = DayAbbrev(tomorrow);
      s.minutesToEvent = static_cast<uint16_t>(d2);
    }
  }
  if (chosen != nullptr) {
    s.eventInfo = *chosen;
  } else {
    // Only the status changes here; nextEventDay keeps its value and minutesToEvent stays 1440.
    s.eventInfo.SetEventStatus(kNoEventStatus);
  }
}

}  // namespace zyp
