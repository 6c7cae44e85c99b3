// The startup sequence that fills the session and the main window.
#pragma once

#include <functional>
#include <string>

struct StoreSession;

// Prepares the vendor parameters of store requests. 1, or -1 when a value
// is unusable (nothing changes then).
int InitVendorParams(StoreSession& session, const std::string& vendorName,
                     const std::string& vendorId, const std::string& vendorPassword);

// Loads vendor, login, download folder and catalog, and fills the window.
// Posts the quit message when the store cannot be used.
void RefreshStore(StoreSession& session);

// Command "Select": asks for a new download folder, stores it, and quits so
// that the next start uses it.
void ChangeDownloadFolder(StoreSession& session);

// Shows the shell's folder browser; the chosen path, or empty. Tests replace it.
using FolderBrowser = std::function<std::string(StoreSession& session)>;
void SetFolderBrowserHook(FolderBrowser browser);
