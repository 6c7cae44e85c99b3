// Shows the account dialog in edit mode for the demo store's account
// pilot@example.com, as the customer sees it after Edit Account, for
// screenshots of its layout. storesim must be running; the KESTRUM_STORE_*
// variables say where (as ./run sets them).
#include <windows.h>

#include "account/account_dialog.h"
#include "app/store_session.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  StoreSession& session = TheSession();
  session.window.instance = instance;
  session.vendor.storeReady = true;
  session.account.customerEmail = "pilot@example.com";
  session.account.customerPassword = "Tailwind88";
  session.account.accountKnown = true;
  OpenAccountEditor(session.window.instance, nullptr, session.vendor, session.account);
  return 0;
}
