// Looks at an installed agent from outside, for the installer tests (run
// under Wine by tests/package/install_test.sh):
//   installed_agent_probe save-login EMAIL PASSWORD
//     saves a login as the agent's "Stay logged in" does;
//   installed_agent_probe run PROGRAM
//     starts PROGRAM, waits for its main window to show, prints its title
//     and the product list's rows ("title: ...", "items: N", "item: ..."),
//     then closes it and every window it opened.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "account/account.h"
#include "base/win_handles.h"
#include "resource.h"

namespace {

const char kTitleStart[] = "Kestrum QS-Agent for ";
const DWORD kStartLimitMs = 90000;
const DWORD kEndLimitMs = 20000;

struct ProcessWindows {
  DWORD processId = 0;
  HWND main = nullptr;
  std::vector<HWND> others;
};

std::string WindowTitle(HWND window) {
  char title[512] = {};
  GetWindowTextA(window, title, sizeof title);
  return title;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  auto& found = *reinterpret_cast<ProcessWindows*>(param);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId != found.processId || !IsWindowVisible(window)) return TRUE;
  if (!found.main && WindowTitle(window).rfind(kTitleStart, 0) == 0)
    found.main = window;
  else
    found.others.push_back(window);
  return TRUE;
}

ProcessWindows WindowsOf(DWORD processId) {
  ProcessWindows found;
  found.processId = processId;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The text of column 0 of each row. The list lives in the agent's process,
// so the request and its text buffer are placed there.
std::vector<std::string> ListRows(HANDLE process, HWND list) {
  std::vector<std::string> rows;
  const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  const SIZE_T textSize = 512;
  void* remote = VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + textSize, MEM_COMMIT, PAGE_READWRITE);
  if (!remote) return rows;
  char* remoteText = static_cast<char*>(remote) + sizeof(LVITEMA);
  for (int row = 0; row < count; ++row) {
    LVITEMA item = {};
    item.iSubItem = 0;
    item.pszText = remoteText;
    item.cchTextMax = static_cast<int>(textSize);
    char text[textSize] = {};
    if (!WriteProcessMemory(process, remote, &item, sizeof item, nullptr)) break;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote));
    if (!ReadProcessMemory(process, remoteText, text, textSize - 1, nullptr)) break;
    rows.push_back(text);
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return rows;
}

int Run(const char* program) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string commandLine = std::string("\"") + program + "\"";
  if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    std::printf("cannot start %s: error %lu\n", program, GetLastError());
    return 1;
  }
  const ThreadHandle thread(info.hThread);
  const ProcessHandle process(info.hProcess);

  // The main window shows once its start (login, catalog, list) is done.
  ProcessWindows windows;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kStartLimitMs) {
    windows = WindowsOf(info.dwProcessId);
    if (windows.main) break;
    if (WaitForSingleObject(process.get(), 250) == WAIT_OBJECT_0) break;
  }
  int status = 0;
  if (windows.main) {
    std::printf("title: %s\n", WindowTitle(windows.main).c_str());
    const std::vector<std::string> rows = ListRows(process.get(), GetDlgItem(windows.main, IDC_PRODUCT_LIST));
    std::printf("items: %u\n", static_cast<unsigned>(rows.size()));
    for (const std::string& row : rows) std::printf("item: %s\n", row.c_str());
  } else {
    std::printf("no main window within %lu ms\n", kStartLimitMs);
    status = 1;
  }
  for (HWND other : windows.others) std::printf("other window: %s\n", WindowTitle(other).c_str());

  // Close what is open on top first (the store's notice), then the window.
  for (int round = 0; round < 20 && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT; ++round) {
    windows = WindowsOf(info.dwProcessId);
    for (HWND other : windows.others) PostMessageA(other, WM_CLOSE, 0, 0);
    if (windows.others.empty() && windows.main) PostMessageA(windows.main, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.get(), kEndLimitMs / 20);
  }
  if (WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
    std::printf("the agent did not end when closed\n");
    TerminateProcess(process.get(), 1);
    status = 1;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "save-login" && argc == 4) {
    AccountState account;
    account.customerEmail = argv[2];
    account.customerPassword = argv[3];
    return SaveCredentials(account) == 1 ? 0 : 1;
  }
  if (command == "run" && argc == 3) return Run(argv[2]);
  std::fprintf(stderr, "usage: installed_agent_probe save-login EMAIL PASSWORD | run PROGRAM\n");
  return 2;
}
