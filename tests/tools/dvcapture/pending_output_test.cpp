/*
 * Exercises an output file that is written under a temporary name and gets its final name only on
 * success. The order is Claim, which picks a free temporary name, then writing to TemporaryPath,
 * then Commit. An object destroyed without a commit removes its temporary file, while a commit
 * that fails because the final name is taken keeps it. Each test works in its own scratch
 * directory and counts the entries there to catch leftovers.
 */
#include "tools/dvcapture/pending_output.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

// The two contents differ, so a comparison shows which file ended up under a name.
const std::vector<BYTE> kEarlier = {7, 7, 7};
const std::vector<BYTE> kCapture = {1, 2, 3};

TEST(PendingOutput, WritesBesideTheFinalNameUntilCommitted) {
  ScratchDirectory scratch;
  PendingOutput output(scratch.File(L"out.avi"));
  ASSERT_TRUE(output.Claim().IsOk());
  EXPECT_EQ(output.TemporaryPath(), scratch.File(L"out.avi.part"));
  EXPECT_TRUE(output.LeftAlone().empty());
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), kCapture));
  // Data is already on disk here, yet nothing may show under the final name before Commit.
  EXPECT_FALSE(scratch.Exists(L"out.avi"));
  ASSERT_TRUE(output.Commit().IsOk());
  EXPECT_FALSE(scratch.Exists(L"out.avi.part"));
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.avi")), kCapture);
}

// Earlier partial captures in the way: each is stepped over and kept byte for byte, whether
// this capture is then committed or removed.
TEST(PendingOutput, ClaimStepsOverEarlierPartialFilesAndLeavesThemAlone) {
  // `steppedOver` lists the files in the order Claim met them. In the last case only the second
  // name is taken: the first is free and is used at once, so nothing is stepped over.
  const struct {
    std::vector<std::wstring> earlier;
    std::wstring temporary;
    std::vector<std::wstring> steppedOver;
  } cases[] = {
      {{}, L"out.dv.part", {}},
      {{L"out.dv.part"}, L"out.dv.2.part", {L"out.dv.part"}},
      {{L"out.dv.part", L"out.dv.2.part"}, L"out.dv.3.part", {L"out.dv.part", L"out.dv.2.part"}},
      {{L"out.dv.2.part"}, L"out.dv.part", {}},
  };
  for (const auto& c : cases) {
    for (const bool commit : {true, false}) {
      ScratchDirectory scratch;
      for (const std::wstring& name : c.earlier) {
        ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(name), kEarlier));
      }
      std::vector<std::wstring> steppedOver;
      for (const std::wstring& name : c.steppedOver) steppedOver.push_back(scratch.File(name));
      {
        // The inner scope destroys the output before the directory is checked, because the removal
        // of an uncommitted file happens at destruction.
        PendingOutput output(scratch.File(L"out.dv"));
        ASSERT_TRUE(output.Claim().IsOk());
        EXPECT_EQ(output.TemporaryPath(), scratch.File(c.temporary));
        EXPECT_EQ(output.LeftAlone(), steppedOver);
        ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), kCapture));
        if (commit) {
          ASSERT_TRUE(output.Commit().IsOk());
        }
      }
      for (const std::wstring& name : c.earlier) {
        EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(name)), kEarlier) << c.temporary.size();
      }
      EXPECT_EQ(scratch.Exists(L"out.dv"), commit);
      // With two earlier files a commit leaves 3 entries and a removal leaves 2, so a stray
      // temporary file would show up in the count.
      EXPECT_EQ(scratch.EntryCount(), int(c.earlier.size()) + (commit ? 1 : 0));
    }
  }
}

// A file that took the final name after it was chosen: it stays, unless replacing was allowed;
// the capture goes to the name the chooser gives, or stays under its temporary name.
TEST(PendingOutput, CommitNeverReplacesAFileUnlessAllowed) {
  // The three answers to a taken name: overwrite it, ask a callback for another, or have neither
  // and fail.
  enum class Then { kReplace, kAnotherName, kNoChooser };
  for (const Then then : {Then::kReplace, Then::kAnotherName, Then::kNoChooser}) {
    ScratchDirectory scratch;
    PendingOutput output(scratch.File(L"out.avi"));
    output.AllowReplacing(then == Then::kReplace);
    if (then == Then::kAnotherName) {
      output.OnNameTaken([&] { return scratch.File(L"out-2.avi"); });
    }
    ASSERT_TRUE(output.Claim().IsOk());
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), kCapture));
    // Written after Claim, so the name was still free when claimed and only Commit can run into
    // this file.
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"out.avi"), kEarlier));
    const CaptureStatus committed = output.Commit();
    switch (then) {
      case Then::kReplace:
        EXPECT_TRUE(committed.IsOk()) << committed.Message();
        EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.avi")), kCapture);
        EXPECT_EQ(scratch.EntryCount(), 1);
        break;
      case Then::kAnotherName:
        EXPECT_TRUE(committed.IsOk()) << committed.Message();
        // FinalPath follows the chooser, so callers must read it after Commit to learn where the
        // capture went.
        EXPECT_EQ(output.FinalPath(), scratch.File(L"out-2.avi"));
        EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.avi")), kEarlier);
        EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out-2.avi")), kCapture);
        EXPECT_EQ(scratch.EntryCount(), 2);
        break;
      case Then::kNoChooser:
        EXPECT_EQ(committed.Code(), ExitCode::kOutputFailed);
        // The message has to tell the user that the capture survives under its temporary name.
        EXPECT_NE(committed.Message().find("kept as"), std::string::npos) << committed.Message();
        EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.avi")), kEarlier);
        EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.avi.part")), kCapture);
        break;
    }
  }
}

TEST(PendingOutput, AnUncommittedFileIsRemovedAndAnOlderOneLeftAlone) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"old.avi"), kEarlier));
  // The second pass claims a name that already exists. Claim accepts it even without permission to
  // replace, since the conflict matters only at Commit. Each pass ends by destroying its
  // uncommitted output.
  for (const wchar_t* name : {L"new.avi", L"old.avi"}) {
    PendingOutput output(scratch.File(name));
    ASSERT_TRUE(output.Claim().IsOk());
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), kCapture));
  }
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"old.avi")), kEarlier);
  EXPECT_EQ(scratch.EntryCount(), 1);
}

TEST(PendingOutput, ClaimRefusesPathsThatCannotBeWritten) {
  ScratchDirectory scratch;
  ASSERT_TRUE(CreateDirectoryW(scratch.File(L"folder.avi").c_str(), nullptr));
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"locked.avi"), {1}));
  // Replacing is allowed for this file below, so the read-only attribute is what makes Claim
  // refuse.
  ASSERT_TRUE(SetFileAttributesW(scratch.File(L"locked.avi").c_str(), FILE_ATTRIBUTE_READONLY));
  const struct {
    std::wstring path;
    bool replacing;
    const char* message;
  } cases[] = {
      {scratch.File(L"folder.avi"), false, "is a directory"},
      {scratch.File(L"missing\\out.avi"), false, "cannot be written"},
      {scratch.File(L"locked.avi"), true, "read-only"},
  };
  for (const auto& c : cases) {
    PendingOutput output(c.path);
    output.AllowReplacing(c.replacing);
    const CaptureStatus status = output.Claim();
    EXPECT_EQ(status.Code(), ExitCode::kOutputFailed) << c.message;
    EXPECT_NE(status.Message().find(c.message), std::string::npos) << status.Message();
  }
  // Only the folder and the locked file remain: a refused Claim leaves no temporary file behind.
  EXPECT_EQ(scratch.EntryCount(), 2);
  // Windows does not delete a file that is read-only, so the attribute is cleared before the
  // scratch directory goes away.
  SetFileAttributesW(scratch.File(L"locked.avi").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
