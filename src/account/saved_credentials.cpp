/*
 * Saves, restores and removes the customer's e-mail and password as settings, passing the password
 * through CredentialCipher in each direction. SaveCredentials writes the password only after the
 * e-mail write succeeds. LoadCredentials keeps the pair only when both meet the minimum lengths.
 */
#include "account/account.h"
#include "account/credential_cipher.h"
#include "account/purchase_records.h"
#include "base/settings.h"

namespace {

const char kEmailValue[] = "email";
const char kPasswordValue[] = "password";
// The forms supply far shorter passwords.
const std::size_t kMaxSavedPassword = 255;
// Two hexadecimal digits per byte: the longest "password" value written.
const std::size_t kMaxSavedPasswordText = 2 * kMaxSavedPassword;

}  // namespace

int SaveCredentials(const AccountState& account) {
  const int written = WriteSetting(kEmailValue, account.customerEmail);
  // When the e-mail write fails, its code is returned and the stored password setting is not
  // written.
  if (written != 1) return written;
  const std::string cipherText =
      CredentialCipher(account.customerPassword.substr(0, kMaxSavedPassword), CipherDirection::kEncipher);
  // Any result other than 1 from the password write is reported as -1.
  return WriteSetting(kPasswordValue, cipherText) == 1 ? 1 : -1;
}

int LoadCredentials(AccountState& account) {
  std::string email;
  // With no saved e-mail, the account is left as it was and 0 is returned.
  if (ReadSetting(kEmailValue, email) == 0) return 0;
  account.customerEmail = email;
  std::string cipherText;
  // The read is capped at the longest enciphered text that SaveCredentials can write.
  ReadSetting(kPasswordValue, cipherText, kMaxSavedPasswordText);
  if (!cipherText.empty())
    account.customerPassword = CredentialCipher(cipherText, CipherDirection::kDecipher);
  if (account.customerEmail.size() >= kMinEmailLength &&
      account.customerPassword.size() >= kMinPasswordLength) {
    account.accountKnown = true;
    return 1;
  }
  // A pair too short to log in with is dropped from the account, but the stored settings stay.
  account.customerEmail.clear();
  account.customerPassword.clear();
  return -1;
}

int DeleteCredentials() {
  DeleteSetting(kEmailValue);
  DeleteSetting(kPasswordValue);
  return 1;
}
