#pragma once

#include <string>

// A fresh directory under the temporary directory for one test, removed with its files at the
// end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The path of `name` inside the directory.
  std::wstring File(const std::wstring& name) const { return path + L"\\" + name; }
  const std::wstring& Path() const { return path; }
  // Whether a file or directory of that name exists in it.
  bool Exists(const std::wstring& name) const;
  // Number of entries in the directory.
  int EntryCount() const;

 private:
  std::wstring path;
};
