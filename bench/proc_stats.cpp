#include "bench/proc_stats.h"

#include <cstdlib>
#include <sstream>

namespace {

// Linux's USER_HZ, the unit of the times in /proc/*/stat, is 100 on every common platform.
constexpr double kTicksPerSecond = 100.0;

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// utime + stime and the name from the text of a stat file; false when it does not parse.
bool ParseStat(const std::string& stat, unsigned long long* ticks, std::string* name) {
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  if (name != nullptr) *name = stat.substr(open + 1, close - open - 1);
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; index <= 15 && (fields >> field); ++index) {
    if (index == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (index == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  *ticks = utime + stime;
  return true;
}

}  // namespace

std::string ProcStats::ReadLinuxFile(const std::string& path) {
  const std::wstring name = L"Z:" + Widen(path);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  // /proc files report no size: read until the end.
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    text.append(buffer, read);
  CloseHandle(file);
  return text;
}

double ProcStats::Seconds(int pid, int thread) const {
  if (pid <= 0) return 0.0;
  std::string path = "/proc/" + std::to_string(pid);
  if (thread != 0) path += "/task/" + std::to_string(thread);
  const std::string schedstat = ReadLinuxFile(path + "/schedstat");
  if (!schedstat.empty()) return std::strtoull(schedstat.c_str(), nullptr, 10) / 1e9;
  unsigned long long ticks = 0;
  if (!ParseStat(ReadLinuxFile(path + "/stat"), &ticks, nullptr)) return 0.0;
  return static_cast<double>(ticks) / kTicksPerSecond;
}

std::vector<ProcStats::ThreadTimes> ProcStats::Threads() const {
  std::vector<ThreadTimes> threads;
  if (processId <= 0) return threads;
  const std::string task = "/proc/" + std::to_string(processId) + "/task/";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((L"Z:" + Widen(task) + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return threads;
  do {
    const int id = _wtoi(found.cFileName);
    if (id <= 0) continue;
    ThreadTimes times{id, {}, 0};
    unsigned long long ticks = 0;
    if (ParseStat(ReadLinuxFile(task + std::to_string(id) + "/stat"), &ticks, &times.name)) {
      times.seconds = Seconds(processId, id);
      threads.push_back(times);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return threads;
}

double ProcStats::ProcessSeconds() const {
  // A thread that ended leaves the task list, and its time with it; the measured intervals
  // start after the threads they measure were created and end before those end.
  double seconds = 0;
  for (const ThreadTimes& thread : Threads()) seconds += thread.seconds;
  return seconds;
}

long ProcStats::ResidentKib() const {
  if (processId <= 0) return 0;
  const std::string status = ReadLinuxFile("/proc/" + std::to_string(processId) + "/status");
  const size_t at = status.find("VmRSS:");
  if (at == std::string::npos) return 0;
  return std::strtol(status.c_str() + at + 6, nullptr, 10);
}
