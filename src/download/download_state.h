// Downloads as the window thread follows them. The worker never sees this:
// it gets a copy of what it needs when it starts (download_engine.h).
#pragma once

#include <string>

#include "download/download_files.h"

struct DownloadState {
  // Base folder for downloads: the setting "FolderPath", or the roaming
  // application-data folder.
  std::string downloadFolder;

  // Downloaded-file records and the file selector.
  std::string fallbackPath;
  std::string dataFilePath;
  std::string chosenFileName;

  int downloadAttempt = 0;
  // From the start of a download until the window has handled its end.
  bool downloadInHand = false;
  // The customer pressed Cancel: whatever ends the download is a Cancel.
  bool downloadCanceled = false;
  // A store refresh redrew the panel while the download ran: its end shows
  // the panel of the product now selected.
  bool panelRedrawnDuringDownload = false;
  std::string fileLinkReply;
  bool completionSeen = false;
  DownloadTarget downloadTarget;
};
