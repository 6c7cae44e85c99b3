// How long the window is frozen while a catalog of 10, 1000 and 2000
// products is fetched and listed, as at every Login and Logout. Runs the
// real main window against storesim (./run wbench); prints milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "account/account.h"
#include "account/credential_cipher.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/store_session.h"
#include "base/app_message_box.h"
#include "base/settings.h"
#include "base/shell.h"
#include "catalog/catalog.h"
#include "sim_control.h"

namespace {

const char kCatalogPath[] = "/v7udizaduv1.asp";
const int kRuns = 5;

// Products of a dozen categories, with descriptions and sale prices as a
// vendor's catalog has them.
std::string Catalog(int count) {
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < count; ++i) {
    const std::string id = "p" + std::to_string(i);
    records.push_back({id, "Product number " + std::to_string(i), "24.95", "", std::string(2000, 'd'),
                       std::string(150, 's'), "Category " + std::to_string(i % 12) + ",Other", "No", "", "",
                       "", "", i % 3 ? "" : "19.95", "", "01", "", "https://support.example/" + id, "",
                       "10|p1"});
  }
  return sim::CatalogReply(records);
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

int main() {
  // A saved login of an account that owns nothing, so no dialog opens and
  // every product is listed; no message waits for an answer.
  WriteSetting("email", "newcomer@example.com");
  WriteSetting("password", CredentialCipher("Harbour42", CipherDirection::kEncipher));
  SetMessageBoxHook([](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
  SetShellOpenHook([](HWND, const std::string&) { return true; });

  std::printf("%8s %14s %14s %8s\n", "products", "refresh (ms)", "fill (ms)", "rows");
  for (const int count : {10, 1000, 2000}) {
    sim::Reset();
    sim::SetNotice("", "");  // no notice dialog at the first paint
    const std::string reply = Catalog(count);
    sim::Script(kCatalogPath, "catalog", reply, kRuns + 1);
    TheSession() = StoreSession();
    const HWND window = CreateMainWindow(GetModuleHandleA(nullptr));
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    Pump();
    std::vector<double> refreshes, fills;
    for (int run = 0; run < kRuns; ++run) {
      LARGE_INTEGER start, fetched, filled;
      QueryPerformanceCounter(&start);
      // The login and catalog requests, the catalog read and parsed, and the
      // list filled.
      RefreshStore(TheSession());
      QueryPerformanceCounter(&fetched);
      FillProductList(TheSession().window.mainWindow, TheSession().catalog, TheSession().account, "");
      QueryPerformanceCounter(&filled);
      refreshes.push_back(Milliseconds(start, fetched));
      fills.push_back(Milliseconds(fetched, filled));
      Pump();
    }
    const int rows = static_cast<int>(SendDlgItemMessageA(window, 1118, 0x1004 /* LVM_GETITEMCOUNT */, 0, 0));
    std::printf("%8d %14.1f %14.1f %8d\n", count, Median(refreshes), Median(fills), rows);
    DestroyWindow(window);
    Pump();
  }
  SetMessageBoxHook(nullptr);
  SetShellOpenHook(nullptr);
  DeleteCredentials();
  return 0;
}
