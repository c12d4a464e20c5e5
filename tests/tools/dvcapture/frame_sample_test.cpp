/*
 * Exercises the sample object through the IMediaSample methods: its fixed buffer, times, length,
 * flags, media type and reference count. Successful time reads and length reads are counted by the
 * sample, so a test can tell whether the receiver of a sample really looked at it.
 */
#include "tools/dvcapture/frame_sample.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameSample, BufferHasTheCapacityAndStaysPut) {
  ComPtr<FrameSample> sample = FrameSample::Create(120000);
  ASSERT_TRUE(sample);
  BYTE* data = nullptr;
  EXPECT_EQ(sample->GetPointer(&data), S_OK);
  EXPECT_EQ(data, sample->Data());
  EXPECT_EQ(sample->GetSize(), 120000);
  EXPECT_EQ(sample->GetPointer(nullptr), E_POINTER);
}

TEST(FrameSample, TimesRoundTripAndCountAsRead) {
  ComPtr<FrameSample> sample = FrameSample::Create(16);
  REFERENCE_TIME start = 0, stop = 0;
  // A sample starts without times, and a read that fails this way leaves the count at 0.
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample->TimeReadCount(), 0u);

  REFERENCE_TIME setStart = 333666, setStop = 667333;
  EXPECT_EQ(sample->SetTime(&setStart, &setStop), S_OK);
  EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(start, 333666);
  EXPECT_EQ(stop, 667333);
  EXPECT_EQ(sample->TimeReadCount(), 1u);

  EXPECT_EQ(sample->SetTime(&setStart, nullptr), S_OK);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  // Without a stop time the sample reports start plus one unit, 333666 + 1, and a success code, so
  // this read counts too.
  EXPECT_EQ(stop, 333667);
  EXPECT_EQ(sample->TimeReadCount(), 2u);

  // A null start clears both times, which brings back the not-set answer.
  EXPECT_EQ(sample->SetTime(nullptr, nullptr), S_OK);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample->TimeReadCount(), 2u);
  EXPECT_EQ(sample->GetTime(nullptr, &stop), E_POINTER);
}

TEST(FrameSample, ActualDataLengthIsBoundedByTheBuffer) {
  ComPtr<FrameSample> sample = FrameSample::Create(100);
  EXPECT_EQ(sample->GetActualDataLength(), 0);
  EXPECT_EQ(sample->SetActualDataLength(100), S_OK);
  EXPECT_EQ(sample->GetActualDataLength(), 100);
  EXPECT_EQ(sample->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
  // A negative length gets the same answer as one past the end, and neither replaces the stored
  // 100.
  EXPECT_EQ(sample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample->GetActualDataLength(), 100);
  // The three GetActualDataLength calls above; the setter calls, accepted or refused, do not
  // count.
  EXPECT_EQ(sample->LengthReadCount(), 3u);
}

TEST(FrameSample, FlagsStartAsAKeyFrameAndFollowTheSetters) {
  ComPtr<FrameSample> sample = FrameSample::Create(16);
  // Flag getters answer with S_OK for yes and S_FALSE for no, so SUCCEEDED would not tell them
  // apart.
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  EXPECT_EQ(sample->IsPreroll(), S_FALSE);
  EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
  sample->SetSyncPoint(FALSE);
  sample->SetPreroll(TRUE);
  sample->SetDiscontinuity(TRUE);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample->IsPreroll(), S_OK);
  EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
}

TEST(FrameSample, CarriesNoMediaTypeAndKeepsMediaTimes) {
  ComPtr<FrameSample> sample = FrameSample::Create(16);
  // A non-null start value proves that the call itself writes the null; S_FALSE is the DirectShow
  // answer for an unchanged type.
  AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
  EXPECT_EQ(type, nullptr);
  LONGLONG start = 0, stop = 0;
  EXPECT_EQ(sample->GetMediaTime(&start, &stop), VFW_E_MEDIA_TIME_NOT_SET);
  LONGLONG setStart = 4, setStop = 5;
  sample->SetMediaTime(&setStart, &setStop);
  EXPECT_EQ(sample->GetMediaTime(&start, &stop), S_OK);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(stop, 5);
}

TEST(FrameSample, AnswersForIMediaSampleAndCountsReferences) {
  ComPtr<FrameSample> sample = FrameSample::Create(16);
  IMediaSample* asSample = nullptr;
  ASSERT_EQ(sample->QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&asSample)), S_OK);
  EXPECT_EQ(asSample, static_cast<IMediaSample*>(sample.Get()));
  // QueryInterface took the count from 1 to 2, so this release leaves the reference held by the
  // smart pointer.
  EXPECT_EQ(asSample->Release(), 1u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(sample->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  void* other = reinterpret_cast<void*>(1);
  // An interface the sample does not offer must also null the out pointer, which is why it starts
  // as 1.
  EXPECT_EQ(sample->QueryInterface(IID_IMediaSample2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(sample->QueryInterface(IID_IMediaSample, nullptr), E_POINTER);
  EXPECT_EQ(sample->AddRef(), 2u);
  EXPECT_EQ(sample->Release(), 1u);
}

}  // namespace
