/*
 * Gives the process its one StoreSession, constructed on first call.
 */
#include "app/store_session.h"

StoreSession& TheSession() {
  static StoreSession session;
  return session;
}
