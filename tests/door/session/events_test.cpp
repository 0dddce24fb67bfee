// The next event of EVENTS.RA.
#include "door/session/events.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/session/door_session.h"
#include "tests/door/session/session_env.h"

namespace zyp {
namespace {

constexpr uint8_t kEveryDay = 0x7F;
// The day mask starts with Sunday in bit 0, so Monday is 0x02 and Saturday 0x40.
constexpr uint8_t kSunday = 0x01;

// The errorlevel plays no part in the search. A test can use it to tell apart two events that are
// otherwise equal.
EventRecord Event(uint8_t status, const char* time, uint8_t days, uint8_t errorlevel = 0) {
  EventRecord e;
  e.SetEventStatus(status);
  e.SetStartTime(time);
  e.SetDays(days);
  e.SetErrorlevel(errorlevel);
  return e;
}

class EventsTest : public test::SessionTest {
 protected:
  // The kit starts before a test has written EVENTS.RA, so the records of the test come into play
  // with the later call of Find.
  void SetUp() override { StartKit(); }
  // EVENTS.RA with the given records, padded to 20 with empty ones.
  void WriteEvents(const std::vector<EventRecord>& events) {
    std::string bytes;
    for (const EventRecord& e : events) bytes += test::Bytes(e);
    // The added zero bytes give records with status 0, which the search passes over. A list of
    // more than 20 events would be cut off here.
    bytes.resize(kEventRecordCount * EventRecord::kSize, '\0');
    world.WriteFile("EVENTS.RA", bytes);
  }
  void Find() { ASSERT_EQ(world.RunUntilExit([] { FindNextEvent(); }), -1) << world.ScreenText(); }
};

// The result counts minutes up to the next day: from Saturday 23:50 to Sunday 00:10 is 10 + 10 =
// 20, and from 10:00 to 09:00 the next day is 23 * 60 = 1380. An event at the current minute does
// not count, and 1440 then stands for no event found.
TEST_F(EventsTest, TheExamplesOfTodayAndTomorrow) {
  struct Case {
    const char* what;
    int day;  // of January 1996: the 1st is a Monday, the 6th a Saturday
    int hour, minute;
    EventRecord event;
    uint16_t minutes;
    const char* dayName;
  } cases[] = {
      {"later today", 1, 10, 0, Event(1, "10:30", kEveryDay), 30, "Mon"},
      {"after midnight on Sunday", 6, 23, 50, Event(1, "00:10", kSunday), 20, "Sun"},
      {"already past today", 1, 10, 0, Event(1, "09:00", kEveryDay), 1380, "Tue"},
      {"at this very minute", 1, 10, 0, Event(1, "10:00", kEveryDay), 1440, ""},
  };
  for (const Case& c : cases) {
    ResetSession();
    // Status 2 marks the event information before the search, so that the branch below can tell
    // whether it was left alone.
    Session().eventInfo.SetEventStatus(2);
    world.clock.Set(1996, 1, c.day, c.hour, c.minute);
    WriteEvents({c.event});
    Find();
    EXPECT_EQ(Session().minutesToEvent, c.minutes) << c.what;
    EXPECT_EQ(Session().nextEventDay, c.dayName) << c.what;
    if (c.minutes < 1440) {
      EXPECT_EQ(Session().eventInfo, c.event) << c.what;
    } else {
      EXPECT_EQ(Session().eventInfo.EventStatus(), 2) << c.what;
    }
  }
}

TEST_F(EventsTest, OnlyActiveEventsWithTheirDayCount) {
  world.clock.Set(1996, 1, 1, 10, 0);  // Monday
  // From 10:00 to 13:00 is 180 minutes. The errorlevel 7 distinguishes this event from the later
  // one at the same time, which has 9.
  EventRecord wanted = Event(1, "13:00", 0x02, 7);
  WriteEvents({
      Event(0, "10:05", kEveryDay),  // not active
      Event(2, "10:06", kEveryDay),  // not active either
      Event(1, "10:07", 0x00),       // on no day
      Event(1, "10:08", 0x7D),       // every day but Monday (and tomorrow, Tuesday, is 23 hours away)
      wanted,
      Event(1, "13:00", 0x02, 9),  // same time, later record: the earlier one stays
  });
  Find();
  EXPECT_EQ(Session().minutesToEvent, 180);
  EXPECT_EQ(Session().nextEventDay, "Mon");
  EXPECT_EQ(Session().eventInfo, wanted);
}

TEST_F(EventsTest, SaturdayLooksAheadToSunday) {
  world.clock.Set(1996, 1, 6, 12, 0);  // Saturday
  // The 11:00 of Saturday has passed, so the next one is 23 hours away. Tomorrow's bit wraps from
  // 0x40 to 0x01 here instead of moving one place up.
  WriteEvents({Event(1, "11:00", kSunday | 0x40)});
  Find();
  EXPECT_EQ(Session().minutesToEvent, 1380);
  EXPECT_EQ(Session().nextEventDay, "Sun");
}

TEST_F(EventsTest, WithoutTheFileNothingChanges) {
  Session().nextEventDay = "Wed";
  Session().minutesToEvent = 77;
  Find();
  // The status is still what the start of the kit left, and the two values set above stay as they
  // are. A file that exists but is too short resets them instead.
  EXPECT_EQ(Session().eventInfo.EventStatus(), 2);
  EXPECT_EQ(Session().nextEventDay, "Wed");
  EXPECT_EQ(Session().minutesToEvent, 77);
}

TEST_F(EventsTest, AShortFileFindsNoEvent) {
  world.clock.Set(1996, 1, 1, 10, 0);
  world.WriteFile("EVENTS.RA", test::Bytes(Event(1, "10:30", kEveryDay)));  // one record of twenty
  // An active event is set beforehand, so that the test shows it being cleared when the read
  // fails.
  Session().eventInfo = Event(1, "09:00", kEveryDay);
  Find();
  EXPECT_EQ(Session().minutesToEvent, 1440);
  EXPECT_EQ(Session().eventInfo.EventStatus(), 2);
  EXPECT_NE(world.ScreenText().find("! ERROR 100 : READING "), std::string::npos) << world.ScreenText();
}

TEST_F(EventsTest, TheKitLooksForTheNextEventAtStartUp) {
  world.clock.Set(1996, 1, 1, 10, 0);
  WriteEvents({Event(1, "10:45", kEveryDay)});
  // This is the second start, after the one in SetUp. Now the file exists, and the event has to be
  // found without a call of Find.
  StartKit();
  EXPECT_EQ(Session().minutesToEvent, 45);
  EXPECT_EQ(Session().eventInfo.StartTime(), "10:45");
}

}  // namespace
}  // namespace zyp
