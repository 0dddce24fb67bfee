// The terminal speaker rings once per tone.
#include "platform/speaker_terminal.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace zyp::platform {
namespace {

// Drives the speaker against a fake presenter that counts bells: a tone that follows another with
// no Silence between them adds no bell, and Heard depends on the presenter.
TEST(TerminalSpeaker, OneBellPerToneStart) {
  FakePresenter presenter;
  TerminalSpeaker speaker(&presenter);
  speaker.Tone(1200);
  speaker.Tone(800);  // a sweep is one tone
  EXPECT_EQ(presenter.bells, 1);
  speaker.Silence();
  speaker.Tone(1200);
  EXPECT_EQ(presenter.bells, 2);
  speaker.Silence();
  speaker.Silence();
  EXPECT_EQ(presenter.bells, 2);
}

TEST(TerminalSpeaker, HeardOnlyWhereATerminalShowsTheDoor) {
  FakePresenter presenter;
  EXPECT_TRUE(TerminalSpeaker(&presenter).Heard());
  presenter.headless = true;
  EXPECT_FALSE(TerminalSpeaker(&presenter).Heard());
  // Having no presenter counts as not heard, so the constructor has to accept null.
  EXPECT_FALSE(TerminalSpeaker(nullptr).Heard());
}

}  // namespace
}  // namespace zyp::platform
