/*
 * Compares progress text with exact strings, first from the pure Format function and then as drawn
 * into a temporary file. Update decides by the time passed in whether to draw, so the tests need
 * no real clock. A bar either redraws one line after a carriage return or, for logs, appends whole
 * lines.
 */
#include "tools/dvcapture/progress_bar.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressBar, FormatShowsBarFramesRateAndTimeLeft) {
  // Half of the 30 cells are filled. 45 frames in 1.5 s make 30 fps, and the 1.5 s left show as
  // 0:02. "done" is padded to the width of the time it replaces, so a redraw covers the old text.
  EXPECT_EQ(ProgressBar::Format(45, 90, 1.5),
            "[###############               ]    45/90 frames   30.00 fps  0:02 left");
  EXPECT_EQ(ProgressBar::Format(0, 90, 0.0),
            "[                              ]     0/90 frames    0.00 fps  -:-- left");
  EXPECT_EQ(ProgressBar::Format(90, 90, 3.0),
            "[##############################]    90/90 frames   30.00 fps  done     ");
}

TEST(ProgressBar, WithoutATotalItCountsFramesAndRate) {
  EXPECT_EQ(ProgressBar::Format(45, 0, 1.5), "     45 frames   30.00 fps");
}

TEST(ProgressBar, TimeLeftCountsMinutes) {
  // 100 of 10000 frames at 25 fps: 396 s left.
  EXPECT_NE(ProgressBar::Format(100, 10000, 4.0).find("6:36 left"), std::string::npos);
}

// The text drawn into a temporary file.
std::string Drawn(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  // `c` is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  return text;
}

TEST(ProgressBar, RedrawsInPlaceAtMostTenTimesASecond) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ProgressBar bar(file);
  bar.Update(1, 10, 0.00);
  bar.Update(2, 10, 0.05);  // too soon: skipped
  // The interval runs from the last drawing at 0.00, not from the skipped call at 0.05.
  bar.Update(3, 10, 0.11);
  bar.Update(10, 10, 0.12);  // the end is always drawn
  bar.Update(10, 10, 0.50);  // but only once
  bar.Finish();
  const std::string text = Drawn(file);
  std::fclose(file);
  EXPECT_EQ(text, "\r" + ProgressBar::Format(1, 10, 0.00) + "\r" +
                      ProgressBar::Format(3, 10, 0.11) + "\r" + ProgressBar::Format(10, 10, 0.12) +
                      "\n");
}

TEST(ProgressBar, IntoALogItWritesALineEveryFiveSecondsAndTheEnd) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ProgressBar bar(file, false);
  bar.Update(1, 300, 0.0);
  bar.Update(100, 300, 4.0);  // too soon: skipped
  bar.Update(150, 300, 5.0, 2);
  bar.Update(300, 300, 6.0, 2);
  // Finish adds nothing here, as the last line already ended with its own newline.
  bar.Finish();
  const std::string text = Drawn(file);
  std::fclose(file);
  EXPECT_EQ(text, ProgressBar::Format(1, 300, 0.0) + "\n" + ProgressBar::Format(150, 300, 5.0) +
                      "  file 2\n" + ProgressBar::Format(300, 300, 6.0) + "  file 2\n");
}

}  // namespace
