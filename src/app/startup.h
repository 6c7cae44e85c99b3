// The startup sequence that fills the session and the main window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "account/account_state.h"
#include "net/vendor_state.h"

struct StoreSession;

// Prepares the vendor parameters of store requests. 1, or -1 when a value
// is unusable (nothing changes then).
int InitVendorParams(VendorState& vendor, AccountState& account, const std::string& vendorName,
                     const std::string& vendorId, const std::string& vendorPassword);

// Loads vendor, login, download folder and catalog, and fills the window.
// Posts the quit message when the store cannot be used.
void RefreshStore(StoreSession& session);

// Command "Select": asks for a new download folder, stores it, and quits so
// that the next start uses it.
void ChangeDownloadFolder(HWND window);

// Shows the shell's folder browser owned by owner; the chosen path, or
// empty. Tests replace it.
using FolderBrowser = std::function<std::string(HWND owner)>;
void SetFolderBrowserHook(FolderBrowser browser);
