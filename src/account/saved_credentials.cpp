#include "account/account.h"
#include "account/credential_cipher.h"
#include "account/purchase_records.h"
#include "app/settings.h"
#include "app/store_session.h"

namespace {

const char kEmailValue[] = "email";
const char kPasswordValue[] = "password";
// The forms supply far shorter passwords.
const std::size_t kMaxSavedPassword = 255;
// Two hexadecimal digits per byte: the longest "password" value written.
const std::size_t kMaxSavedPasswordText = 2 * kMaxSavedPassword;

}  // namespace

int SaveCredentials(const StoreSession& session) {
  const int written = WriteSetting(kEmailValue, session.customerEmail);
  if (written != 1) return written;
  const std::string cipherText = CredentialCipher(session.customerPassword.substr(0, kMaxSavedPassword),
                                                  CipherDirection::kEncipher);
  return WriteSetting(kPasswordValue, cipherText) == 1 ? 1 : -1;
}

int LoadCredentials(StoreSession& session) {
  std::string email;
  if (ReadSetting(kEmailValue, email) == 0) return 0;
  session.customerEmail = email;
  std::string cipherText;
  ReadSetting(kPasswordValue, cipherText, kMaxSavedPasswordText);
  if (!cipherText.empty())
    session.customerPassword = CredentialCipher(cipherText, CipherDirection::kDecipher);
  if (session.customerEmail.size() >= kMinEmailLength &&
      session.customerPassword.size() >= kMinPasswordLength) {
    session.accountKnown = true;
    return 1;
  }
  session.customerEmail.clear();
  session.customerPassword.clear();
  return -1;
}

int DeleteCredentials() {
  DeleteSetting(kEmailValue);
  DeleteSetting(kPasswordValue);
  return 1;
}
