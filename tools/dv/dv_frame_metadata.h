#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// What a DV frame says about itself besides picture and sound: the tape's timecode (subcode
// pack 0x13) and when it was recorded (pack 0x62 date, 0x63 time; taken from VAUX, else from
// subcode, else from the AAUX copies 0x52 and 0x53). Numbers are BCD; a pack whose digits or
// values are out of range counts as damaged and the search goes on to the next copy. Each part
// has its own valid flag: a frame may carry any of them or none.
//
// The recording start point comes from the VAUX source control pack (0x61), data byte 2:
// bit 7 REC ST (0: the frame is a recording start point, 1: it is not), bit 6 and bit 3 always
// 1, bits 5-4 the recording mode, bits 2-0 the display mode. A copy whose always-1 bits are not
// set counts as damaged. ffmpeg writes 1 (not a start) in every frame (measured). The AAUX
// source control pack (0x51) has a REC ST bit of its own, which is not read: it marks where
// sound was recorded, which an audio dub does inside a recording.
class DvFrameMetadata {
 public:
  struct Timecode {
    bool valid = false;
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    // Drop-frame counting (NTSC only; the flag bit means nothing at 25 frames per second).
    bool dropFrame = false;
  };
  struct Date {
    bool valid = false;
    uint32_t year = 0, month = 0, day = 0;  // year with its century: 00..24 are 20xx
  };
  struct Time {
    bool valid = false;
    uint32_t hours = 0, minutes = 0, seconds = 0;
  };

  static DvFrameMetadata FromFrame(const BYTE* frame, const DvFrameFormat& video);

  const Timecode& GetTimecode() const { return timecode; }
  const Date& RecordingDate() const { return date; }
  const Time& RecordingTime() const { return time; }
  // The VAUX source control pack's recording start point.
  struct VideoControl {
    bool valid = false;           // the frame carries the pack
    bool recordingStart = false;  // REC ST is 0
  };
  const VideoControl& GetVideoControl() const { return control; }
  // Whether the frame says it is a recording start point; false when it carries no pack.
  bool RecordingStart() const { return control.recordingStart; }

  // "01:02:03:04", "01:02:03;04" for drop-frame (as ffprobe shows it); empty when not valid.
  std::string TimecodeText() const;
  // "2005-08-01", "09:05:00"; empty when not valid.
  std::string DateText() const;
  std::string TimeText() const;
  // "2005-08-01 09:05:00"; the date alone when the time is missing, empty without a date.
  std::string RecordingText() const;

 private:
  Timecode timecode;
  Date date;
  Time time;
  VideoControl control;
};
