// Downloads against storesim's file servers: the state table of the main
// window, the retry on the secondary server, the record file and the file
// status, the file selector, the file link and post-processing requests,
// and the file server faults.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "account/account.h"
#include "agent_fixture.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "base/app_message_box.h"
#include "base/shell.h"
#include "cart/cart.h"
#include "catalog/catalog.h"
#include "download/download_engine.h"
#include "download/download_files.h"
#include "download/download_status.h"
#include "download/file_link.h"
#include "download/file_records.h"
#include "download/overlapped_writer.h"
#include "net/store_address.h"
#include "resource.h"
#include "silent_server.h"
#include "sim_control.h"

namespace {

using Texts = std::vector<std::string>;

const char kCatalogPath[] = "/v7udizaduv1.asp";
const char kLinkPath[] = "/k7getfile.asp";
const char kFilePath[] = "/sendfile.php";
const char kPostProcessPath[] = "/vendorscripts/calder/postprocess.asp";
const char kLinkReply[] = "ok|calder|tundra|2.2|F77";
const char kRetryMessage[] =
    "Error downloading file. Please try again soon or contact support if you keep getting this error.";

// Bytes that show where they came from: a shifted or doubled part shows up.
std::string FileBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

std::string Range(std::size_t first, std::size_t last, const std::string& total) {
  return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + total;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Record(const std::string& id, const std::string& fileName, const std::string& size,
                   const std::string& postProcess = "0", const std::string& serial = "SER-1") {
  return id + "*Bought title*" + fileName + "*2.2*" + size + "*f5*f6*CERT-" + id + "*" + serial +
         "*01*f10*19.95*" + postProcess + "*ORD-" + id;
}

class DownloadTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    SetDownloadReceiveTimeout(3000);
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    folder = std::string(temp) + "kestrum-download-test";
    vendorFolder = folder + "\\KestrumPurchase\\calder";
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
  }

  void TearDown() override {
    CancelDownload();
    WaitForDownloadWorker(10000);
    if (window) KillTimer(window, IDT_DOWNLOAD_POLL);
    AgentTest::TearDown();
    RemoveTree(folder);
  }

  static void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string child = path + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(child);
        else
          DeleteFileA(child.c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
  }

  // The agent logged in as an owner of these purchase records, with the
  // first product selected.
  void StartOwning(const Texts& records) {
    sim::Script(
        kCatalogPath, "catalog",
        TestCatalog({{"tundra", "AT-4 Tundra"}, {"glen", "Glenmoor Scenery"}, {"signal", "Signal Box"}}));
    StartAgent();
    session().downloads.downloadFolder = folder;
    session().account.loggedIn = true;
    session().account.shoppingEnabled = true;
    session().account.customerEmail = "pilot@example.com";
    session().account.customerPassword = "Tailwind88";
    session().account.purchases = {"success*Robin*x*0.07*1"};
    session().account.purchases.insert(session().account.purchases.end(), records.begin(), records.end());
    FillProductList(session().window.mainWindow, session().catalog, session().account, "");
    Pump();
    SelectRow(0);
    messages.clear();
  }

  void SelectRow(int row) {
    const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
  }

  void ChooseFile(int item) {
    SendDlgItemMessageA(window, IDC_FILE_SELECTOR, CB_SETCURSEL, item, 0);
    Command(IDC_FILE_SELECTOR, CBN_SELCHANGE);
  }

  // One timer tick, without letting the window's own timer in.
  void Tick() { SendMessageA(window, WM_TIMER, IDT_DOWNLOAD_POLL, 0); }

  // Lets the worker end, then ticks until the timer has stopped (at most n ticks).
  void RunToEnd(int ticks = 6) {
    for (int i = 0; i < ticks; ++i) {
      ASSERT_TRUE(WaitForDownloadWorker(20000));
      if (!TimerRunning()) return;
      Tick();
    }
  }

  // Whether timer IDT_DOWNLOAD_POLL is still set: killing it again says so.
  bool TimerRunning() {
    if (!KillTimer(window, IDT_DOWNLOAD_POLL)) return false;
    SetTimer(window, IDT_DOWNLOAD_POLL, 500, nullptr);
    return true;
  }

  // A row of the state table: each control enabled (true) or disabled.
  void ExpectEnabled(std::initializer_list<std::pair<int, bool>> states) {
    for (const auto& state : states)
      EXPECT_EQ(Enabled(state.first), state.second) << "control " << state.first;
  }

  // Presses Download File and follows it to its end: the whole file opened
  // and recorded, or the one message and nothing left on disk.
  void DownloadToEnd(bool completes) {
    Command(IDC_DOWNLOAD_FILE);
    RunToEnd();
    EXPECT_FALSE(TimerRunning());
    ExpectEnabled({{IDC_PRODUCT_LIST, true}, {IDC_CANCEL_DOWNLOAD, false}});
    if (completes) {
      EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
      EXPECT_EQ(opened, Texts{DataPath()});
      EXPECT_TRUE(Exists(DataPath() + ".cfg"));
    } else {
      EXPECT_EQ(MessageTexts(), Texts{kRetryMessage});
      EXPECT_FALSE(Exists(DataPath()));
      EXPECT_FALSE(Exists(DataPath() + ".cfg"));
      EXPECT_TRUE(opened.empty());
      ExpectEnabled({{IDC_DOWNLOAD_FILE, true}, {IDC_OPEN_DOWNLOADED_FILE, false}});
      EXPECT_EQ(session().downloads.downloadAttempt, 2);
    }
  }

  int ProgressPosition() const {
    return static_cast<int>(SendDlgItemMessageA(window, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0));
  }

  void ServeWhole(const std::string& listener, const std::string& bytes) {
    sim::ScriptReply(listener, kFilePath, 206, {Range(0, bytes.size() - 1, std::to_string(bytes.size()))},
                     bytes);
  }

  std::string DataPath(const std::string& name = "tundra.zip") const { return vendorFolder + "\\" + name; }

  std::string folder;
  std::string vendorFolder;
};

TEST_F(DownloadTest, ACompletedDownloadIsRecordedThenOpenedOneTickLater) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  EXPECT_EQ(ControlText(IDC_FILE_STATUS),
            "File: tundra.zip\r\nFile Size: 2.92 KB\r\nAvailable Version: 2.2\r\nStatus: Not Downloaded");
  EXPECT_FALSE(Enabled(IDC_OPEN_DOWNLOADED_FILE));

  const std::string bytes = FileBytes(3000);
  sim::Script(kLinkPath, "", kLinkReply);
  ServeWhole("files1", bytes);
  // Left over from an earlier download: a start clears it, so that the first
  // tick notes the completion instead of finishing at once.
  session().downloads.completionSeen = true;
  Command(IDC_DOWNLOAD_FILE);

  // Running: the choice of product and file is held still.
  ExpectEnabled({{IDC_DOWNLOAD_PROGRESS, true},
                 {IDC_DOWNLOAD_FILE, false},
                 {IDC_CANCEL_DOWNLOAD, true},
                 {IDC_OPEN_DOWNLOADED_FILE, false},
                 {IDC_PRODUCT_LIST, false},
                 {IDC_CATEGORY_FILTER, false},
                 {IDC_FILE_SELECTOR, false},
                 {IDC_SELECT_FOLDER, false}});
  EXPECT_EQ(ControlText(IDC_FILE_STATUS), "File: tundra.zip\r\nFile Size: 2.92 KB");

  // Completed, noted: the record is written, nothing is opened yet.
  ASSERT_TRUE(WaitForDownloadWorker(20000));
  Tick();
  EXPECT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Download Completed");
  EXPECT_EQ(ProgressPosition(), 100);
  ExpectEnabled({{IDC_CANCEL_DOWNLOAD, true}, {IDC_PRODUCT_LIST, false}});
  EXPECT_TRUE(opened.empty());
  const std::string record = ReadFileText(DataPath() + ".cfg");
  const RecordLines lines = ReadRecordLines(record);
  EXPECT_EQ(lines.lines[0], "k7product=Bought title");
  EXPECT_EQ(lines.lines[1], "k7productid=tundra");
  EXPECT_EQ(lines.lines[2], "filename=tundra.zip");
  EXPECT_EQ(lines.lines[3].size(), std::string("date=Thu Mar 05 07:08:09 2026").size());
  EXPECT_EQ(lines.lines[4], "version=2.2");
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 5);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\r'), 5);

  // Finished: the file is opened and the panel shows what was downloaded.
  Tick();
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(opened, Texts{DataPath()});
  EXPECT_EQ(ReadFileText(DataPath()), bytes);
  EXPECT_EQ(ProgressPosition(), 0);
  ExpectEnabled({{IDC_DOWNLOAD_PROGRESS, false},
                 {IDC_DOWNLOAD_FILE, false},
                 {IDC_CANCEL_DOWNLOAD, false},
                 {IDC_OPEN_FILE_FOLDER, true},
                 {IDC_PRODUCT_LIST, true},
                 {IDC_CATEGORY_FILTER, true},
                 {IDC_OPEN_DOWNLOADED_FILE, true},
                 {IDC_SELECT_FOLDER, true}});
  EXPECT_EQ(ControlText(IDC_FILE_STATUS), "File: tundra.zip\r\nDownloaded on: " + lines.lines[3].substr(5) +
                                              "\r\nVersion Downloaded: 2.2\r\nAvailable Version: 2.2");
  EXPECT_TRUE(messages.empty()) << MessageTexts()[0];

  const auto links = sim::Log(kLinkPath);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(
      links[0].body,
      "vid=calder&vpwd=Rt5kW2pq&login=pilot@example.com&password=Tailwind88&pid=tundra&version=2.11&qs=2");
  const auto files = sim::Log(kFilePath, "files1");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].query, "id=F77");
  EXPECT_EQ(files[0].Header("Range"), "bytes=0-");

  // Open Downloaded File opens it again; Open File Folder the vendor folder.
  opened.clear();
  Command(IDC_OPEN_DOWNLOADED_FILE);
  Command(IDC_OPEN_FILE_FOLDER);
  EXPECT_EQ(opened, (Texts{DataPath(), vendorFolder}));
}

// On a shared computer the next person sees what the window shows: after
// Logout nothing of the previous customer is left behind the Login dialog.
TEST_F(DownloadTest, LogoutLeavesNothingOfTheCustomerOnScreenBeforeTheLoginDialog) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  sim::Script(kLinkPath, "", kLinkReply);
  ServeWhole("files1", FileBytes(3000));
  DownloadToEnd(true);
  ASSERT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Download Completed");
  ASSERT_NE(ControlText(IDC_ORDER_INFO).find("CERT-tundra"), std::string::npos);
  ASSERT_EQ(ListRows()[0][0], "* AT-4 Tundra");

  dialogs.Clear();
  std::vector<std::vector<std::string>> rows;
  Texts texts;
  SelectedProduct selected;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    rows = ListRows();
    for (const int id : {IDC_ORDER_INFO, IDC_FILE_STATUS, IDC_FILE_SELECTOR_STATUS,
                         IDC_DOWNLOAD_PROGRESS_TEXT, IDC_PRODUCT_TITLE})
      texts.push_back(ControlText(id));
    texts.push_back(std::to_string(ProgressPosition()));
    selected = session().page.selected;
    user.Click(IDCANCEL);
  });
  messages.clear();
  answers = {IDYES, IDOK};
  Command(IDC_LOGOUT);
  ASSERT_EQ(dialogs.Templates(), std::vector<int>{IDD_LOGIN});
  for (const auto& row : rows) EXPECT_NE(row[0].rfind("* ", 0), 0u) << row[0];
  EXPECT_EQ(texts, (Texts{"", "File Status:", "File Status:", "Download Progress", "", "0"}));
  EXPECT_EQ(selected.orderNumber, "");
  EXPECT_EQ(selected.certificate, "");
  EXPECT_EQ(selected.serialNumber, "");
  EXPECT_EQ(selected.fileName, "");
}

TEST_F(DownloadTest, ProgressTextWhileTheWorkerRuns) {
  StartOwning({Record("tundra", "tundra.zip", "2048")});
  session().downloads.downloadTarget.fileSizeText = "2.00 KB";
  DownloadJob& job = TheDownloadJob();
  job.running = true;
  job.PublishStatus("50,00000000|2048|2.00 KB/sec|1 Sec|Downloading");
  session().downloads.completionSeen = true;
  Tick();
  job.running = false;
  EXPECT_EQ(ProgressPosition(), 50);
  EXPECT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Remaining: 1 Sec (1.00 KB of 2.00 KB) 2.00 KB/sec");
  EXPECT_FALSE(session().downloads.completionSeen);
}

TEST_F(DownloadTest, CancelRemovesThePartialFileAndFreesTheControls) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  session().downloads.downloadTarget.dataPath = DataPath();
  CreateDirectoryA((folder + "\\KestrumPurchase").c_str(), nullptr);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  WriteFileText(DataPath(), "partial");
  SetTimer(window, IDT_DOWNLOAD_POLL, 500, nullptr);
  TheDownloadJob().running = false;
  TheDownloadJob().PublishStatus("10.00000000|3000|1.00 KB/sec|3 Sec|Canceled");
  Tick();
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Download Canceled");
  EXPECT_FALSE(Exists(DataPath()));
  ExpectEnabled({{IDC_DOWNLOAD_FILE, true},
                 {IDC_CANCEL_DOWNLOAD, false},
                 {IDC_OPEN_FILE_FOLDER, false},
                 {IDC_PRODUCT_LIST, true}});
  EXPECT_EQ(ControlText(IDC_FILE_STATUS),
            "File: tundra.zip\r\nFile Size: 2.92 KB\r\nAvailable Version: 2.2\r\nStatus: Not Downloaded");
  EXPECT_TRUE(opened.empty());
}

TEST_F(DownloadTest, QuittingDuringADownloadAsksAndRemovesThePartialFile) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  session().downloads.downloadTarget.dataPath = DataPath();
  CreateDirectoryA((folder + "\\KestrumPurchase").c_str(), nullptr);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  WriteFileText(DataPath(), "partial");
  TheDownloadJob().running = true;

  answers = {IDNO};
  Command(IDC_EXIT);
  EXPECT_FALSE(quitPosted);
  EXPECT_TRUE(TheDownloadJob().running);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Download in Progress");

  answers = {IDYES};
  Command(IDCANCEL);
  EXPECT_TRUE(quitPosted);
  EXPECT_FALSE(TheDownloadJob().running);
  EXPECT_FALSE(Exists(DataPath()));
}

TEST_F(DownloadTest, ADownloadThatEndsWholeWhileQuitIsAskedIsKeptWithItsRecord) {
  StartOwning({Record("tundra", "tundra.zip", "5")});
  DownloadTarget& target = session().downloads.downloadTarget;
  target.productId = "tundra";
  target.title = "AT-4 Tundra";
  target.fileName = "tundra.zip";
  target.version = "2.2";
  target.dataPath = DataPath();
  CreateDirectoryA((folder + "\\KestrumPurchase").c_str(), nullptr);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  WriteFileText(DataPath(), "whole");
  TheDownloadJob().running = true;
  session().downloads.downloadInHand = true;
  // The worker finishes while the question is open.
  SetMessageBoxHook([](HWND, const std::string&, const std::string&, UINT) {
    TheDownloadJob().PublishStatus("100|0 Sec|5|N/A|Completed");
    TheDownloadJob().running = false;
    return IDYES;
  });
  Command(IDC_EXIT);
  EXPECT_TRUE(quitPosted);
  EXPECT_EQ(ReadFileText(DataPath()), "whole");
  EXPECT_TRUE(Exists(DataPath() + ".cfg"));
}

TEST_F(DownloadTest, AFailedFirstAttemptResumesOnTheSecondaryServerWithoutAMessage) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  const std::string bytes = FileBytes(3000);
  sim::Script(kLinkPath, "", kLinkReply);
  // The primary server breaks off after 1000 of the 3000 bytes.
  sim::DropAfter("files1", kFilePath, 206, {Range(0, 2999, "3000")}, bytes.substr(0, 1000), 3000);
  sim::ScriptReply("files2", kFilePath, 206, {Range(1000, 2999, "3000")}, bytes.substr(1000));
  Command(IDC_DOWNLOAD_FILE);
  // Retrying: the tick that sees the error starts the second attempt at once.
  ASSERT_TRUE(WaitForDownloadWorker(20000));
  Tick();
  EXPECT_EQ(session().downloads.downloadAttempt, 1);
  ExpectEnabled({{IDC_DOWNLOAD_FILE, false}, {IDC_CANCEL_DOWNLOAD, true}, {IDC_PRODUCT_LIST, false}});
  RunToEnd();

  EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
  EXPECT_EQ(ReadFileText(DataPath()), bytes);
  EXPECT_EQ(opened, Texts{DataPath()});
  EXPECT_EQ(session().downloads.downloadAttempt, 0);
  const auto retry = sim::Log(kFilePath, "files2");
  ASSERT_EQ(retry.size(), 1u);
  EXPECT_EQ(retry[0].Header("Range"), "bytes=1000-");
  EXPECT_EQ(retry[0].query, "id=F77");
  // The kept file link is used again.
  EXPECT_EQ(sim::Log(kLinkPath).size(), 1u);
}

// The fault matrix: what each pair of answers from the two file servers
// leaves on disk and on screen.
struct FaultCase {
  const char* name;
  std::function<void(const std::string& bytes)> serve;
  bool completes;
};

TEST_F(DownloadTest, FileServerFaultsNeverLeaveATruncatedOrForeignFileLookingDownloaded) {
  const std::string bytes = FileBytes(3000);
  const std::string page = "<html><body>Not Found</body></html>";
  const std::string total = std::to_string(bytes.size());
  const auto cut = [&](const char* listener, std::size_t keep) {
    sim::DropAfter(listener, kFilePath, 206, {Range(0, bytes.size() - 1, total)}, bytes.substr(0, keep),
                   3000);
  };
  const FaultCase cases[] = {
      {"both servers break off",
       [&](const std::string&) {
         cut("files1", 1000);
         cut("files2", 1000);
       },
       false},
      {"404 pages",
       [&](const std::string&) {
         sim::ScriptReply("files1", kFilePath, 404, {}, page, 1);
         sim::ScriptReply("files2", kFilePath, 404, {}, page, 1);
       },
       false},
      {"500 then whole",
       [&](const std::string& b) {
         sim::ScriptReply("files1", kFilePath, 500, {}, page, 1);
         ServeWhole("files2", b);
       },
       true},
      {"range ignored on the retry",
       [&](const std::string& b) {
         cut("files1", 1000);
         sim::ScriptReply("files2", kFilePath, 200, {}, b, 1);
       },
       true},
      {"more bytes than the total",
       [&](const std::string& b) {
         sim::ScriptReply("files1", kFilePath, 206, {Range(0, 1999, "2000")}, b, 1);
         sim::ScriptReply("files2", kFilePath, 206, {Range(0, 1999, "2000")}, b, 1);
       },
       false},
      {"star total",
       [&](const std::string& b) {
         sim::ScriptReply("files1", kFilePath, 206, {"Content-Range: bytes 0-2999/*"}, b, 1);
       },
       true},
      {"total of 30 digits",
       [&](const std::string& b) {
         sim::ScriptReply("files1", kFilePath, 206, {"Content-Range: bytes 0-2999/" + std::string(30, '9')},
                          b, 1);
       },
       true},
      {"primary refuses the connection",
       [&](const std::string& b) {
         sim::Drop(kFilePath, "", 1);
         ServeWhole("files2", b);
       },
       true},
  };
  StartOwning({Record("tundra", "tundra.zip", total)});
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    messages.clear();
    opened.clear();
    RemoveTree(vendorFolder);
    sim::Script(kLinkPath, "", kLinkReply);
    c.serve(bytes);
    DownloadToEnd(c.completes);
    if (c.completes) {
      EXPECT_EQ(ReadFileText(DataPath()), bytes);
    }
  }
}

// text as the ANSI code page writes it: the bytes a store of this code page
// sends; empty when the code page has no bytes for it.
std::string AnsiText(const std::wstring& text) {
  BOOL lost = FALSE;
  char bytes[64] = {};
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, bytes, sizeof bytes,
                                       nullptr, &lost);
  return size > 0 && !lost ? std::string(bytes) : std::string();
}

TEST_F(DownloadTest, ANameThatWouldLeaveTheFolderWritesNothing) {
  Texts names = {"..\\..\\evil.exe", "C:evil.exe", "NUL.zip", "evil.exe:stream", "dots...", "..", "."};
  // The superscript devices arrive as the code page's bytes (0xB9 for the
  // superscript one in code page 1252).
  for (const wchar_t* device : {L"COM\u00B9.zip", L"COM\u00B2", L"LPT\u00B3.exe"}) {
    const std::string bytes = AnsiText(device);
    if (!bytes.empty()) names.push_back(bytes);
  }
  ASSERT_EQ(names.size(), 10u) << "code page " << GetACP() << " writes no superscripts";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    sim::Reset();
    messages.clear();
    if (window) DestroyWindow(window);
    window = nullptr;
    StartOwning({Record("tundra", name, "3000")});
    Command(IDC_DOWNLOAD_FILE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("cannot be used"), std::string::npos);
    EXPECT_TRUE(sim::Log(kLinkPath).empty());
    EXPECT_FALSE(Exists(folder + "\\KestrumPurchase"));
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
    Command(IDC_OPEN_DOWNLOADED_FILE);
    EXPECT_TRUE(opened.empty());
  }
}

// Two dots inside a name are no path element: such files download.
TEST_F(DownloadTest, TwoDotsInsideANameAreAnOrdinaryName) {
  for (const char* name : {"wx..1.4.dat", "v1..2.zip"}) {
    SCOPED_TRACE(name);
    sim::Reset();
    messages.clear();
    opened.clear();
    if (window) DestroyWindow(window);
    window = nullptr;
    StartOwning({Record("tundra", name, "3000")});
    sim::Script(kLinkPath, "", kLinkReply);
    ServeWhole("files1", FileBytes(3000));
    Command(IDC_DOWNLOAD_FILE);
    RunToEnd();
    EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
    EXPECT_EQ(ReadFileText(DataPath(name)), FileBytes(3000));
    EXPECT_EQ(opened, Texts{DataPath(name)});
    EXPECT_TRUE(Exists(DataPath(name) + ".cfg"));
  }
}

// A file whose record file ("name.cfg") would not fit the path limit is
// refused before anything is asked: downloaded, it would show no record.
TEST_F(DownloadTest, AFilePathWithoutRoomForItsRecordIsRefused) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  const std::size_t tail = std::string("\\KestrumPurchase\\calder\\tundra.zip").size();
  for (const std::size_t length : {255u, 256u, 259u}) {
    SCOPED_TRACE(length);
    session().downloads.downloadFolder = "C:\\" + std::string(length - tail - 3, 'd');
    ASSERT_EQ(
        DataFilePath(session().downloads.downloadFolder, session().vendor.vendorId, "tundra.zip").size(),
        length);
    messages.clear();
    sim::Script(kLinkPath, "", "Error:nothing");
    Command(IDC_DOWNLOAD_FILE);
    const bool refused =
        !messages.empty() && messages[0].text.find("longer than 255 characters") != std::string::npos;
    EXPECT_EQ(refused, length > 255);
    EXPECT_EQ(sim::Log(kLinkPath).empty(), length > 255);
    sim::Reset();
  }
}

// The vendor folder holds every product's files: a product file named like
// another file's record ("tundra.zip.cfg" of another product) is data, never
// taken for that record.
TEST_F(DownloadTest, AProductFileWhereARecordGoesIsNeverDeletedAsTheRecord) {
  StartOwning({Record("tundra", "tundra.zip", "3000"), Record("glen", "tundra.zip.cfg", "2000")});
  CreateDirectoryA((folder + "\\KestrumPurchase").c_str(), nullptr);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  const std::string productFile = FileBytes(2000);
  WriteFileText(DataPath("tundra.zip.cfg"), productFile);
  SelectRow(1);
  SelectRow(0);
  ASSERT_EQ(session().page.selected.fileName, "tundra.zip");
  // Not a record: tundra.zip is not downloaded.
  const std::string status = ControlText(IDC_FILE_STATUS);
  EXPECT_NE(status.find("Status: Not Downloaded"), std::string::npos) << status;
  WriteFileText(DataPath(), "old file");

  // tundra.zip cannot have its record: refused before anything is asked or deleted.
  messages.clear();
  Command(IDC_DOWNLOAD_FILE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("\"tundra.zip.cfg\""), std::string::npos) << messages[0].text;
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_TRUE(sim::Log(kLinkPath).empty());
  EXPECT_FALSE(TheDownloadJob().running);
  EXPECT_TRUE(ReadFileText(DataPath("tundra.zip.cfg")) == productFile);
  EXPECT_EQ(ReadFileText(DataPath()), "old file");
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));

  // Completion never writes a record over it either.
  DownloadTarget tundra;
  tundra.productId = "tundra";
  tundra.fileName = "tundra.zip";
  tundra.dataPath = DataPath();
  EXPECT_FALSE(WriteDownloadRecord(tundra));
  EXPECT_TRUE(ReadFileText(DataPath("tundra.zip.cfg")) == productFile);

  // The product file named ".cfg" downloads as any other, with a record of its own.
  SelectRow(1);
  ASSERT_EQ(session().page.selected.fileName, "tundra.zip.cfg");
  messages.clear();
  answers = {IDYES};
  sim::Script(kLinkPath, "", "ok|calder|glen|2.2|G1");
  const std::string newer = FileBytes(2500);
  ServeWhole("files1", newer);
  Command(IDC_DOWNLOAD_FILE);
  RunToEnd();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "File Already Exists");
  EXPECT_TRUE(ReadFileText(DataPath("tundra.zip.cfg")) == newer);
  EXPECT_EQ(ReadFileText(DataPath("tundra.zip.cfg.cfg")).substr(0, 10), "k7product=");
  EXPECT_EQ(opened, Texts{DataPath("tundra.zip.cfg")});
}

TEST_F(DownloadTest, AnExistingFileIsKeptWhenTheAnswerIsNo) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  CreateDirectoryA((folder + "\\KestrumPurchase").c_str(), nullptr);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  WriteFileText(DataPath(), "old file");
  WriteFileText(DataPath() + ".cfg", "k7product=Old\r\n");
  answers = {IDNO};
  Command(IDC_DOWNLOAD_FILE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "File Already Exists");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(ReadFileText(DataPath()), "old file");
  EXPECT_EQ(ReadFileText(DataPath() + ".cfg"), "k7product=Old\r\n");
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
  EXPECT_FALSE(Enabled(IDC_CANCEL_DOWNLOAD));
  EXPECT_TRUE(sim::Log(kLinkPath).empty());
}

TEST_F(DownloadTest, AFailedFileLinkOrStartLeavesTheOldRecordAndTheButtons) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  CreateDirectoryA((folder + "\\KestrumPurchase").c_str(), nullptr);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  WriteFileText(DataPath() + ".cfg", "k7product=Old\r\n");
  sim::Script(kLinkPath, "", "Error: not owned");
  Command(IDC_DOWNLOAD_FILE);
  EXPECT_EQ(MessageTexts(),
            Texts{"There was an error initializing the download. Please try again shortly or contact "
                  "support if you keep getting this error."});
  EXPECT_TRUE(Exists(DataPath() + ".cfg"));
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
  EXPECT_TRUE(Enabled(IDC_PRODUCT_LIST));
  EXPECT_FALSE(Enabled(IDC_CANCEL_DOWNLOAD));

  // The engine refuses while another download runs: the buttons come back.
  messages.clear();
  sim::Script(kLinkPath, "", kLinkReply);
  TheDownloadJob().running = true;
  Command(IDC_DOWNLOAD_FILE);
  TheDownloadJob().running = false;
  EXPECT_EQ(MessageTexts(),
            Texts{"Error downloading file. Please contact support if you keep getting this message."});
  EXPECT_TRUE(Exists(DataPath() + ".cfg"));
  ExpectEnabled({{IDC_DOWNLOAD_FILE, true},
                 {IDC_CANCEL_DOWNLOAD, false},
                 {IDC_PRODUCT_LIST, true},
                 {IDC_FILE_SELECTOR, true}});
}

TEST_F(DownloadTest, TheSecondFileOfSeveralAsksForItsIndexAndShowsItsStatus) {
  StartOwning({Record("glen", "glen-base.zip:2000/glen-hd.zip:1500/glen-extra.zip:10", "0")});
  EXPECT_EQ(ComboEntries(IDC_FILE_SELECTOR),
            (Texts{"Select File...", "glen-base.zip", "glen-hd.zip", "glen-extra.zip"}));
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD_FILE));
  ChooseFile(2);
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
  EXPECT_TRUE(Visible(IDC_FILE_SELECTOR_STATUS));
  EXPECT_EQ(ControlText(IDC_FILE_SELECTOR_STATUS),
            "File Size: 1.46 KB\r\nAvailable Version: 2.2\r\nStatus: Not Downloaded");

  const std::string bytes = FileBytes(1500);
  sim::Script(kLinkPath, "", "ok|calder|glen|2.2|G2");
  ServeWhole("files1", bytes);
  Command(IDC_DOWNLOAD_FILE);
  EXPECT_EQ(ControlText(IDC_FILE_SELECTOR_STATUS), "glen-hd.zip\r\nFile Size: 1.46 KB");
  RunToEnd();
  EXPECT_EQ(ReadFileText(DataPath("glen-hd.zip")), bytes);
  const auto links = sim::Log(kLinkPath);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_NE(links[0].body.find("&pid=glen:1&version="), std::string::npos);
  EXPECT_EQ(ControlText(IDC_FILE_SELECTOR_STATUS).substr(0, 15), "Downloaded on: ");

  // "Select File..." disables the buttons again.
  ChooseFile(0);
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD_FILE));
  EXPECT_FALSE(Enabled(IDC_CANCEL_DOWNLOAD));
  EXPECT_FALSE(Enabled(IDC_OPEN_DOWNLOADED_FILE));
  EXPECT_EQ(ControlText(IDC_FILE_SELECTOR_STATUS), "File Status: Select a File...");

  // Shown again after another product, the file chosen before can be chosen again.
  ChooseFile(2);
  SelectRow(1);
  SelectRow(0);
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD_FILE));
  ChooseFile(2);
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
  EXPECT_EQ(ControlText(IDC_FILE_SELECTOR_STATUS).substr(0, 15), "Downloaded on: ");
}

TEST_F(DownloadTest, PostProcessingIsAskedBeforeEachDownloadAndAFailureOnlyWarns) {
  StartOwning({Record("signal", "signal.zip", "100", "1", "")});
  sim::Script(kPostProcessPath, "postprocess", "failure");
  sim::Script(kLinkPath, "", kLinkReply);
  ServeWhole("files1", FileBytes(100));
  Command(IDC_DOWNLOAD_FILE);
  RunToEnd();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Important Information");
  EXPECT_EQ(ReadFileText(DataPath("signal.zip")), FileBytes(100));
  const auto posts = sim::Log(kPostProcessPath);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(
      posts[0].body,
      "action=postprocess&email=pilot@example.com&password=Tailwind88&vendorid=calder&ordernum=ORD-signal"
      "&productid=signal&data=&version=2.11&qs=2");

  // "success" and more text confirms.
  sim::Script(kPostProcessPath, "postprocess", "success: noted");
  EXPECT_EQ(VendorPostProcess(session().vendor, session().account, "ORD-1", "signal", "S"),
            kPostProcessConfirmed);
  EXPECT_EQ(VendorPostProcess(session().vendor, session().account, "", "signal", "S"), kPostProcessNoOrder);
  EXPECT_EQ(VendorPostProcess(session().vendor, session().account, "ORD-1", "", "S"), kPostProcessNoProduct);
}

TEST_F(DownloadTest, FileLinkNeedsAKeyAndALogin) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  session().downloads.fileLinkReply = "stale";
  EXPECT_EQ(
      RequestFileLink(session().window, session().vendor, session().account, session().downloads, "abc"),
      kFileLinkRefused);
  EXPECT_EQ(session().downloads.fileLinkReply, "");
  EXPECT_TRUE(sim::Log(kLinkPath).empty());

  session().account.customerPassword = "short";
  dialogs.Clear();
  EXPECT_EQ(
      RequestFileLink(session().window, session().vendor, session().account, session().downloads, "tundra"),
      kFileLinkNoLogin);
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{IDD_LOGIN});
  EXPECT_EQ(session().downloads.fileLinkReply, "");
  EXPECT_TRUE(sim::Log(kLinkPath).empty());

  session().account.customerPassword = "Tailwind88";
  sim::Script(kLinkPath, "", std::string(150, 'x'));
  EXPECT_EQ(
      RequestFileLink(session().window, session().vendor, session().account, session().downloads, "tundra"),
      150);
  EXPECT_EQ(session().downloads.fileLinkReply, std::string(99, 'x'));
}

// A file id that would change the file server request (a line break, a
// blank, a fragment) is a file link error: nothing is requested.
TEST_F(DownloadTest, AFileIdOfUnsafeCharactersRequestsNothing) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  for (const char* id : {"F77\r\nX-Evil: 1", "F77\n", "F77 HTTP/1.0", "F77#top"}) {
    SCOPED_TRACE(id);
    sim::Reset();
    messages.clear();
    sim::Script(kLinkPath, "", std::string("ok|calder|tundra|2.2|") + id);
    ServeWhole("files1", FileBytes(3000));
    Command(IDC_DOWNLOAD_FILE);
    EXPECT_EQ(MessageTexts(),
              Texts{"There was an error initializing the download. Please try again shortly or contact "
                    "support if you keep getting this error."});
    EXPECT_FALSE(TheDownloadJob().running);
    EXPECT_TRUE(sim::Log(kFilePath).empty());
    EXPECT_FALSE(Exists(DataPath()));
    ExpectEnabled({{IDC_DOWNLOAD_FILE, true}, {IDC_CANCEL_DOWNLOAD, false}, {IDC_PRODUCT_LIST, true}});
  }
}

TEST_F(DownloadTest, OpenButtonsFallBackAndSayWhenTheFileIsMissing) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  SetShellOpenHook([this](HWND, const std::string& target) {
    opened.push_back(target);
    return target == folder;
  });
  Command(IDC_OPEN_FILE_FOLDER);
  EXPECT_EQ(opened, (Texts{vendorFolder, folder}));
  opened.clear();
  Command(IDC_OPEN_DOWNLOADED_FILE);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(MessageTexts(),
            Texts{"There was an error locating the product download. Please re-download the software."});

  // The record's first line names the fallback; a title that leaves the
  // folder ("\..\..\") is never opened, even where a file stands.
  CreateDirectoryA((folder + "\\KestrumPurchase").c_str(), nullptr);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  WriteFileText(folder + "\\KestrumPurchase\\elsewhere.txt", "not the product");
  WriteFileText(DataPath() + ".cfg", "k7product=\\..\\..\\elsewhere.txt\r\nk7productid=tundra\r\n");
  ShowFileStatus(session().window.mainWindow, session().vendor, session().downloads, session().page,
                 session().catalog);
  opened.clear();
  messages.clear();
  Command(IDC_OPEN_DOWNLOADED_FILE);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(MessageTexts().size(), 1u);
}

// The engine without the window.
TEST_F(DownloadTest, EngineRefusesWhileRunningAndShortArguments) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  const std::string url = "http://" + CurrentStoreAddresses().filesPrimary + "/sendfile.php?id=F77";
  TheDownloadJob().running = true;
  EXPECT_EQ(StartDownload(true, folder, url, "file.zip", 0, StartMode::kFresh), kStartRefusedRunning);
  TheDownloadJob().running = false;
  EXPECT_EQ(StartDownload(true, folder, url, "a.z", 0, StartMode::kFresh), kStartFailed);
  EXPECT_EQ(StartDownload(true, "C:\\", url, "file.zip", 0, StartMode::kFresh), kStartFailed);
  EXPECT_EQ(StartDownload(true, folder, "htt", "file.zip", 0, StartMode::kFresh), kStartFailed);
  EXPECT_EQ(StartDownload(false, folder, url, "file.zip", 0, StartMode::kFresh), kStartFailed);
  EXPECT_EQ(StartDownload(true, folder, url, std::string(300, 'f'), 0, StartMode::kFresh), kStartFailed);

  // A local file already as long as the total: complete without a read.
  WriteFileText(folder + "\\whole.zip", FileBytes(1000));
  sim::ScriptReply("files1", kFilePath, 416, {"Content-Range: bytes */1000"}, "");
  ASSERT_EQ(StartDownload(true, folder, url, "whole.zip", 1000, StartMode::kResume), kStarted);
  ASSERT_TRUE(WaitForDownloadWorker(20000));
  std::string status;
  EXPECT_FALSE(ReadDownloadStatus(status));
  EXPECT_EQ(status, "100|0 Sec|1000|N/A|Completed");
  EXPECT_EQ(TheDownloadJob().bytesDone, 1000u);

  // A total of 0: complete at once, and with nothing in the file, no data.
  sim::ScriptReply("files1", kFilePath, 206, {"Content-Range: bytes 0-0/0"}, "");
  ASSERT_EQ(StartDownload(true, folder, url, "empty.zip", 10, StartMode::kFresh), kStarted);
  ASSERT_TRUE(WaitForDownloadWorker(20000));
  ReadDownloadStatus(status);
  EXPECT_EQ(status,
            "Error: No data has been received due to a connection error or an expired or invalid link");
}

TEST_F(DownloadTest, TheLocaleSeparatorGoesIntoThePercentFieldOnly) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  char saved[8] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, sizeof saved);
  ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, ","));
  const std::string url = "http://" + CurrentStoreAddresses().filesPrimary + "/sendfile.php?id=F77";
  sim::ScriptReply("files1", kFilePath, 206, {Range(0, 2999, "3000")}, FileBytes(3000));
  const int started = StartDownload(true, folder, url, "comma.zip", 3000, StartMode::kFresh);
  const bool ended = WaitForDownloadWorker(20000);
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
  ASSERT_EQ(started, kStarted);
  ASSERT_TRUE(ended);
  std::string status;
  ReadDownloadStatus(status);
  const StatusFields fields = ReadStatus(status);
  EXPECT_EQ(status.substr(0, 13), "100,00000000|") << status;
  EXPECT_EQ(fields.state, "Completed");
  EXPECT_EQ(fields.speed.find(','), std::string::npos) << status;
  EXPECT_NE(fields.speed.find('.'), std::string::npos) << status;
}

// A write that fails only when it completes, the last one included, ends
// the download as an error, never as "Completed".
TEST_F(DownloadTest, AWriteThatFailsLateEndsTheDownloadAsAnError) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  struct WriteFailure {
    explicit WriteFailure(std::uint64_t past) { FailFileWritesPast(past); }
    ~WriteFailure() { FailFileWritesPast(std::numeric_limits<std::uint64_t>::max()); }
  };
  const std::uint64_t size = 3 * 1024 * 1024 + 5000;
  const std::string url =
      "http://" + CurrentStoreAddresses().filesPrimary + "/sendfile.php?id=test-" + std::to_string(size);
  for (const std::uint64_t past : {std::uint64_t(0), std::uint64_t(1024 * 1024), size - 1, size}) {
    SCOPED_TRACE(past);
    DeleteFileA((folder + "\\late.zip").c_str());
    std::string status;
    {
      const WriteFailure failure(past);
      ASSERT_EQ(
          StartDownload(true, folder, url, "late.zip", static_cast<std::int64_t>(size), StartMode::kFresh),
          kStarted);
      ASSERT_TRUE(WaitForDownloadWorker(20000));
    }
    EXPECT_FALSE(ReadDownloadStatus(status));
    if (past < size) {
      EXPECT_EQ(status, kErrorWrite);
    } else {
      EXPECT_EQ(ReadStatus(status).state, kStateCompleted) << status;
      EXPECT_EQ(LocalFileSize(folder + "\\late.zip"), static_cast<long long>(size));
    }
  }
}

// Against the file servers' own generated files and their fault switches.
class FileServerTest : public DownloadTest {
 protected:
  // A generated file of `size` bytes behind the file link.
  void StartWithTestFile(std::size_t size) {
    StartOwning({Record("tundra", "tundra.zip", std::to_string(size))});
    sim::Script(kLinkPath, "", "ok|calder|tundra|0|test-" + std::to_string(size));
  }

  // Logs in for real with a demo account of the simulator.
  void LogInAs(const std::string& email, const std::string& password) {
    StartAgent();
    session().downloads.downloadFolder = folder;
    session().account.customerEmail = email;
    session().account.customerPassword = password;
    ASSERT_GT(RequestPurchases(session().vendor, session().account), 0);
    session().account.shoppingEnabled = true;
    FillProductList(session().window.mainWindow, session().catalog, session().account, "");
    Pump();
  }

  // Runs each with every file of every owned product in the list selected.
  void ForEachOwnedFile(const std::function<void()>& each) {
    const auto rows = ListRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      SCOPED_TRACE(rows[row][0]);
      SelectRow(static_cast<int>(row));
      // Owned products show their order; the others are for sale.
      if (session().page.selected.orderNumber.empty()) continue;
      const int files = session().page.selected.multiFile
                            ? static_cast<int>(session().page.selected.productFiles.size())
                            : 1;
      for (int file = 0; file < files; ++file) {
        if (session().page.selected.multiFile) ChooseFile(file + 1);
        SCOPED_TRACE(session().page.selected.fileName);
        messages.clear();
        opened.clear();
        each();
      }
    }
  }

  // Waits (briefly, in small steps) until the worker has written something.
  bool WaitForBytes() {
    for (int i = 0; i < 400; ++i) {
      if (TheDownloadJob().bytesDone > 0) return true;
      Sleep(10);
    }
    return false;
  }
};

TEST_F(FileServerTest, CancelDuringATransferEndsCanceledAndRemovesThePartialFile) {
  StartWithTestFile(1000000);
  sim::FileServerFaults("files1", "rate=40000");
  Command(IDC_DOWNLOAD_FILE);
  ASSERT_TRUE(WaitForBytes());
  Sleep(300);
  Tick();
  const std::string progress = ControlText(IDC_DOWNLOAD_PROGRESS_TEXT);
  EXPECT_EQ(progress.substr(0, 11), "Remaining: ") << progress;
  EXPECT_NE(progress.find(" of 976 KB) "), std::string::npos) << progress;
  EXPECT_TRUE(Exists(DataPath()));

  Command(IDC_CANCEL_DOWNLOAD);
  ASSERT_TRUE(WaitForDownloadWorker(20000));
  std::string status;
  EXPECT_FALSE(ReadDownloadStatus(status));
  EXPECT_EQ(status.substr(status.size() - 9), "|Canceled");
  Tick();
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Download Canceled");
  EXPECT_FALSE(Exists(DataPath()));
  EXPECT_FALSE(Exists(DataPath() + ".cfg"));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
  EXPECT_TRUE(Enabled(IDC_PRODUCT_LIST));
}

TEST_F(FileServerTest, AStoreRefreshDuringADownloadLeavesItItsCancelAndItsFile) {
  StartWithTestFile(1000000);
  sim::FileServerFaults("files1", "rate=40000");
  Command(IDC_DOWNLOAD_FILE);
  ASSERT_TRUE(WaitForBytes());
  const DownloadTarget target = session().downloads.downloadTarget;
  const std::size_t links = sim::Log(kLinkPath).size();

  // A reload whose login the store refuses: the Login dialog cancelled, its
  // message. Cancel stays at hand while the Login dialog is open.
  bool cancelWhileLoginOpen = false;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    cancelWhileLoginOpen = Enabled(IDC_CANCEL_DOWNLOAD);
    user.Click(IDCANCEL);
  });
  answers = {IDOK};
  sim::Script(kCatalogPath, "getpurchases", "Error:1");
  RefreshStore(session());
  EXPECT_TRUE(cancelWhileLoginOpen);
  EXPECT_FALSE(session().account.loggedIn);
  ExpectEnabled({{IDC_CANCEL_DOWNLOAD, true},
                 {IDC_DOWNLOAD_FILE, false},
                 {IDC_PRODUCT_LIST, false},
                 {IDC_CATEGORY_FILTER, false},
                 {IDC_SELECT_FOLDER, false}});

  // A second Download File starts nothing and leaves the first its target.
  messages.clear();
  Command(IDC_DOWNLOAD_FILE);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(sim::Log(kLinkPath).size(), links);
  EXPECT_EQ(session().downloads.downloadTarget.dataPath, target.dataPath);
  EXPECT_EQ(session().downloads.downloadTarget.productId, target.productId);

  Command(IDC_CANCEL_DOWNLOAD);
  RunToEnd();
  EXPECT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Download Canceled");
  EXPECT_FALSE(Exists(DataPath()));
  EXPECT_TRUE(opened.empty());
  // The panel now shows a product for sale: nothing of a download comes back.
  ExpectEnabled({{IDC_PRODUCT_LIST, true},
                 {IDC_DOWNLOAD_FILE, false},
                 {IDC_SELECT_FOLDER, false},
                 {IDC_OPEN_FILE_FOLDER, false},
                 {IDC_CANCEL_DOWNLOAD, false}});
}

// Logout during a download asks first, as quitting does: No keeps the
// customer logged in and the download running; Yes cancels it and removes
// its partial file before the Login dialog appears.
TEST_F(FileServerTest, LogoutDuringADownloadAsksFirst) {
  StartWithTestFile(1000000);
  sim::FileServerFaults("files1", "rate=40000");
  Command(IDC_DOWNLOAD_FILE);
  ASSERT_TRUE(WaitForBytes());
  messages.clear();
  dialogs.Clear();
  answers = {IDYES, IDNO};
  Command(IDC_LOGOUT);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].caption, "Download in Progress");
  EXPECT_EQ(messages[1].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_TRUE(TheDownloadJob().running);
  EXPECT_TRUE(session().account.loggedIn);
  EXPECT_EQ(session().account.customerEmail, "pilot@example.com");
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_TRUE(Enabled(IDC_CANCEL_DOWNLOAD));

  bool partialLeftUnderLogin = true;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    partialLeftUnderLogin = Exists(DataPath());
    user.Click(IDCANCEL);
  });
  messages.clear();
  answers = {IDYES, IDYES, IDOK};
  Command(IDC_LOGOUT);
  EXPECT_FALSE(TheDownloadJob().running);
  EXPECT_FALSE(partialLeftUnderLogin);
  EXPECT_FALSE(Exists(DataPath()));
  EXPECT_FALSE(session().account.loggedIn);
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{IDD_LOGIN});
  EXPECT_FALSE(TimerRunning());
  ExpectEnabled({{IDC_CANCEL_DOWNLOAD, false}, {IDC_PRODUCT_LIST, true}, {IDC_CATEGORY_FILTER, true}});
  EXPECT_TRUE(opened.empty());
  sim::FileServerFaults("files1", "");
}

// Cancel while the file server has not answered yet: the request then
// fails, and that failure is the Cancel, not a reason to retry.
TEST_F(FileServerTest, CancelBeforeTheServerAnswersEndsCanceledWithoutARetry) {
  SetDownloadReceiveTimeout(500);
  StartWithTestFile(1000);
  sim::FileServerFaults("files1", "hang=1");
  Command(IDC_DOWNLOAD_FILE);
  Command(IDC_CANCEL_DOWNLOAD);
  RunToEnd();
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Download Canceled");
  EXPECT_TRUE(sim::Log(kFilePath, "files2").empty());
  EXPECT_FALSE(Exists(DataPath()));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(messages.empty());
  ExpectEnabled({{IDC_DOWNLOAD_FILE, true}, {IDC_CANCEL_DOWNLOAD, false}, {IDC_PRODUCT_LIST, true}});
  sim::FileServerFaults("files1", "");
}

// Reads that wait for the file server (a throttled one) put every byte in
// its place: the file is the server's, byte for byte.
TEST_F(FileServerTest, AThrottledDownloadHoldsTheServersBytesInOrder) {
  const std::size_t size = 300000;
  StartWithTestFile(size);
  std::string reference;
  {
    const InternetHandle internet(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    const std::string url = "http://" + CurrentStoreAddresses().filesPrimary + kFilePath + "?id=test-300000";
    const InternetHandle file(
        InternetOpenUrlA(internet.get(), url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    ASSERT_TRUE(file);
    char chunk[4096];
    DWORD read = 0;
    while (InternetReadFile(file.get(), chunk, sizeof chunk, &read) && read > 0)
      reference.append(chunk, read);
  }
  ASSERT_EQ(reference.size(), size);
  sim::Reset();
  sim::Script(kLinkPath, "", "ok|calder|tundra|0|test-300000");
  sim::FileServerFaults("files1", "rate=600000");
  Command(IDC_DOWNLOAD_FILE);
  RunToEnd();
  EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
  EXPECT_TRUE(ReadFileText(DataPath()) == reference);
  EXPECT_TRUE(sim::Log(kFilePath, "files2").empty());
  sim::FileServerFaults("files1", "");
}

// A reload during a download that ends the program (the store has retired
// this version): the download ends with it and leaves no partial file.
TEST_F(FileServerTest, AStoreThatEndsTheProgramDuringADownloadLeavesNoPartialFile) {
  StartWithTestFile(1000000);
  sim::FileServerFaults("files1", "rate=40000");
  Command(IDC_DOWNLOAD_FILE);
  ASSERT_TRUE(WaitForBytes());
  sim::Script(kCatalogPath, "catalog", "err:version");
  RefreshStore(session());
  ASSERT_EQ(messages.back().caption, "New Version Required");
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_FALSE(TheDownloadJob().running);
  EXPECT_FALSE(Exists(DataPath()));
  EXPECT_FALSE(Exists(DataPath() + ".cfg"));
  sim::FileServerFaults("files1", "");
}

// File servers that stop short, stood in for by a local server: Cancel,
// quitting and the end of the Windows session end the download at once,
// whatever the worker waits for, and leave no partial file.
class StalledFileServerTest : public FileServerTest {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    // The real receive time-out: the download must not end by it.
    SetDownloadReceiveTimeout(30000);
    saved = CurrentStoreAddresses();
  }

  void TearDown() override {
    FileServerTest::TearDown();
    Addresses() = saved;
  }

  static StoreAddresses& Addresses() { return const_cast<StoreAddresses&>(CurrentStoreAddresses()); }

  // Both file servers are the stand-in.
  void UseFileServer(const SilentServer& server) {
    Addresses().filesPrimary = server.HostAndPort();
    Addresses().filesSecondary = server.HostAndPort();
  }

  // Download File against the stand-in; returns once the worker waits for it.
  void StartStalledDownload(SilentServer::Answer answer) {
    messages.clear();
    opened.clear();
    RemoveTree(vendorFolder);
    sim::Script(kLinkPath, "", kLinkReply);
    Command(IDC_DOWNLOAD_FILE);
    ASSERT_TRUE(TheDownloadJob().running);
    if (answer == SilentServer::Answer::kPartOfAFile)
      ASSERT_TRUE(WaitForBytes());
    else
      Sleep(300);
    ASSERT_FALSE(WaitForDownloadWorker(0));
  }

  void ExpectEndedWithoutAFile() {
    EXPECT_FALSE(TheDownloadJob().running);
    EXPECT_FALSE(Exists(DataPath()));
    EXPECT_FALSE(Exists(DataPath() + ".cfg"));
    EXPECT_TRUE(opened.empty());
  }

  StoreAddresses saved;
};

struct StallCase {
  const char* name;
  SilentServer::Answer answer;
};

const StallCase kStalls[] = {
    {"stops sending with the connection open", SilentServer::Answer::kPartOfAFile},
    {"never answers the request", SilentServer::Answer::kNothing},
    {"never completes the connect", SilentServer::Answer::kNoConnection},
};

TEST_F(StalledFileServerTest, CancelEndsTheDownloadWithinASecond) {
  StartOwning({Record("tundra", "tundra.zip", "1000000")});
  for (const StallCase& c : kStalls) {
    SCOPED_TRACE(c.name);
    SilentServer server(c.answer, 1000000, 30000);
    UseFileServer(server);
    StartStalledDownload(c.answer);
    Command(IDC_CANCEL_DOWNLOAD);
    EXPECT_TRUE(WaitForDownloadWorker(1000));
    Tick();
    EXPECT_FALSE(TimerRunning());
    EXPECT_EQ(ControlText(IDC_DOWNLOAD_PROGRESS_TEXT), "Download Canceled");
    EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
    ExpectEndedWithoutAFile();
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
    // Whatever the stand-in does now reaches no worker.
    server.Stop();
  }
}

TEST_F(StalledFileServerTest, QuittingEndsTheDownloadWithinASecond) {
  StartOwning({Record("tundra", "tundra.zip", "1000000")});
  for (const StallCase& c : kStalls) {
    SCOPED_TRACE(c.name);
    SilentServer server(c.answer, 1000000, 30000);
    UseFileServer(server);
    StartStalledDownload(c.answer);
    answers = {IDYES};
    quitPosted = false;
    const ULONGLONG began = GetTickCount64();
    Command(IDC_EXIT);
    EXPECT_LE(GetTickCount64() - began, 1000u);
    EXPECT_TRUE(quitPosted);
    EXPECT_TRUE(WaitForDownloadWorker(0));
    ExpectEndedWithoutAFile();
    server.Stop();
  }
}

// The session ends as quitting does: no question (the session does not
// wait for one), the download cancelled and its partial file removed.
TEST_F(StalledFileServerTest, TheEndOfTheWindowsSessionEndsTheDownload) {
  StartOwning({Record("tundra", "tundra.zip", "1000000")});
  SilentServer server(SilentServer::Answer::kPartOfAFile, 1000000, 30000);
  UseFileServer(server);
  StartStalledDownload(SilentServer::Answer::kPartOfAFile);

  EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  // A session that goes on after all keeps its download.
  SendMessageA(window, WM_ENDSESSION, FALSE, 0);
  EXPECT_TRUE(TheDownloadJob().running);
  EXPECT_TRUE(Exists(DataPath()));

  const ULONGLONG began = GetTickCount64();
  SendMessageA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_LE(GetTickCount64() - began, 1000u);
  EXPECT_TRUE(WaitForDownloadWorker(0));
  EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
  ExpectEndedWithoutAFile();
}

TEST_F(DownloadTest, AFileThatEndedWholeIsKeptWithItsRecordWhenTheSessionEnds) {
  StartOwning({Record("tundra", "tundra.zip", "3000")});
  sim::Script(kLinkPath, "", kLinkReply);
  ServeWhole("files1", FileBytes(3000));
  Command(IDC_DOWNLOAD_FILE);
  ASSERT_TRUE(WaitForDownloadWorker(20000));
  SendMessageA(window, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(ReadFileText(DataPath()), FileBytes(3000));
  EXPECT_TRUE(Exists(DataPath() + ".cfg"));
}

struct ServerFaultCase {
  const char* name;
  const char* primary;    // faults of files1
  const char* secondary;  // faults of files2
  bool completes;
  long long resumeFrom;  // where the secondary server was asked to start; -1 when it was not asked
};

TEST_F(FileServerTest, FaultsOfTheFileServersEndWithTheWholeFileOrAnError) {
  const std::size_t size = 300000;
  const ServerFaultCase cases[] = {
      {"primary down", "down=1", "", true, 0},
      {"primary breaks off", "drop-after=100000", "", true, 100000},
      // The read in hand when the time-out strikes is lost: the retry asks
      // from the last whole chunk.
      {"primary stalls past the receive time-out", "stall-after=50000", "", true, 40960},
      {"primary hangs before answering", "hang=1", "", true, 0},
      {"primary sends a short body without a length", "length=none&drop-after=1000", "", true, 1000},
      {"primary states a smaller total", "total=2000", "", true, 0},
      {"star total", "total=*", "", true, -1},
      {"25-digit total", "total=1234567890123456789012345", "", true, -1},
      {"no content range", "total=none", "", true, -1},
      {"secondary ignores Range", "drop-after=100000", "ignore-range=1", true, 100000},
      {"404 on both", "status=404", "status=404", false, 0},
      {"500 then breaks off", "status=500", "drop-after=10", false, 0},
      {"both break off", "drop-after=1000", "drop-after=1000", false, 1000},
  };
  SetDownloadReceiveTimeout(500);
  StartWithTestFile(size);
  for (const ServerFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    messages.clear();
    opened.clear();
    RemoveTree(vendorFolder);
    sim::Script(kLinkPath, "", "ok|calder|tundra|0|test-" + std::to_string(size));
    sim::FileServerFaults("files1", c.primary);
    sim::FileServerFaults("files2", c.secondary);
    DownloadToEnd(c.completes);
    if (c.completes) {
      EXPECT_EQ(LocalFileSize(DataPath()), static_cast<long long>(size));
    }
    const auto retry = sim::Log(kFilePath, "files2");
    if (c.resumeFrom >= 0) {
      ASSERT_FALSE(retry.empty());
      EXPECT_EQ(retry[0].Header("Range"), "bytes=" + std::to_string(c.resumeFrom) + "-");
    } else {
      EXPECT_TRUE(retry.empty());
    }
  }
  sim::FileServerFaults("files1", "");
}

struct RetryCase {
  const char* name;
  const char* secondary;  // faults of files2 while the primary breaks off
  const char* reference;  // faults of files1 that send, whole, the file the retry must leave
  std::size_t secondaryRequests;
  bool resumed;  // the retry went on after the part on disk
};

// The primary breaks off after 100000 bytes; whatever the secondary holds,
// the file on disk ends up as one file, byte for byte what a clean download
// of that build gives, never a join of two.
TEST_F(FileServerTest, ARetryNeverJoinsTwoDifferentFiles) {
  const std::size_t size = 300000;
  const RetryCase cases[] = {
      {"the same build resumes", "", "", 1, true},
      {"another build answers If-Range with the whole file", "build=2", "build=2", 1, false},
      {"another build of another size, If-Range ignored", "build=2&ignore-if-range=1", "build=2", 2, false},
      {"another build of the same size, If-Range ignored", "build=2&same-size=1&ignore-if-range=1",
       "build=2&same-size=1", 2, false},
      {"the whole file as a 206 without Content-Range", "ignore-range=206", "", 2, false},
      {"the whole file as a 206 with bytes */N", "ignore-range=206-star", "", 2, false},
  };
  StartWithTestFile(size);
  const auto download = [&](const char* primary, const char* secondary) {
    sim::Reset();
    messages.clear();
    opened.clear();
    RemoveTree(vendorFolder);
    sim::Script(kLinkPath, "", "ok|calder|tundra|0|test-" + std::to_string(size));
    sim::FileServerFaults("files1", primary);
    sim::FileServerFaults("files2", secondary);
    DownloadToEnd(true);
    return ReadFileText(DataPath());
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string retried = download("drop-after=100000", c.secondary);
    const auto retry = sim::Log(kFilePath, "files2");
    ASSERT_EQ(retry.size(), c.secondaryRequests);
    // The resume names the part on disk and the file it is of.
    EXPECT_EQ(retry[0].Header("Range"), "bytes=100000-");
    const std::string ifRange = retry[0].Header("If-Range");
    EXPECT_EQ(ifRange.size(), 18u) << ifRange;
    EXPECT_EQ(ifRange.substr(0, 1), "\"") << ifRange;
    // Asked again whole: no Range at all.
    if (c.secondaryRequests == 2) {
      EXPECT_EQ(retry[1].Header("Range"), "");
      EXPECT_EQ(retry[1].Header("If-Range"), "");
    }
    const std::string clean = download(c.reference, "");
    EXPECT_TRUE(sim::Log(kFilePath, "files2").empty());
    EXPECT_EQ(retried.size(), clean.size());
    EXPECT_TRUE(retried == clean) << "the retried file is not the build the secondary holds";
    if (c.resumed) {
      EXPECT_EQ(clean.size(), size);
    }
  }
  sim::FileServerFaults("files1", "");
  sim::FileServerFaults("files2", "");
}

// The account whose records name files outside the folder, logged in for
// real: those are refused before anything is asked or written; the harmless
// file beside them downloads.
TEST_F(FileServerTest, TheStoresNamesThatLeaveTheFolderAreRefused) {
  LogInAs("mallory@example.com", "Outside77");
  int refused = 0;
  int downloaded = 0;
  ForEachOwnedFile([&] {
    const auto linksBefore = sim::Log(kLinkPath).size();
    Command(IDC_DOWNLOAD_FILE);
    if (!messages.empty()) {
      ++refused;
      EXPECT_NE(messages[0].text.find("cannot be used"), std::string::npos) << messages[0].text;
      EXPECT_EQ(sim::Log(kLinkPath).size(), linksBefore);
      EXPECT_FALSE(TheDownloadJob().running);
      return;
    }
    RunToEnd();
    EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
    EXPECT_EQ(opened, Texts{DataPath(session().page.selected.fileName)});
    ++downloaded;
  });
  EXPECT_EQ(refused, 4);
  EXPECT_EQ(downloaded, 1);
  // Nothing landed beside the vendor folder, nor above the download folder.
  EXPECT_FALSE(Exists(folder + "\\KestrumPurchase\\harbour-outside.zip"));
  EXPECT_FALSE(Exists(folder + "\\class61-escaped.exe"));
  EXPECT_FALSE(Exists(folder + "\\..\\class61-escaped.exe"));
}

// The demo account for downloads, logged in for real: every file it owns
// arrives whole, through the real file link and post-processing replies.
TEST_F(FileServerTest, EveryFileOfTheDownloadDemoAccountArrivesWhole) {
  LogInAs("fetch@example.com", "Download99");
  int downloads = 0;
  ForEachOwnedFile([&] {
    const std::string size = session().page.selected.fileSize;
    const std::string path = DataPath(session().page.selected.fileName);
    Command(IDC_DOWNLOAD_FILE);
    RunToEnd();
    EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
    EXPECT_EQ(opened, Texts{path});
    EXPECT_EQ(std::to_string(LocalFileSize(path)), size);
    ++downloads;
  });
  // Three files of one product and two single files; the free livery kit
  // it also owns is not in the list, as free products are not.
  EXPECT_EQ(downloads, 5);
  // The post-processing product asked the vendor's script and it confirmed.
  EXPECT_EQ(sim::Log(kPostProcessPath).size(), 1u);
}

// The whole road: a product bought by card in this run stands owned at the
// top of the reloaded list and downloads whole from the file servers.
TEST_F(FileServerTest, AProductBoughtByCardDownloadsWhole) {
  // The account that owns nothing: its purchases request counts none.
  StartAgent();
  session().account.customerEmail = "newcomer@example.com";
  session().account.customerPassword = "Harbour42";
  ASSERT_EQ(RequestPurchases(session().vendor, session().account), 0);
  ASSERT_TRUE(session().account.loggedIn);
  session().account.shoppingEnabled = true;
  ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents,
                      "sc-tessalybay", "Tessaly Bay Airfields & Fjords", "19.95", "", "02", ""),
            1);
  dialogs.Answer(IDD_CART, [](DialogUser& user) { user.Click(IDC_CART_PROCEED); });
  dialogs.Answer(IDD_CHECKOUT, [](DialogUser& user) {
    user.SetText(IDC_CHECKOUT_NAME, "Noor Newcomer");
    user.Type(IDC_CHECKOUT_NUMBER, "4111111111111111");
    user.SetText(IDC_CHECKOUT_MONTH, "05");
    user.SetText(IDC_CHECKOUT_YEAR, "30");
    user.Type(IDC_CHECKOUT_CODE, "123");
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
  });
  Command(IDC_CHECKOUT);
  ASSERT_EQ(FindPurchase(session().account, "sc-tessalybay", nullptr), 1);
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 0);

  session().downloads.downloadFolder = folder;
  messages.clear();
  SelectRow(0);
  ASSERT_EQ(session().page.selected.productId, "sc-tessalybay");
  ASSERT_FALSE(session().page.selected.orderNumber.empty());
  const std::string path = DataPath(session().page.selected.fileName);
  Command(IDC_DOWNLOAD_FILE);
  RunToEnd(20);
  EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
  EXPECT_EQ(opened, Texts{path});
  EXPECT_EQ(std::to_string(LocalFileSize(path)), session().page.selected.fileSize);
  EXPECT_TRUE(Exists(path + ".cfg"));
}

}  // namespace
