/*
 * Checks the account form's typed values against a per-field rule table, builds the form body sent
 * to the store, reads the store's account details back, and supplies the country list and message
 * texts the form shows. BuildAccountFormBody walks the fields in a fixed order. It appends each
 * key and encoded value and returns at the first problem, so the caller gets either a complete
 * body or one problem naming its field. ReadAccountDetails and DetailsAreTheForm compare what the
 * store holds afterwards with what was sent. Both rely on the same FieldRule limits and
 * CountryList indices that the form uses.
 */
#include "account/account_form.h"

#include "net/reply_text.h"

namespace {

// Indexed by AccountField.
const AccountFieldRule kFieldRules[kAccountFieldCount] = {
    {1088, "First Name", 150, 2, "First Name"},
    {1089, "Last Name", 150, 2, "Last Name"},
    {1090, "Main Billing Street Address", 255, 2, "Main Billing Street Address"},
    {1091, "City", 100, 2, "City"},
    {1092, "State/Provice (none)", 100, 2, "State/Province"},
    {1093, "Billing Zip Code", 20, 2, "Zip Code"},
    {1086, "Email", 150, 5, "Email"},
    {1087, "Repeat Email", 150, 5, "Repeat Email"},
    {1099, "Password", 20, 8, "Password"},
    {1100, "Repeat Password", 20, 8, "Repeat Password"},
    {1094, "User Name", 24, 2, "User Name"},
    {1102, "Current Password", 20, 2, "Current Password"},
};

// Form keys of the fields that are sent, in the order they are sent.
struct SentField {
  AccountField field;
  const char* key;
};
// Only these six fields go through the loop in BuildAccountFormBody. E-mail, passwords, user name
// and country are appended separately because each has extra checks or is sent only in one mode.
const SentField kAddressFields[] = {
    {kFirstName, "&Name="}, {kLastName, "&LastName="},       {kStreetAddress, "&Address1="},
    {kCity, "&City="},      {kStateProvince, "&StateProv="}, {kPostalCode, "&Zipcode="},
};

// ReadAccountDetails splits the "view" reply on this byte.
const char kAccountDetailsSeparator = '\x01';
// One leading status element plus eight values. A reply that splits into any other count is
// rejected as a whole.
const std::size_t kAccountDetailsCount = 9;

// For problems that concern no single field (mismatches, no country), field is left at its default
// of kFirstName and is not meaningful. body stays empty in every problem result.
AccountFormResult Problem(AccountFormProblem problem, AccountField field = kFirstName) {
  AccountFormResult result;
  result.problem = problem;
  result.field = field;
  return result;
}

// Compares byte length with the rule's minimum. For example, a 7-byte password against minimum 8
// is too short, while an 8-byte one passes. An empty value fails every field, because each minimum
// is at least 2.
bool TooShort(const AccountFormInput& input, AccountField field) {
  return input.values[field].size() < FieldRule(field).minimum;
}

}  // namespace

const char kFieldErrorCaption[] = "Invalid field submitted...";
const char kInvalidEntryCaption[] = "Invalid Entry...";
const char kEmailMismatchText[] =
    "Your email addresses do not match. Please check your entries and try again.";
const char kPasswordMismatchText[] = "Your passwords do not match. Please check your entries and try again.";

// No range check: field must be a real AccountField below kAccountFieldCount, since it indexes the
// table directly.
const AccountFieldRule& FieldRule(AccountField field) { return kFieldRules[field]; }

const std::vector<std::string>& CountryList() {
  // Built once on first call and returned by reference afterwards, so indices stay stable for the
  // program's life. The six frequent countries at indices 1 to 6 appear again in the alphabetical
  // part.
  static const std::vector<std::string> countries = {
      "Select your Country...",
      "Canada",
      "Germany",
      "France",
      "Italy",
      "United Kingdom",
      "United States",
      "--------------------",
      "Afghanistan",
      "Aland Islands",
      "Albania",
      "Algeria",
      "American Samoa",
      "Andorra",
      "Angola",
      "Anguilla",
      "Antarctica",
      "Antigua and Barbuda",
      "Argentina",
      "Armenia",
      "Aruba",
      "Australia",
      "Austria",
      "Azerbaijan",
      "Bahamas",
      "Bahrain",
      "Bangladesh",
      "Barbados",
      "Belarus",
      "Belgium",
      "Belize",
      "Benin",
      "Bermuda",
      "Bhutan",
      "Bolivia",
      "Bonaire, Sint Eustatius and Saba",
      "Bosnia and Herzegovina",
      "Botswana",
      "Bouvet Island",
      "Brazil",
      "British Indian Ocean Territory",
      "Brunei Darussalam",
      "Bulgaria",
      "Burkina Faso",
      "Burundi",
      "Cabo Verde",
      "Cambodia",
      "Cameroon",
      "Canada",
      "Cayman Islands",
      "Central African Republic",
      "Chad",
      "Chile",
      "China",
      "Christmas Island",
      "Cocos (Keeling) Islands",
      "Colombia",
      "Comoros",
      "Congo",
      "Cook Islands",
      "Costa Rica",
      "C\xF4"
      "te d'Ivoire",
      "Croatia",
      "Cura\xE7"
      "ao",
      "Cyprus",
      "Czechia",
      "Denmark",
      "Djibouti",
      "Dominica",
      "Dominican Republic",
      "Ecuador",
      "Egypt",
      "El Salvador",
      "Equatorial Guinea",
      "Eritrea",
      "Estonia",
      "Eswatini",
      "Ethiopia",
      "Falkland Islands",
      "Faroe Islands",
      "Fiji",
      "Finland",
      "France",
      "French Guiana",
      "French Polynesia",
      "French Southern Territories",
      "Gabon",
      "Gambia",
      "Georgia",
      "Germany",
      "Ghana",
      "Gibraltar",
      "Greece",
      "Greenland",
      "Grenada",
      "Guadeloupe",
      "Guam",
      "Guatemala",
      "Guernsey",
      "Guinea",
      "Guinea-Bissau",
      "Guyana",
      "Haiti",
      "Honduras",
      "Hong Kong",
      "Hungary",
      "Iceland",
      "India",
      "Indonesia",
      "Iraq",
      "Ireland",
      "Isle of Man",
      "Israel",
      "Italy",
      "Jamaica",
      "Japan",
      "Jersey",
      "Jordan",
      "Kazakhstan",
      "Kenya",
      "Kiribati",
      "Kuwait",
      "Kyrgyzstan",
      "Laos",
      "Latvia",
      "Lebanon",
      "Lesotho",
      "Liberia",
      "Libya",
      "Liechtenstein",
      "Lithuania",
      "Luxembourg",
      "Macao",
      "Madagascar",
      "Malawi",
      "Malaysia",
      "Maldives",
      "Mali",
      "Malta",
      "Marshall Islands",
      "Martinique",
      "Mauritania",
      "Mauritius",
      "Mayotte",
      "Mexico",
      "Micronesia",
      "Moldova",
      "Monaco",
      "Mongolia",
      "Montenegro",
      "Montserrat",
      "Morocco",
      "Mozambique",
      "Myanmar",
      "Namibia",
      "Nauru",
      "Nepal",
      "Netherlands",
      "New Caledonia",
      "New Zealand",
      "Nicaragua",
      "Niger",
      "Nigeria",
      "Niue",
      "Norfolk Island",
      "North Macedonia",
      "Northern Mariana Islands",
      "Norway",
      "Oman",
      "Pakistan",
      "Palau",
      "Palestine",
      "Panama",
      "Papua New Guinea",
      "Paraguay",
      "Peru",
      "Philippines",
      "Pitcairn",
      "Poland",
      "Portugal",
      "Puerto Rico",
      "Qatar",
      "Reunion",
      "Romania",
      "Russian Federation",
      "Rwanda",
      "Saint Barth\xE9"
      "lemy",
      "Saint Helena, Ascension and Tristan da Cunha",
      "Saint Kitts and Nevis",
      "Saint Lucia",
      "Saint Martin",
      "Saint Pierre and Miquelon",
      "Saint Vincent and the Grenadines",
      "Samoa",
      "San Marino",
      "Sao Tome and Principe",
      "Saudi Arabia",
      "Senegal",
      "Serbia",
      "Seychelles",
      "Sierra Leone",
      "Singapore",
      "Sint Maarten",
      "Slovakia",
      "Slovenia",
      "Solomon Islands",
      "Somalia",
      "South Africa",
      "South Georgia and the South Sandwich Islands",
      "South Korea",
      "South Sudan",
      "Spain",
      "Sri Lanka",
      "Suriname",
      "Svalbard and Jan Mayen",
      "Sweden",
      "Switzerland",
      "Taiwan",
      "Tajikistan",
      "Tanzania",
      "Thailand",
      "Timor-Leste",
      "Togo",
      "Tokelau",
      "Tonga",
      "Trinidad and Tobago",
      "Tunisia",
      "Turkey",
      "Turkmenistan",
      "Turks and Caicos Islands",
      "Tuvalu",
      "Uganda",
      "Ukraine",
      "United Arab Emirates",
      "United Kingdom",
      "United States Minor Outlying Islands",
      "United States",
      "Uruguay",
      "Uzbekistan",
      "Vanuatu",
      "Venezuela",
      "Viet Nam",
      "Virgin Islands (British)",
      "Virgin Islands (U.S.)",
      "Wallis and Futuna",
      "Yemen",
      "Zambia",
      "Zimbabwe",
  };
  return countries;
}

int FindCountryIndex(const std::string& country) {
  // Every name begins with the empty string, so without this check an empty country would select
  // index 2.
  if (country.empty()) return -1;
  const std::vector<std::string>& countries = CountryList();
  const std::size_t count = countries.size();
  // Searched as a combo box searches after index 1: from index 2 to the end,
  // then from the start.
  for (std::size_t step = 0; step < count; ++step) {
    // The index runs 2, 3, ..., count-1, then 0, 1. For example, "Canada" matches the alphabetical
    // Canada entry before wrapping to index 1. "Germany" matches index 2 itself.
    const std::size_t index = (2 + step) % count;
    if (BeginsWithIgnoringCase(countries[index], country)) return static_cast<int>(index);
  }
  return -1;
}

std::string FieldErrorText(const std::string& label) {
  // For example, label "City" gives: Invalid entry for "City". Please make sure this field
  // contains enough characters.
  return "Invalid entry for \"" + label + "\". Please make sure this field contains enough characters.";
}

std::string NoCountryText(bool editMode) {
  if (editMode)
    return "Please select a country from the list. Note: If you created an account via the "
           "website your country may not be pre-loaded here.";
  return "Please select a country from the list.";
}

AccountFormResult BuildAccountFormBody(const AccountFormInput& input) {
  // A new account starts with "action=new". An edit starts with "action=update&login=" plus the
  // escaped session e-mail. The address keys then follow, giving for example
  // "action=new&Name=...&LastName=...".
  std::string body = input.editMode ? "action=update&login=" + EscapeCredential(input.loginEmail)
                                    : std::string("action=new");
  for (const SentField& sent : kAddressFields) {
    // Returns at the first short field in send order. The partly built body is discarded with it.
    if (TooShort(input, sent.field)) return Problem(AccountFormProblem::kTooShort, sent.field);
    body += sent.key + FormEncode(input.values[sent.field]);
  }

  if (TooShort(input, kEmail)) return Problem(AccountFormProblem::kTooShort, kEmail);
  // The e-mail goes into the body before the repeat is checked. This is harmless, because any
  // later problem returns without the body.
  body += "&Email=" + FormEncode(input.values[kEmail]);
  if (TooShort(input, kRepeatEmail)) return Problem(AccountFormProblem::kTooShort, kRepeatEmail);
  if (input.values[kRepeatEmail] != input.values[kEmail]) return Problem(AccountFormProblem::kEmailMismatch);

  // In edit mode an empty new password keeps the old one.
  if (!input.editMode || !input.values[kNewPassword].empty()) {
    // A new account always needs both passwords of at least 8 bytes. In edit mode these checks run
    // only once something is typed as the new password.
    if (TooShort(input, kNewPassword)) return Problem(AccountFormProblem::kTooShort, kNewPassword);
    if (TooShort(input, kRepeatPassword)) return Problem(AccountFormProblem::kTooShort, kRepeatPassword);
    if (input.values[kRepeatPassword] != input.values[kNewPassword])
      return Problem(AccountFormProblem::kPasswordMismatch);
    // Only the new password is sent; its repeat is compared but never sent.
    body += "&Password1=" + EscapeCredential(input.values[kNewPassword]);
  }

  if (TooShort(input, kUserName)) return Problem(AccountFormProblem::kTooShort, kUserName);
  body += "&UserName=" + FormEncode(input.values[kUserName]);

  if (input.editMode) {
    // The current password is checked and sent only in edit mode. A new account has no current
    // password to send.
    if (TooShort(input, kCurrentPassword)) return Problem(AccountFormProblem::kTooShort, kCurrentPassword);
    body += "&Password=" + EscapeCredential(input.values[kCurrentPassword]);
  }

  const int country = input.countryIndex;
  const int countryCount = static_cast<int>(CountryList().size());
  // Rejects no selection (-1), any index past the list, the placeholder at 0 and the separator
  // line at 7. Only a real country name can be sent.
  if (country < 0 || country >= countryCount || country == kCountryPlaceholder ||
      country == kCountrySeparator)
    return Problem(AccountFormProblem::kNoCountry);
  // The country is sent by name, not by index, so the store never depends on the list's order.
  body += "&Country=" + FormEncode(CountryList()[static_cast<std::size_t>(country)]);

  AccountFormResult result;
  result.body = std::move(body);
  return result;
}

bool ReadAccountDetails(const std::string& reply, AccountDetails& details) {
  const std::vector<std::string> elements = SplitText(reply, kAccountDetailsSeparator);
  // For example, a reply with eight separator bytes splits into nine elements and is read. Seven
  // or nine separators make it fail, and details is left untouched.
  if (elements.size() != kAccountDetailsCount) return false;
  const auto cut = [&](std::size_t element, AccountField field) {
    // Cuts each value to the edit's limit, so it matches what the edit would hold. For example, a
    // 25-byte postal code keeps its first 20 bytes.
    return elements[element].substr(0, FieldRule(field).limit);
  };
  details.firstName = cut(1, kFirstName);
  details.lastName = cut(2, kLastName);
  details.streetAddress = cut(3, kStreetAddress);
  details.city = cut(4, kCity);
  details.stateProvince = cut(5, kStateProvince);
  details.postalCode = cut(6, kPostalCode);
  // The country is not cut; FindCountryIndex matches it against the list instead.
  details.country = elements[7];
  details.userName = cut(8, kUserName);
  return true;
}

bool DetailsAreTheForm(const AccountDetails& details, const AccountFormInput& input) {
  const auto& v = input.values;
  const int country = input.countryIndex;
  // With no valid selection there is no sent country to compare, so the details cannot be the
  // form.
  if (country < 0 || country >= static_cast<int>(CountryList().size())) return false;
  const std::string& sentCountry = CountryList()[static_cast<std::size_t>(country)];
  // Equal length plus a case-insensitive prefix means equality ignoring case. For example,
  // "canada" matches "Canada", while "Canad" fails on length. The other values must match the
  // typed text exactly.
  return details.firstName == v[kFirstName] && details.lastName == v[kLastName] &&
         details.streetAddress == v[kStreetAddress] && details.city == v[kCity] &&
         details.stateProvince == v[kStateProvince] && details.postalCode == v[kPostalCode] &&
         details.userName == v[kUserName] && details.country.size() == sentCountry.size() &&
         BeginsWithIgnoringCase(sentCountry, details.country);
}

std::string TermsText(const std::string& reply) {
  // Cuts at kMaxTermsLength, that is 262144 bytes. A shorter reply is kept whole.
  std::string text = reply.substr(0, kMaxTermsLength);
  // A NUL would end the edit's text there; the rest is still worth reading.
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}
