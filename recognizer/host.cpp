// What the library takes from the platform: disk paths for CP932 names,
// the local date (the platform's clock, shared with the program) and its
// message boxes.
#include <string>

#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/eventlog.h"
#include "recognizer/library.h"
#include "recognizer/norvel_core.h"

namespace norvel {

namespace {
NotifyHook g_hook = nullptr;
}  // namespace

std::string DiskPath(const std::string& cp932Path) {
  // UTF-8 names on disk, looked up without regard to ASCII case when the name
  // as written does not exist.
  return vplat::ToDiskPath(cp932Path);
}

void SetNotifyHook(NotifyHook hook) { g_hook = hook; }

std::vector<std::string>& RecordedNotifications() {
  static std::vector<std::string> recorded;
  return recorded;
}

void Notify(const char* text, const char* title) {
  if (g_hook) {
    g_hook(text, title);
    return;
  }
  RecordedNotifications().push_back(text);
  vplat::LoggedEvent e;
  e.kind = vplat::EventKind::MessageBox;
  e.title = title;
  e.text = text;
  e.a = 0x10;  // MB_OK | MB_ICONERROR
  e.answer = "OK";
  vplat::LogEvent(std::move(e));
}

void LocalDate(int& year, int& month, int& day) {
  SYSTEMTIME st{};
  vplat::GetLocalTime(&st);
  year = st.wYear;
  month = st.wMonth;
  day = st.wDay;
}

}  // namespace norvel
