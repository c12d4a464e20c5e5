/*
 * An allocator double that keeps the usual order of calls: SetProperties settles the sizes, Commit
 * allows GetBuffer, Decommit forbids it again. Results scripted by the test override this. Scripts
 * and state share one lock, and calls are recorded before it is taken. GetBuffer makes a new
 * sample each time, so it never waits for a free buffer and the agreed buffer count sets no limit.
 */
#include "tests/support/fake_allocator.h"

#include "tests/support/fake_media_sample.h"

ComPtr<FakeAllocator> FakeAllocator::Create(std::shared_ptr<CallRecorder> recorder) {
  return ComPtr<FakeAllocator>::Attach(new FakeAllocator(std::move(recorder)));
}

// A null recorder is replaced by a private one, so the methods can record without a check.
FakeAllocator::FakeAllocator(std::shared_ptr<CallRecorder> recorder)
    : recorder(recorder != nullptr ? std::move(recorder) : std::make_shared<CallRecorder>()) {}

// Takes effect at the next SetProperties that succeeds and stays in force; the current properties
// do not change here.
void FakeAllocator::GrantProperties(const ALLOCATOR_PROPERTIES& granted) {
  auto guard = lock.Lock();
  grantScripted = true;
  grant = granted;
}

// Failures queue up and each is used once: after two calls here, the next two valid SetProperties
// requests fail in that order and the third is handled normally.
void FakeAllocator::FailNextSetProperties(HRESULT result) {
  auto guard = lock.Lock();
  setPropertiesFailures.push_back(result);
}

void FakeAllocator::SetCommitResult(HRESULT result) {
  auto guard = lock.Lock();
  commitResult = result;
}

void FakeAllocator::SetDecommitResult(HRESULT result) {
  auto guard = lock.Lock();
  decommitResult = result;
}

void FakeAllocator::SetGetBufferResult(HRESULT result) {
  auto guard = lock.Lock();
  getBufferResult = result;
}

std::vector<ALLOCATOR_PROPERTIES> FakeAllocator::PropertyRequests() const {
  auto guard = lock.Lock();
  return requests;
}

ALLOCATOR_PROPERTIES FakeAllocator::CurrentProperties() const {
  auto guard = lock.Lock();
  return current;
}

bool FakeAllocator::Committed() const {
  auto guard = lock.Lock();
  return committed;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                       ALLOCATOR_PROPERTIES* actual) {
  recorder->Record("Allocator.SetProperties");
  if (request == nullptr || actual == nullptr) return E_POINTER;
  auto guard = lock.Lock();
  // Stored before any refusal, so PropertyRequests also shows the requests that failed.
  requests.push_back(*request);
  if (!setPropertiesFailures.empty()) {
    const HRESULT failure = setPropertiesFailures.front();
    setPropertiesFailures.pop_front();
    return failure;
  }
  if (committed) return VFW_E_ALREADY_COMMITTED;
  // With a grant scripted the request is ignored: asking for 1000 bytes against a grant of 500
  // makes both the current and the reported size 500.
  current = grantScripted ? grant : *request;
  *actual = current;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (properties == nullptr) return E_POINTER;
  auto guard = lock.Lock();
  *properties = current;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::Commit() {
  recorder->Record("Allocator.Commit");
  auto guard = lock.Lock();
  // A scripted failure leaves the earlier state, so an allocator that was already committed stays
  // so.
  if (SUCCEEDED(commitResult)) committed = true;
  return commitResult;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::Decommit() {
  recorder->Record("Allocator.Decommit");
  auto guard = lock.Lock();
  if (SUCCEEDED(decommitResult)) committed = false;
  return decommitResult;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* /*start*/,
                                                   REFERENCE_TIME* /*stop*/, DWORD /*flags*/) {
  recorder->Record("Allocator.GetBuffer");
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  LONG size = 0;
  {
    auto guard = lock.Lock();
    // The scripted failure comes first, so it is returned even when the allocator is not
    // committed.
    if (FAILED(getBufferResult)) return getBufferResult;
    if (!committed) return VFW_E_NOT_COMMITTED;
    // Copied out so that the sample is created without the lock held.
    size = current.cbBuffer;
  }
  *sample = FakeMediaSample::Create(size).Detach();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::ReleaseBuffer(IMediaSample* /*sample*/) { return S_OK; }
