// A fixture that runs the real main window in the test process against
// storesim, answering its messages and capturing what it opens.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/store_session.h"
#include "dialog_driver.h"
#include "resource.h"

struct ShownMessage {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
};

// The 19 fields of a catalog record; a table of products names the fields
// it cares about from the left.
struct TestProduct {
  TestProduct(std::string id = "", std::string title = "", std::string price = "19.95",
              std::string categories = "Aircraft", std::string hidden = "No", std::string salePrice = "",
              std::string summary = "A short summary.",
              std::string supportUrl = "https://support.example/help", std::string bundleOffer = "")
      : id(std::move(id)),
        title(std::move(title)),
        price(std::move(price)),
        categories(std::move(categories)),
        hidden(std::move(hidden)),
        salePrice(std::move(salePrice)),
        summary(std::move(summary)),
        supportUrl(std::move(supportUrl)),
        bundleOffer(std::move(bundleOffer)) {}

  std::string id;
  std::string title;
  std::string price;
  std::string categories;
  std::string hidden;
  std::string salePrice;
  std::string summary;
  std::string supportUrl;
  std::string bundleOffer;
  std::vector<std::string> Fields() const;
};

std::string TestCatalog(const std::vector<TestProduct>& products);

// A create-mode account form that the store accepts, for lee@example.com
// with the password kNewAccountPassword (typed with one character more than
// the edit takes), country index 61 (C\xF4te d'Ivoire), terms ticked.
void FillNewAccount(DialogUser& user);
// Twenty characters, the most the edit takes, with the two that a form body must escape.
extern const char kNewAccountPassword[];

// The texts of the first `columns` columns of every row of a list view.
std::vector<std::vector<std::string>> ListViewRows(HWND list, int columns);

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the main window as the program does and lets it settle.
  void StartAgent();
  void Pump();
  void Command(int id, int code = 0);
  void ChooseCategory(const std::string& entry);

  std::string ControlText(int id) const;
  bool Enabled(int id) const;
  bool Visible(int id) const;
  std::vector<std::vector<std::string>> ListRows() const;
  // The entries of a combo box, the category filter unless another is named.
  std::vector<std::string> ComboEntries(int id = IDC_CATEGORY_FILTER) const;
  int SelectedRow() const;
  std::vector<std::string> MessageTexts() const;
  // After a fill: row 0 alone is selected and focused, the panel shows its
  // product, and selectedProduct names that product.
  void ExpectPanelShowsFirstRow(const std::string& context);

  StoreSession& session() { return TheSession(); }

  HWND window = nullptr;
  std::vector<ShownMessage> messages;
  std::deque<int> answers;  // answers to the next messages; IDOK when empty
  std::vector<std::string> opened;
  // Modal dialogs; those without queued actions are cancelled.
  ScriptedDialogs dialogs;
  bool quitPosted = false;
};
