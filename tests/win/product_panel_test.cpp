// The product panel against storesim: texts and control states for products
// on sale, bundle offers, owned products and their files, the clipboard
// links, and the pictures.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <memory>
#include <thread>

#include "agent_fixture.h"
#include "base/win_handles.h"
#include "catalog/catalog.h"
#include "download/file_records.h"
#include "failing_allocations.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "product/drawn_image.h"
#include "resource.h"
#include "sim_control.h"

namespace {

using Texts = std::vector<std::string>;

// StartWithCatalog scripts the test catalog on this path before StartAgent, so the catalog is
// already in place when the agent first asks for it.
const char kCatalogPath[] = "/v7udizaduv1.asp";
// LogIn always puts this entry first in account.purchases, ahead of the purchase records, in the
// order the session holds them after login.
const char kAccountSummary[] = "success*Ann*x*0.07*1";

// Each row gives id, title, price and category, then optionally a fifth field ("Yes" on a row the
// list leaves out), a sale price, a description, a support link and a bundle offer written as
// percent|partner id. A price of "legacy" marks a legacy product.
std::vector<TestProduct> PanelCatalog() {
  return {
      {"sale", "Harbor Pilot", "15.00", "Ships", "No", "12.00", "Tugs and pilots.",
       "https://support.example/harbor", "10|partner"},
      {"even", "Even Price", "15.00", "Ships", "No", "15.00", "", "", "5|partner"},
      {"half", "Half Step", "20.00", "Ships", "No", "", "", "", "5.5|partner"},
      {"partner", "Partner & Co", "24.95", "Ships"},
      {"bndl-pack", "The Pack", "30.00", "Bundles", "No", "", "", "", "20|partner"},
      {"old", "Classic Airliner", "legacy", "Aircraft"},
      {"twin1", "Same Title", "5.00", "Aircraft"},
      {"twin2", "Same Title", "6.00", "Aircraft"},
      {"owned", "Owned Product", "19.95", "Aircraft"},
      {"long", std::string(100, 'L'), "9.95", "Aircraft"},
  };
}

// A purchase record of fourteen fields.
std::string Record(const std::string& id, const std::string& fileName, const std::string& serial,
                   const std::string& price = "19.95") {
  // Fields are joined by '*'. For example, Record("owned", "owned.zip", "SN-42") gives
  // owned*Bought title*owned.zip*2.2*1048576*f5*f6*CERT-owned*SN-42*01*f10*19.95*0*ORD-owned. The
  // tests read the fifth field as the file size, the eighth as the certificate, the ninth as the
  // serial and the last as the order number.
  return id + "*Bought title*" + fileName + "*2.2*1048576*f5*f6*CERT-" + id + "*" + serial + "*01*f10*" +
         price + "*0*ORD-" + id;
}

// A plain GET on a storesim path. It takes the stock picture and logo bytes, which the tests then
// script as the reply for other paths.
std::string Get(const std::string& path) {
  auto request = std::make_unique<ServerRequest>();
  request->SetUrl(StoreUrl(false, path));
  request->Perform();
  return request->response;
}

std::string PicturePathOf(const std::string& id) { return "/vendors/calder/" + id + "/product_main.jpg"; }

// Each test starts the agent itself, either plainly or through StartWithCatalog. LogIn and Select
// only act on the window and session that start creates.
class ProductPanelTest : public AgentTest {
 protected:
  // The script must exist before StartAgent. A catalog scripted later would miss the agent's first
  // fetch.
  void StartWithCatalog() {
    sim::Script(kCatalogPath, "catalog", TestCatalog(PanelCatalog()));
    StartAgent();
  }

  // What login leaves in the session: the summary, then the records.
  void LogIn(const Texts& records, bool shopping = true) {
    // The account is set in the session directly, without any login exchange. FillProductList then
    // rebuilds the list from the catalog and account, and owned products come back as rows
    // prefixed "* ".
    session().account.loggedIn = true;
    session().account.shoppingEnabled = shopping;
    session().account.purchases = {kAccountSummary};
    session().account.purchases.insert(session().account.purchases.end(), records.begin(), records.end());
    FillProductList(session().window.mainWindow, session().catalog, session().account, "");
    Pump();
  }

  // Returns the first row whose first column matches, so of two rows with one title the lower
  // index wins. When none matches, it records a failure and gives -1.
  int RowOf(const std::string& text) const {
    const auto rows = ListRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i][0] == text) return static_cast<int>(i);
    ADD_FAILURE() << "no row " << text;
    return -1;
  }

  void SelectRow(int row) {
    const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
    // An index of -1 applies the state to every item, so any earlier selection is cleared before
    // the new row is set. Pump lets the panel handle the resulting LVN_ITEMCHANGED notifications.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
  }

  void Select(const std::string& text) { SelectRow(RowOf(text)); }

  // A click on a link of 1141, or Enter on it (NM_RETURN).
  void ClickOrderLink(int link, UINT code = NM_CLICK) {
    // The notification is built by hand and sent to the dialog as if the link control had sent it.
    // Link 0 is the certificate and link 1 the serial, as the clipboard test shows.
    NMLINK click = {};
    click.hdr.hwndFrom = GetDlgItem(window, IDC_ORDER_INFO);
    click.hdr.idFrom = IDC_ORDER_INFO;
    click.hdr.code = code;
    click.item.iLink = link;
    SendMessageA(window, WM_NOTIFY, IDC_ORDER_INFO, reinterpret_cast<LPARAM>(&click));
    Pump();
  }

  // The colour at (x, y) of what control 1119 paints.
  COLORREF PaintedPicturePixel(int x, int y) {
    // The panel draws into this 200 by 120 memory canvas rather than on screen, so the pixel read
    // back is only what the WM_DRAWITEM handler painted.
    const WindowDc screen(window);
    MemoryDc memory(CreateCompatibleDC(screen.get()));
    GdiBitmap canvas(CreateCompatibleBitmap(screen.get(), 200, 120));
    const HGDIOBJ old = SelectObject(memory.get(), canvas.get());
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.CtlID = IDC_PRODUCT_PICTURE;
    item.hwndItem = GetDlgItem(window, IDC_PRODUCT_PICTURE);
    item.hDC = memory.get();
    item.rcItem = {0, 0, 200, 120};
    SendMessageA(window, WM_DRAWITEM, IDC_PRODUCT_PICTURE, reinterpret_cast<LPARAM>(&item));
    const COLORREF colour = GetPixel(memory.get(), x, y);
    // The original bitmap is put back so canvas is no longer selected into memory when the two
    // wrappers release them.
    SelectObject(memory.get(), old);
    return colour;
  }
};

TEST_F(ProductPanelTest, ProductOnSaleFillsTheShoppingPanel) {
  StartWithCatalog();
  LogIn({});
  Select("Harbor Pilot");
  EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), "Harbor Pilot");
  EXPECT_EQ(ControlText(IDC_PRODUCT_INFO), "Tugs and pilots.");
  EXPECT_EQ(ControlText(IDC_SALE_TEXT), "This product is on sale! Now: $12.00 (was $15.00).");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($12.00)");
  // The title "Partner & Co" comes back doubled as "&&", so the control shows a literal ampersand
  // rather than a mnemonic underline.
  EXPECT_EQ(ControlText(IDC_BUNDLE_PRICING), "Add Partner && Co to your cart for 10% savings!");
  EXPECT_TRUE(Visible(IDC_BUNDLE_PRICING));
  EXPECT_EQ(ControlText(IDC_ORDER_INFO), "");
  EXPECT_EQ(ControlText(IDC_FILE_STATUS), "File Status: Not downloaded");
  EXPECT_EQ(ControlText(IDC_DOWNLOAD_FOLDER), session().downloads.downloadFolder);
  EXPECT_TRUE(Visible(IDC_FILE_STATUS));
  EXPECT_FALSE(Visible(IDC_FILE_SELECTOR_STATUS));
  EXPECT_FALSE(Visible(IDC_FILE_SELECTOR));
  EXPECT_FALSE(Visible(IDC_READ_MORE));
  for (const int id : {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_BUNDLE_PRICING}) EXPECT_TRUE(Enabled(id)) << id;
  for (const int id : {IDC_CHECKOUT, IDC_DOWNLOAD_FILE, IDC_ORDER_INFO, IDC_OPEN_FILE_FOLDER})
    EXPECT_FALSE(Enabled(id)) << id;

  const SelectedProduct& selected = session().page.selected;
  EXPECT_EQ(selected.productId, "sale");
  EXPECT_EQ(selected.price, "15.00");
  EXPECT_EQ(selected.salePrice, "12.00");
  EXPECT_EQ(selected.cartCode, "01");
  EXPECT_EQ(selected.bundlePartnerId, "partner");
  EXPECT_EQ(selected.bundlePartnerTitle, "Partner & Co");
  // The offer is 10 percent off Partner & Co at 24.95: 24.95 × 0.90 = 22.455, shown as 22.46.
  EXPECT_EQ(selected.bundlePartnerPrice, "22.46");
  EXPECT_EQ(selected.bundlePartnerCartCode, "01");
  EXPECT_EQ(selected.readMoreText, "A long description of Harbor Pilot.");
  EXPECT_EQ(session().page.productSupportUrl, "https://support.example/harbor");
  EXPECT_EQ(session().catalog.selectedProduct, 0);
}

TEST_F(ProductPanelTest, SalePriceAndBundleOfferRules) {
  StartWithCatalog();
  LogIn({});
  // Each case names a row, its expected button text and sale line, and whether the bundle offer
  // shows. The bundle partner id is expected empty exactly when no offer shows.
  const struct {
    const char* title;
    const char* button;
    const char* saleLine;
    bool bundleShown;
  } cases[] = {
      {"Even Price", "Add to Cart ($15.00)", "", false},  // sale price equal to the price; 5 percent
      {"Half Step", "Add to Cart ($20.00)", "", true},    // 5.5 percent
      {"The Pack", "Add to Cart ($30.00)", "", false},    // a bundle never offers one
  };
  for (const auto& c : cases) {
    Select(c.title);
    EXPECT_EQ(ControlText(IDC_ADD_TO_CART), c.button) << c.title;
    EXPECT_EQ(ControlText(IDC_SALE_TEXT), c.saleLine) << c.title;
    EXPECT_EQ(Visible(IDC_BUNDLE_PRICING), c.bundleShown) << c.title;
    EXPECT_EQ(session().page.selected.bundlePartnerId.empty(), !c.bundleShown) << c.title;
  }
  Select("Half Step");
  EXPECT_EQ(ControlText(IDC_BUNDLE_PRICING), "Add Partner && Co to your cart for 5.5% savings!");
  // 24.95 × (1 − 0.055) = 23.57775, rounded to 23.58.
  EXPECT_EQ(session().page.selected.bundlePartnerPrice, "23.58");
  // The offer appears with its box unchecked; showing it does not put the partner in the cart.
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_BUNDLE_PRICING), static_cast<UINT>(BST_UNCHECKED));
}

// No LogIn here: the panel still fills in prices and shows the offer, but every buying control
// stays disabled.
TEST_F(ProductPanelTest, NotLoggedInDisablesBuying) {
  StartWithCatalog();
  Select("Harbor Pilot");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($12.00)");
  EXPECT_TRUE(Visible(IDC_BUNDLE_PRICING));
  for (const int id : {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT, IDC_BUNDLE_PRICING})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(ProductPanelTest, TwoProductsWithOneTitleShowTheFirst) {
  StartWithCatalog();
  LogIn({});
  const auto rows = ListRows();
  int second = -1;
  // Keeps the last row titled "Same Title", while RowOf gives the first, so the assertion proves
  // there are two distinct rows.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i][0] == "Same Title") second = static_cast<int>(i);
  ASSERT_GT(second, RowOf("Same Title"));
  SelectRow(second);
  // Even the second row resolves to twin1, the first catalog entry with that title, at its price
  // of 5.00.
  EXPECT_EQ(session().page.selected.productId, "twin1");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($5.00)");
}

TEST_F(ProductPanelTest, AProductTheListLeavesOutNeverStandsInForAListedOneOfItsTitle) {
  // Three products share one title: a retired one marked "Yes", a legacy one, and the one on sale.
  // Only "sale" may back the listed row.
  sim::Script(kCatalogPath, "catalog",
              TestCatalog({{"retired", "Harbor Pilot", "9.00", "Ships", "Yes"},
                           {"classic", "Harbor Pilot", "legacy", "Ships"},
                           {"sale", "Harbor Pilot", "15.00", "Ships"}}));
  StartAgent();
  LogIn({});
  Select("Harbor Pilot");
  EXPECT_EQ(session().page.selected.productId, "sale");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($15.00)");

  // Owned, it is the owned row's product and can be downloaded.
  LogIn({Record("sale", "pilot.zip", "SN-1")});
  // An owned product is listed as "* " plus its title, and that row resolves to the owned id.
  Select("* Harbor Pilot");
  EXPECT_EQ(session().page.selected.productId, "sale");
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD_FILE));
}

TEST_F(ProductPanelTest, OwnedProductShowsItsOrderInformation) {
  StartWithCatalog();
  const struct {
    const char* serial;
    const char* orderInformation;
  } cases[] = {
      {"SN-42", "Order Number: ORD-owned\r\nCertificate: <a>CERT-owned</a>\r\nSerial Number: <a>SN-42</a>"},
      {"", "Order Number: ORD-owned\r\nCertificate: <a>CERT-owned</a>"},
  };
  // Each LogIn replaces the purchase records, so every case starts from its own single record.
  for (const auto& c : cases) {
    LogIn({Record("owned", "owned.zip", c.serial)});
    Select("* Owned Product");
    EXPECT_EQ(ControlText(IDC_ORDER_INFO), c.orderInformation);
    EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), "Owned Product");
    EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($19.95)");
    EXPECT_EQ(ControlText(IDC_SALE_TEXT), "");
    EXPECT_FALSE(Visible(IDC_BUNDLE_PRICING));
    for (const int id :
         {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT, IDC_CANCEL_DOWNLOAD, IDC_OPEN_DOWNLOADED_FILE})
      EXPECT_FALSE(Enabled(id)) << id;
    for (const int id :
         {IDC_OWNED_CAPTION, IDC_ORDER_INFO, IDC_FILE_STATUS, IDC_FOLDER_LEGEND, IDC_DOWNLOAD_FOLDER,
          IDC_OPEN_FILE_FOLDER, IDC_SELECT_FOLDER, IDC_DOWNLOAD_PROGRESS_TEXT, IDC_DOWNLOAD_FILE})
      EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Visible(IDC_FILE_SELECTOR));
    EXPECT_TRUE(Visible(IDC_FILE_STATUS));
    const SelectedProduct& selected = session().page.selected;
    EXPECT_EQ(selected.fileName, "owned.zip");
    EXPECT_EQ(selected.fileSizeText, SizeText("1048576"));
    EXPECT_EQ(selected.serialNumber, c.serial);
    EXPECT_EQ(selected.orderNumber, "ORD-owned");
    EXPECT_FALSE(selected.multiFile);
  }
}

TEST_F(ProductPanelTest, OwnedProductWithTwoFilesOffersTheFileSelector) {
  StartWithCatalog();
  // '/' separates files and ':' separates a name from its size, so this record holds two files of
  // 1000 and 2000.
  LogIn({Record("owned", "Base.zip:1000/Extras Pack.zip:2000", "")});
  Select("* Owned Product");
  EXPECT_EQ(ComboEntries(IDC_FILE_SELECTOR), (Texts{"Select File...", "Base.zip", "Extras Pack.zip"}));
  // Index 0 is the "Select File..." placeholder. Download stays disabled until a real file is
  // chosen.
  EXPECT_EQ(SendDlgItemMessageA(window, IDC_FILE_SELECTOR, CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(Visible(IDC_FILE_SELECTOR));
  EXPECT_TRUE(Visible(IDC_FILE_SELECTOR_STATUS));
  EXPECT_FALSE(Visible(IDC_FILE_STATUS));
  EXPECT_EQ(ControlText(IDC_FILE_SELECTOR_STATUS), "File Status: Select a File...");
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD_FILE));
  const SelectedProduct& selected = session().page.selected;
  EXPECT_TRUE(selected.multiFile);
  EXPECT_EQ(selected.fileSizeText, "");
  ASSERT_EQ(selected.productFiles.size(), 2u);
  EXPECT_EQ(selected.productFiles[1].name, "Extras Pack.zip");
  EXPECT_EQ(selected.productFiles[1].size, "2000");

  // Back to a product not owned: the selector goes away.
  Select("Harbor Pilot");
  // Leaving the multi-file product hides the selector again and brings back the single status
  // line.
  EXPECT_FALSE(Visible(IDC_FILE_SELECTOR));
  EXPECT_FALSE(Visible(IDC_FILE_SELECTOR_STATUS));
  EXPECT_TRUE(Visible(IDC_FILE_STATUS));
}

TEST_F(ProductPanelTest, LegacyProductSaysAddToCartAndShowsTheLegacyPicture) {
  StartWithCatalog();
  // With a price of "legacy" the button carries no amount, and the picture comes from /legacy.jpg,
  // never from the product's own path.
  LogIn({Record("old", "old.zip", "", "legacy")});
  Select("* Classic Airliner");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart");
  const auto pictures = sim::Log("/legacy.jpg", "http");
  ASSERT_GE(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].method, "GET");
  EXPECT_TRUE(sim::Log(PicturePathOf("old")).empty());
  EXPECT_EQ(session().page.productImage.width, 182);
}

TEST_F(ProductPanelTest, OddPurchaseRecordsShowWhatTheyCan) {
  StartWithCatalog();
  const struct {
    const char* name;
    std::string record;
    const char* orderInformation;
  } cases[] = {
      {"three fields", "owned*Title*owned.zip", "Order Number: \r\nCertificate: <a></a>"},
      {"thirty fields", Record("owned", "owned.zip", "SN") + std::string(16, '*') + "x",
       "Order Number: ORD-owned\r\nCertificate: <a>CERT-owned</a>\r\nSerial Number: <a>SN</a>"},
      {"file item without colon", Record("owned", "Base.zip/Extras.zip:20", ""),
       "Order Number: ORD-owned\r\nCertificate: <a>CERT-owned</a>"},
  };
  // The list is rebuilt for each record, so the checks after the loop see only the last case's
  // files.
  for (const auto& c : cases) {
    LogIn({c.record});
    Select("* Owned Product");
    EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), "Owned Product") << c.name;
    EXPECT_EQ(ControlText(IDC_ORDER_INFO), c.orderInformation) << c.name;
  }
  EXPECT_EQ(ComboEntries(IDC_FILE_SELECTOR), (Texts{"Select File...", "Base.zip", "Extras.zip"}));
  // "Base.zip" has no ':' and so keeps an empty size. "Extras.zip:20" still splits.
  EXPECT_EQ(session().page.selected.productFiles[0].size, "");

  // A record far longer than 199 characters keeps its last fields.
  const std::string serial = "SERIAL-" + std::string(200, '9');
  // 120 'T's and a serial of 207 characters make the record far longer than 199. The expectations
  // check that the serial, the thirteenth field (postProcess "1") and the order number are all
  // still read.
  LogIn({"owned*" + std::string(120, 'T') + "*owned.zip*2.2*10*f5*f6*CERT*" + serial +
         "*01*f10*19.95*1*ORD-77"});
  Select("* Owned Product");
  EXPECT_EQ(session().page.selected.serialNumber, serial);
  EXPECT_EQ(session().page.selected.postProcess, "1");
  EXPECT_EQ(session().page.selected.orderNumber, "ORD-77");
  EXPECT_EQ(ControlText(IDC_ORDER_INFO),
            "Order Number: ORD-77\r\nCertificate: <a>CERT</a>\r\nSerial Number: <a>" + serial + "</a>");
}

TEST_F(ProductPanelTest, OwnedRowOfALongTitleFindsItsProduct) {
  StartWithCatalog();
  LogIn({Record("long", "long.zip", "")});
  const std::string title(100, 'L');
  // A title of 100 characters plus the two-character prefix still matches its product.
  Select("* " + title);
  EXPECT_EQ(session().page.selected.productId, "long");
  EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), title);
  EXPECT_TRUE(Enabled(IDC_ORDER_INFO));
}

TEST_F(ProductPanelTest, SameRowAgainAndUnknownTitleLeaveThePanel) {
  StartWithCatalog();
  LogIn({});
  Select("Half Step");
  // The request log is cleared, so any picture fetch after this point would show.
  sim::Reset();
  NMLISTVIEW change = {};
  change.hdr.hwndFrom = GetDlgItem(window, IDC_PRODUCT_LIST);
  change.hdr.idFrom = IDC_PRODUCT_LIST;
  change.hdr.code = LVN_ITEMCHANGED;
  // Sends LVN_ITEMCHANGED while the selection stays on the row already shown. No new fetch of its
  // picture is expected.
  SendMessageA(window, WM_NOTIFY, IDC_PRODUCT_LIST, reinterpret_cast<LPARAM>(&change));
  EXPECT_TRUE(sim::Log(PicturePathOf("half")).empty()) << "the same row is not shown again";

  // A row whose product has gone: the cleared texts stay cleared, the panel stays.
  const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
  char renamed[] = "Nobody Sells This";
  // The row's text is renamed to a title the catalog lacks. Selecting it clears the selected
  // product and hides the offer but leaves the title text as it was.
  ListView_SetItemText(list, RowOf("Harbor Pilot"), 0, renamed);
  Select("Nobody Sells This");
  EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), "Half Step");
  EXPECT_EQ(session().page.selected.productId, "");
  EXPECT_EQ(session().page.selected.bundlePartnerId, "");
  EXPECT_FALSE(Visible(IDC_BUNDLE_PRICING));
}

TEST_F(ProductPanelTest, OrderLinksCopyTheCodesToTheClipboard) {
  StartWithCatalog();
  LogIn({Record("owned", "owned.zip", "SN-42")});
  Select("* Owned Product");
  const struct {
    int link;
    UINT notification;
    const char* code;
    const char* text;
  } cases[] = {
      {0, NM_CLICK, "CERT-owned",
       "Your Certificate Number: CERT-owned has been copied to your clipboard. You can paste using CTRL + "
       "V."},
      {1, NM_CLICK, "SN-42",
       "Your Serial Number: SN-42 has been copied to your clipboard. You can paste using CTRL + V."},
      {1, NM_RETURN, "SN-42",
       "Your Serial Number: SN-42 has been copied to your clipboard. You can paste using CTRL + V."},
  };
  for (const auto& c : cases) {
    // Each case starts with no messages and focus on the list, so the focus check after the click
    // shows where the handler moved it.
    messages.clear();
    SetFocus(GetDlgItem(window, IDC_PRODUCT_LIST));
    ClickOrderLink(c.link, c.notification);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.text);
    EXPECT_EQ(messages[0].caption, "Copied to Clipboard");
    EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
    EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_FILE_STATUS));
    // The copied text is read back from CF_TEXT and must be the bare code, without the message
    // wording.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), c.code);
    GlobalUnlock(data);
    CloseClipboard();
  }

  // While another program holds the clipboard nothing is copied and the
  // customer is told so.
  const EventHandle holding(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  const EventHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  // The thread opens the clipboard and signals holding, then keeps the clipboard until release is
  // set. Both waits are capped at 10 s so a stuck step cannot hang the test.
  std::thread holder([&] {
    OpenClipboard(nullptr);
    SetEvent(holding.get());
    WaitForSingleObject(release.get(), 10000);
    CloseClipboard();
  });
  WaitForSingleObject(holding.get(), 10000);
  messages.clear();
  SetFocus(GetDlgItem(window, IDC_PRODUCT_LIST));
  ClickOrderLink(0);
  // Release happens only after the click has run, so the copy attempt meets a clipboard that is
  // already held. Joining the thread frees it for later tests.
  SetEvent(release.get());
  holder.join();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "There was an error copying the text to the clipboard");
  EXPECT_EQ(messages[0].caption, "Error Copying to Clipboard");
  EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_FILE_STATUS));
}

TEST_F(ProductPanelTest, LogoIsFetchedOverHttpAndBlendsIntoTheFace) {
  StartAgent();
  // StartAgent alone fetches the logo, once, over plain http.
  const auto logo = sim::Log("/vendors/calder/logo_s.png", "http");
  ASSERT_EQ(logo.size(), 1u);
  EXPECT_EQ(logo[0].method, "GET");
  const DrawnImage& image = session().page.logoImage;
  EXPECT_EQ(image.width, 150);
  EXPECT_EQ(image.height, 40);
  EXPECT_EQ(image.x, 10);
  EXPECT_EQ(image.y, 4);
  EXPECT_EQ(image.owner, window);
  // The corner of the logo is transparent.
  EXPECT_EQ(GetPixel(image.memory.get(), 0, 0), GetSysColor(COLOR_BTNFACE));
  // The corner pixel matches the button face because it is transparent. A pixel inside the logo
  // differs from the face, so the check is not met by an empty bitmap.
  EXPECT_NE(GetPixel(image.memory.get(), 20, 20), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ProductPanelTest, ProductPictureIsFetchedDecodedAndDrawn) {
  // The stock picture is fetched from storesim first. The size check guards against an empty or
  // error reply.
  const std::string jpeg = Get(PicturePathOf("at4-tundra"));
  ASSERT_GT(jpeg.size(), 1000u);
  StartWithCatalog();
  LogIn({});
  sim::Script(PicturePathOf("half"), "", jpeg);
  Select("Half Step");
  const auto requests = sim::Log(PicturePathOf("half"), "http");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  const DrawnImage& image = session().page.productImage;
  EXPECT_EQ(image.width, 182);
  EXPECT_EQ(image.height, 94);
  EXPECT_EQ(image.x, 0);
  EXPECT_EQ(image.y, 0);
  EXPECT_EQ(image.owner, GetDlgItem(window, IDC_PRODUCT_PICTURE));
  const COLORREF pixel = GetPixel(image.memory.get(), 5, 5);
  EXPECT_EQ(PaintedPicturePixel(5, 5), pixel);
  // The picture is 182 wide and 94 high, so (190, 110) on the 200 by 120 canvas lies outside it
  // and keeps the face colour.
  EXPECT_EQ(PaintedPicturePixel(190, 110), GetSysColor(COLOR_BTNFACE)) << "outside the picture";
}

TEST_F(ProductPanelTest, BadPictureRepliesAreNeverDrawnAndThePanelIsFilled) {
  const std::string jpeg = Get(PicturePathOf("at4-tundra"));
  ASSERT_GT(jpeg.size(), 1000u);
  // A PNG announcing 10000 by 10000 pixels.
  std::string huge = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x27\x10\0\0\x27\x10\x08\x06\0\0\0", 29);
  // The header is followed by chunks whose CRCs are not real, so decoding must fail even though
  // the header announces a large image.
  huge += std::string("CRC!\0\0\0\0IDATCRC!\0\0\0\0IEND\xae\x42\x60\x82", 24);
  std::string noise;
  // 5000 deterministic bytes, each in the range 0 to 250, with no valid picture header.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 7919) % 251);
  // The picture padded with comment segments to just above 8 MB.
  const std::string comment = std::string("\xFF\xFE\xFF\xFF", 4) + std::string(65533, 'c');
  // Each comment segment is 4 + 65533 = 65537 bytes. Segments are added until picture plus padding
  // first exceeds 8 × 1024 × 1024 bytes.
  std::string padding;
  while (jpeg.size() + padding.size() <= 8 * 1024 * 1024) padding += comment;
  // The padding goes in right after the first two bytes of the picture, so the file still begins
  // as the original did.
  const std::string oversized = jpeg.substr(0, 2) + padding + jpeg.substr(2);
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"empty", ""},
      {"error page", "<html><body>404 Not Found</body></html>"},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2)},
      {"png of 10000 by 10000", huge},
      {"random bytes", noise},
      {"over 8 MB", oversized},
  };
  StartWithCatalog();
  LogIn({});
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (const auto& c : cases) {
    // A good picture first, so that a failed one has something to replace
    // (from another row: the row the panel shows already is not shown again).
    sim::Script(PicturePathOf("sale"), "", jpeg);
    Select("Even Price");
    Select("Harbor Pilot");
    // Confirms the good picture is loaded before the bad one is tried. A width of 0 afterwards
    // then shows the old picture was dropped, not merely never loaded.
    ASSERT_EQ(session().page.productImage.width, 182) << c.name;
    sim::Script(PicturePathOf("half"), "", c.reply);
    Select("Half Step");
    EXPECT_EQ(session().page.productImage.width, 0) << c.name;
    EXPECT_FALSE(session().page.productImage.bitmap) << c.name;
    // The painted area falls back to the face colour. The texts below show the rest of the panel
    // is filled anyway.
    EXPECT_EQ(PaintedPicturePixel(5, 5), face) << c.name;
    EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), "Half Step") << c.name;
    EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($20.00)") << c.name;
  }
  // Products of the test catalog have no picture on the store: 404.
  Select("Even Price");
  // The catalog's own picture path gets no scripted reply here, so the picture stays empty.
  EXPECT_EQ(session().page.productImage.width, 0);

  // The same padding a segment short of 8 MB still decodes.
  const std::string underLimit = jpeg.substr(0, 2) + padding.substr(comment.size()) + jpeg.substr(2);
  ASSERT_LE(underLimit.size(), 8u * 1024 * 1024);
  sim::Script(PicturePathOf("half"), "", underLimit);
  Select("Half Step");
  EXPECT_EQ(session().page.productImage.width, 182);
}

TEST_F(ProductPanelTest, PicturesWithBytesAfterTheirEndAreDrawn) {
  const std::string jpeg = Get(PicturePathOf("at4-tundra"));
  const std::string png = Get("/vendors/calder/logo_s.png");
  ASSERT_GT(jpeg.size(), 1000u);
  ASSERT_GT(png.size(), 100u);
  const struct {
    const char* name;
    std::string reply;
    int width;
  } cases[] = {
      {"jpeg and a line of text", jpeg + "\r\n<!-- served by a cache -->\r\n", 182},
      {"jpeg and a second picture", jpeg + jpeg, 182},
      {"png and bytes", png + std::string(300, '\x7f'), 150},
  };
  StartWithCatalog();
  LogIn({});
  // Selecting Harbor Pilot first makes each Half Step selection a change of row, so its picture is
  // fetched again with the new reply.
  for (const auto& c : cases) {
    Select("Harbor Pilot");
    sim::Script(PicturePathOf("half"), "", c.reply);
    Select("Half Step");
    EXPECT_EQ(session().page.productImage.width, c.width) << c.name;
    // Both a jpeg and a png followed by extra bytes are decoded from their own data. The painted
    // pixel matches the decoded bitmap.
    EXPECT_EQ(PaintedPicturePixel(5, 5), GetPixel(session().page.productImage.memory.get(), 5, 5)) << c.name;
  }
}

TEST_F(ProductPanelTest, NoMemoryForAPictureLeavesThePanelFilledWithoutIt) {
  StartWithCatalog();
  LogIn({});
  // The reply is 3 MB of 'p', larger than the 1 MB limit set below.
  sim::Script(PicturePathOf("half"), "", std::string(3 * 1024 * 1024, 'p'));
  {
    // Large allocations fail only while this object lives, so only the selection inside the braces
    // runs short of memory.
    const FailLargeAllocations noMemory(1024 * 1024);
    Select("Half Step");
  }
  // The picture is absent, but the title and button still show the panel was filled.
  EXPECT_EQ(session().page.productImage.width, 0);
  EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), "Half Step");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($20.00)");
}

TEST_F(ProductPanelTest, SelectionsReplacePicturesWithoutLeakingGdiObjects) {
  const std::string jpeg = Get(PicturePathOf("at4-tundra"));
  StartWithCatalog();
  LogIn({});
  const auto gdiObjects = [] { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); };
  const DrawnImage& image = session().page.productImage;
  const struct {
    const char* id;
    const char* title;
  } products[] = {{"half", "Half Step"}, {"sale", "Harbor Pilot"}};
  const DWORD before = gdiObjects();
  // 200 selections alternating between two rows, each with a freshly scripted picture, so every
  // pass replaces the previous bitmap.
  for (int i = 0; i < 200; ++i) {
    const HGDIOBJ oldBitmap = image.bitmap.get();
    const HGDIOBJ oldMemory = image.memory.get();
    sim::Script(PicturePathOf(products[i % 2].id), "", jpeg);
    Select(products[i % 2].title);
    ASSERT_EQ(image.width, 182) << i;
    // The replaced bitmap and memory context are gone.
    if (oldBitmap && oldBitmap != image.bitmap.get()) {
      // GetObjectType returns 0 for a handle that is no longer a GDI object, so the replaced
      // bitmap has been deleted.
      ASSERT_EQ(GetObjectType(oldBitmap), 0u) << i;
    }
    if (oldMemory && oldMemory != image.memory.get()) {
      ASSERT_EQ(GetObjectType(oldMemory), 0u) << i;
    }
  }
  // The system's count where it keeps one (this Wine reports 0); the first
  // picture, loaded in the loop, holds one bitmap and one context.
  if (before > 0) {
    // Allows the two objects the last picture still holds: one bitmap and one memory context.
    EXPECT_LE(gdiObjects(), before + 2);
  }
}

TEST_F(ProductPanelTest, BannerResourceLoadsAtItsSize) {
  StartAgent();
  DrawnImage banner;
  // 0 means the banner loaded from this module's resources.
  EXPECT_EQ(LoadBannerImage(GetModuleHandleA(nullptr), banner, window), 0);
  EXPECT_EQ(banner.width, 150);
  EXPECT_EQ(banner.height, 34);
  EXPECT_EQ(GetPixel(banner.memory.get(), 0, 0), RGB(0, 0, 0)) << "black is its transparent colour";
  // kernel32.dll has no such resource: the call returns 1 and leaves the image empty with width 0.
  EXPECT_EQ(LoadBannerImage(GetModuleHandleA("kernel32.dll"), banner, window), 1);
  EXPECT_EQ(banner.width, 0);
}

TEST(SizeText, WritesTheShellsShortSize) {
  char megabyte[32] = {};
  StrFormatByteSize64A(1048576, megabyte, sizeof megabyte);
  // SizeText must give the same text as StrFormatByteSize64A for the same number of bytes.
  EXPECT_EQ(SizeText("1048576"), megabyte);
  char kilobyte[32] = {};
  StrFormatByteSize64A(1024, kilobyte, sizeof kilobyte);
  // "0x400" read as hex and "02000" read as octal are both 1024.
  EXPECT_EQ(SizeText("0x400"), kilobyte);
  EXPECT_EQ(SizeText("02000"), kilobyte);
  // Empty text, a word, a negative number, and a value too large for 64 bits all give an empty
  // size text.
  for (const char* text : {"", "size", "-5", "99999999999999999999"}) EXPECT_EQ(SizeText(text), "") << text;
}

}  // namespace
