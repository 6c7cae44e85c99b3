// The account form's rules: its fields, the country list, the validation
// that runs before anything is sent, the form body and the reader of the
// account details the store sends back. No window code, so it also builds
// natively.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The edits of the account form, in the order the form reads them.
enum AccountField {
  kFirstName,
  kLastName,
  kStreetAddress,
  kCity,
  kStateProvince,
  kPostalCode,
  kEmail,
  kRepeatEmail,
  kNewPassword,
  kRepeatPassword,
  kUserName,
  kCurrentPassword,
  kAccountFieldCount
};

struct AccountFieldRule {
  int controlId;
  const char* cueBanner;
  std::size_t limit;    // characters the edit takes
  std::size_t minimum;  // characters the form needs
  const char* label;    // the name in the "Invalid entry" message
};

// The rule of each field, indexed by AccountField.
const AccountFieldRule& FieldRule(AccountField field);

// The country list in its order: the placeholder, six frequent countries,
// a separator and 240 names (Windows-1252).
const std::vector<std::string>& CountryList();
const int kCountryPlaceholder = 0;
const int kCountrySeparator = 7;

// The country index the account details select: the first entry, searched
// from index 2 on and wrapping round, that begins with country without
// regard to letter case; -1 when none does (or country is empty).
int FindCountryIndex(const std::string& country);

// What the customer typed and chose. values are read from the edits, each
// cut to its field's limit.
struct AccountFormInput {
  bool editMode = false;
  std::string loginEmail;  // the session's e-mail, sent as the login in edit mode
  std::string values[kAccountFieldCount];
  int countryIndex = -1;  // -1: no selection
};

enum class AccountFormProblem {
  kNone,
  kTooShort,  // field names the field; its label goes into the message
  kEmailMismatch,
  kPasswordMismatch,
  kNoCountry,
};

struct AccountFormResult {
  AccountFormProblem problem = AccountFormProblem::kNone;
  AccountField field = kFirstName;
  std::string body;  // the form body when problem is kNone
};

// Checks the fields in the form's order and builds the body, stopping at
// the first problem. Names, address, e-mail, user name and country are
// form-encoded; the login e-mail and the passwords are escaped as login
// credentials are, so that every character reaches the store unchanged.
[[nodiscard]] AccountFormResult BuildAccountFormBody(const AccountFormInput& input);

// The messages of the form's problems.
std::string FieldErrorText(const std::string& label);
extern const char kFieldErrorCaption[];
extern const char kInvalidEntryCaption[];
extern const char kEmailMismatchText[];
extern const char kPasswordMismatchText[];
std::string NoCountryText(bool editMode);

// The account details of a "view" reply: nine elements separated by the
// byte 1 (a status, then first name, last name, street address, city,
// state or province, postal code, country and user name). False for any
// other count. Each value is cut to its edit's limit.
struct AccountDetails {
  std::string firstName, lastName, streetAddress, city, stateProvince, postalCode, country, userName;
};
[[nodiscard]] bool ReadAccountDetails(const std::string& reply, AccountDetails& details);

// Whether the account details the store sends back are those the form sent:
// every value as typed (cut to its edit's limit), the country by its whole
// name, letter case aside.
[[nodiscard]] bool DetailsAreTheForm(const AccountDetails& details, const AccountFormInput& input);

// Terms longer than this are cut; the terms edit shows them and no more.
const std::size_t kMaxTermsLength = 256 * 1024;

// The terms of service as the terms edit shows them: cut to kMaxTermsLength,
// NUL bytes shown as blanks.
std::string TermsText(const std::string& reply);
