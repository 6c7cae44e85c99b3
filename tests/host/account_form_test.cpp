/*
 * Checks the account form logic: BuildAccountFormBody either turns an AccountFormInput into a
 * form-encoded request body or reports the first rule that fails. It also covers the country list
 * and its search, the fixed message texts, how ReadAccountDetails parses a details reply, how
 * DetailsAreTheForm compares stored details with the form, and TermsText. Most tests start from
 * GoodInput, change one value and compare the result with exact strings, so the expected bodies
 * fix both the order of the fields and how each field is escaped.
 */
#include "account/account_form.h"

#include <gtest/gtest.h>

namespace {

// A complete form: every field at a length that passes.
AccountFormInput GoodInput(bool editMode) {
  AccountFormInput input;
  input.editMode = editMode;
  // The login holds a '+', so the update body shows it escaped as %2B while its '@' stays as
  // typed.
  input.loginEmail = "old+me@example.com";
  input.values[kFirstName] = "Al";
  input.values[kLastName] = "Berg";
  input.values[kStreetAddress] = "1 Quay & Dock";
  input.values[kCity] = "Oban";
  input.values[kStateProvince] = "Argyll";
  input.values[kPostalCode] = "PA34";
  input.values[kEmail] = "al@example.com";
  input.values[kRepeatEmail] = "al@example.com";
  // The new password carries '+', '&' and '=' and the current one a '%', so the bodies show each
  // of these percent-escaped.
  input.values[kNewPassword] = "P+ss&w=rd";
  input.values[kRepeatPassword] = "P+ss&w=rd";
  input.values[kUserName] = "al";
  input.values[kCurrentPassword] = "Old%pass1";
  input.countryIndex = 5;  // United Kingdom
  return input;
}

// These are the fields both modes share, in their order on the wire: spaces become '+' and '&'
// becomes %26. In Email the '@' is escaped as %40, unlike in the login value.
const char kAddressPart[] =
    "&Name=Al&LastName=Berg&Address1=1+Quay+%26+Dock&City=Oban&StateProv=Argyll&Zipcode=PA34"
    "&Email=al%40example.com";

// Create mode opens with action=new. Update mode adds the login right after the action and the
// current password as Password after UserName. Both bodies end with the country name.
TEST(AccountForm, BodiesOfBothModes) {
  const AccountFormResult created = BuildAccountFormBody(GoodInput(false));
  ASSERT_EQ(created.problem, AccountFormProblem::kNone);
  EXPECT_EQ(created.body, std::string("action=new") + kAddressPart +
                              "&Password1=P%2Bss%26w%3Drd&UserName=al&Country=United+Kingdom");

  const AccountFormResult updated = BuildAccountFormBody(GoodInput(true));
  ASSERT_EQ(updated.problem, AccountFormProblem::kNone);
  EXPECT_EQ(updated.body, std::string("action=update&login=old%2Bme@example.com") + kAddressPart +
                              "&Password1=P%2Bss%26w%3Drd&UserName=al&Password=Old%25pass1"
                              "&Country=United+Kingdom");

  // Without a new password the update keeps the old one.
  AccountFormInput keep = GoodInput(true);
  // With the new password empty, the differing repeat value is not compared, so no mismatch is
  // reported and Password1 is left out of the body.
  keep.values[kNewPassword].clear();
  keep.values[kRepeatPassword] = "ignored";
  const AccountFormResult kept = BuildAccountFormBody(keep);
  ASSERT_EQ(kept.problem, AccountFormProblem::kNone);
  EXPECT_EQ(kept.body.find("&Password1="), std::string::npos);
  EXPECT_NE(kept.body.find("&Password=Old%25pass1"), std::string::npos);
}

TEST(AccountForm, EachRuleRefusesWhereItShould) {
  struct Case {
    const char* name;
    bool editMode;
    AccountField field;  // the field changed
    std::string value;
    AccountFormProblem problem;
    AccountField failed;  // for kTooShort
  };
  // Each case changes one field of a good form. One character is too short for names, city, state,
  // postal code and user name. Four are too short for an e-mail and seven for a password. The
  // e-mail comparison is case-sensitive, and the current password is only checked in edit mode.
  // The failed field is only compared for kTooShort, so the mismatch rows carry kFirstName as
  // filler.
  const Case cases[] = {
      {"first name of 1", false, kFirstName, "A", AccountFormProblem::kTooShort, kFirstName},
      {"first name of 2", false, kFirstName, "Al", AccountFormProblem::kNone, kFirstName},
      {"last name", false, kLastName, "B", AccountFormProblem::kTooShort, kLastName},
      {"address", false, kStreetAddress, "", AccountFormProblem::kTooShort, kStreetAddress},
      {"city", false, kCity, "O", AccountFormProblem::kTooShort, kCity},
      {"state", false, kStateProvince, "A", AccountFormProblem::kTooShort, kStateProvince},
      {"zip", false, kPostalCode, "9", AccountFormProblem::kTooShort, kPostalCode},
      {"e-mail of 4", false, kEmail, "a@b.", AccountFormProblem::kTooShort, kEmail},
      {"repeated e-mail of 4", false, kRepeatEmail, "a@b.", AccountFormProblem::kTooShort, kRepeatEmail},
      {"e-mail case differs", false, kRepeatEmail, "AL@example.com", AccountFormProblem::kEmailMismatch,
       kFirstName},
      {"password of 7", false, kNewPassword, "Passw07", AccountFormProblem::kTooShort, kNewPassword},
      {"empty password in create mode", false, kNewPassword, "", AccountFormProblem::kTooShort, kNewPassword},
      {"repeat of 7", false, kRepeatPassword, "P+ss&w=", AccountFormProblem::kTooShort, kRepeatPassword},
      {"passwords differ", false, kRepeatPassword, "P+ss&w=rD", AccountFormProblem::kPasswordMismatch,
       kFirstName},
      {"new password of 7 in edit mode", true, kNewPassword, "Passw07", AccountFormProblem::kTooShort,
       kNewPassword},
      {"user name", false, kUserName, "a", AccountFormProblem::kTooShort, kUserName},
      {"current password of 1", true, kCurrentPassword, "x", AccountFormProblem::kTooShort, kCurrentPassword},
      {"current password of 1 in create mode", false, kCurrentPassword, "x", AccountFormProblem::kNone,
       kFirstName},
  };
  for (const Case& c : cases) {
    AccountFormInput input = GoodInput(c.editMode);
    input.values[c.field] = c.value;
    const AccountFormResult result = BuildAccountFormBody(input);
    EXPECT_EQ(result.problem, c.problem) << c.name;
    if (c.problem == AccountFormProblem::kTooShort) EXPECT_EQ(result.field, c.failed) << c.name;
    // A refused form leaves the body empty, and an accepted one never does.
    EXPECT_EQ(result.body.empty(), c.problem != AccountFormProblem::kNone) << c.name;
  }
}

TEST(AccountForm, TheFirstProblemInTheFormsOrderWins) {
  AccountFormInput input = GoodInput(true);
  input.values[kUserName] = "";
  input.values[kCity] = "";
  // City, user name and country all fail here, yet only the city is reported, because it is
  // checked before the other two.
  input.countryIndex = 0;
  const AccountFormResult result = BuildAccountFormBody(input);
  EXPECT_EQ(result.problem, AccountFormProblem::kTooShort);
  EXPECT_EQ(result.field, kCity);
}

// Index 0 is the prompt and index 7 the separator line, so both count as no country. So do -1 and
// 248, one past the last entry.
TEST(AccountForm, CountryMustBeARealEntry) {
  const struct {
    int index;
    bool accepted;
    const char* sent;
  } cases[] = {
      {-1, false, ""},          {0, false, ""},
      {7, false, ""},           {248, false, ""},
      {1, true, "Canada"},      {6, true, "United+States"},
      {8, true, "Afghanistan"}, {61, true, "C%f4te+d'Ivoire"},
      {247, true, "Zimbabwe"},
  };
  for (const auto& c : cases) {
    AccountFormInput input = GoodInput(false);
    input.countryIndex = c.index;
    const AccountFormResult result = BuildAccountFormBody(input);
    EXPECT_EQ(result.problem == AccountFormProblem::kNone, c.accepted) << c.index;
    if (c.accepted) {
      const std::string tail = std::string("&Country=") + c.sent;
      // The country is the last field, so the tail of the body shows how its name is escaped:
      // spaces become '+' and the apostrophe is kept.
      EXPECT_EQ(result.body.substr(result.body.size() - tail.size()), tail) << c.index;
    } else {
      EXPECT_EQ(result.problem, AccountFormProblem::kNoCountry) << c.index;
    }
  }
}

TEST(AccountForm, CountryListAndSearch) {
  const std::vector<std::string>& countries = CountryList();
  // The list has 248 entries: a prompt at 0, frequent countries at 1 to 6, a 20-dash separator at
  // 7, then the alphabetical list from 8 to 247.
  ASSERT_EQ(countries.size(), 248u);
  EXPECT_EQ(countries[0], "Select your Country...");
  EXPECT_EQ(countries[6], "United States");
  EXPECT_EQ(countries[7], std::string(20, '-'));
  EXPECT_EQ(countries[8], "Afghanistan");
  EXPECT_EQ(countries[247], "Zimbabwe");
  EXPECT_EQ(countries[61], "C\xF4te d'Ivoire");
  EXPECT_EQ(countries[63],
            "Cura\xE7"
            "ao");

  const struct {
    const char* country;
    int index;
  } cases[] = {
      {"Germany", 2},  // a frequent country after index 1 is found first
      {"united states", 6},
      {"United States Minor", 235},
      {"Canada", 48},  // searched after index 1, so the list's Canada comes first
      {"Zimb", 247},
      {"Atlantis", -1},
      {"", -1},
      {"Germany and more", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindCountryIndex(c.country), c.index) << c.country;
  // A prefix hit maps to the whole entry, so the index gives the full name.
  EXPECT_EQ(countries[static_cast<std::size_t>(FindCountryIndex("United States Minor"))],
            "United States Minor Outlying Islands");
}

TEST(AccountForm, Messages) {
  EXPECT_EQ(FieldErrorText("First Name"),
            "Invalid entry for \"First Name\". Please make sure this field contains enough "
            "characters.");
  EXPECT_EQ(NoCountryText(false), "Please select a country from the list.");
  // The flag appends a note about accounts created via the website.
  EXPECT_EQ(NoCountryText(true),
            "Please select a country from the list. Note: If you created an account via the "
            "website your country may not be pre-loaded here.");
}

TEST(AccountDetailsReply, ShapesAndLimits) {
  // Fields are separated by the byte 0x01. A leading status field comes first, then first name,
  // last name, street, city, state, postal code, country and user name.
  const std::string good =
      "success\x01"
      "Robin\x01"
      "Hale\x01"
      "2 Mill Lane\x01"
      "Leeds\x01"
      "West Yorkshire\x01"
      "LS1 4AB\x01"
      "United Kingdom\x01"
      "robinh";
  AccountDetails details;
  ASSERT_TRUE(ReadAccountDetails(good, details));
  EXPECT_EQ(details.firstName, "Robin");
  EXPECT_EQ(details.postalCode, "LS1 4AB");
  EXPECT_EQ(details.country, "United Kingdom");
  EXPECT_EQ(details.userName, "robinh");

  // Empty text, eight fields, ten fields and a single field are each refused, so a reply must hold
  // exactly nine fields.
  for (const std::string& wrong : {std::string(), good.substr(0, good.rfind('\x01')),
                                   good + "\x01"
                                          "extra",
                                   std::string("Error:1")}) {
    AccountDetails untouched;
    EXPECT_FALSE(ReadAccountDetails(wrong, untouched)) << wrong;
  }

  // Over-long values are cut to what their edits take.
  const std::string longText(100000, 'x');
  // The leading field here is just "s" and the reply is still read. Each of the eight values is
  // 100000 characters long.
  std::string oversized = "s";
  for (int i = 1; i < 9; ++i) oversized += "\x01" + longText;
  ASSERT_TRUE(ReadAccountDetails(oversized, details));
  // Each field has its own cap: 150 for the first name, 255 for the street, 100 for the city, 20
  // for the postal code and 24 for the user name.
  EXPECT_EQ(details.firstName.size(), 150u);
  EXPECT_EQ(details.streetAddress.size(), 255u);
  EXPECT_EQ(details.city.size(), 100u);
  EXPECT_EQ(details.postalCode.size(), 20u);
  EXPECT_EQ(details.userName.size(), 24u);
}

// After a lost reply the store's details say whether the form was taken:
// every value as sent, the country by its whole name in any letter case.
TEST(AccountDetailsReply, AreTheFormOnlyWhenEveryValueIsAsSent) {
  // GoodInput(true) uses index 5, so the held country must name that whole entry. Letter case is
  // ignored for the country but not for the other values.
  const AccountFormInput input = GoodInput(true);
  AccountDetails held;
  held.firstName = "Al";
  held.lastName = "Berg";
  held.streetAddress = "1 Quay & Dock";
  held.city = "Oban";
  held.stateProvince = "Argyll";
  held.postalCode = "PA34";
  held.country = "united kingdom";
  held.userName = "al";
  EXPECT_TRUE(DetailsAreTheForm(held, input));

  const struct {
    const char* name;
    std::string AccountDetails::*field;
    const char* value;
  } others[] = {
      {"first name", &AccountDetails::firstName, "Alan"},
      {"last name", &AccountDetails::lastName, "Berg "},
      {"street", &AccountDetails::streetAddress, "1 Quay"},
      {"city", &AccountDetails::city, ""},
      {"state", &AccountDetails::stateProvince, "Argyl"},
      {"postal code", &AccountDetails::postalCode, "PA35"},
      {"country, a prefix only", &AccountDetails::country, "United"},
      {"user name", &AccountDetails::userName, "AL"},
  };
  for (const auto& other : others) {
    AccountDetails changed = held;
    // The pointer to member lets one loop change one field at a time. A trailing space, a shorter
    // value, an empty city, a case change or a country prefix each breaks the match.
    changed.*other.field = other.value;
    EXPECT_FALSE(DetailsAreTheForm(changed, input)) << other.name;
  }
  AccountFormInput noCountry = input;
  // With no country picked, the details never match, whatever they hold.
  noCountry.countryIndex = -1;
  EXPECT_FALSE(DetailsAreTheForm(held, noCountry));
}

TEST(AccountTerms, CutAndNulBytesShown) {
  // A NUL byte is shown as a space, and the length is kept.
  EXPECT_EQ(TermsText(std::string("a\0b", 3)), "a b");
  EXPECT_EQ(TermsText(""), "");
  // Ten MiB of text is cut to kMaxTermsLength.
  EXPECT_EQ(TermsText(std::string(10 * 1024 * 1024, 't')).size(), kMaxTermsLength);
}

}  // namespace
