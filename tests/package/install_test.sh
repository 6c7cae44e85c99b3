#!/usr/bin/env bash
# The installer road, once, in a fresh Wine prefix against a running storesim
# (./run test and ./run itest start it and export where it listens and its
# CA): packages of the demo vendor, of its next version and of a second
# vendor; signatures; silent install; the installed agent against the store;
# upgrade; removal.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$ROOT/build"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
: "${KESTRUM_SIM_CONTROL:?storesim must be running: ./run itest starts it}"
SIM_CA="${KESTRUM_SIM_CA:?storesim must be running: ./run itest starts it}"
WORK="$BUILD/install-test"
TEST_CA="$BUILD/test-signing/ca.pem"
PROBE="$BUILD/win/tests/package/installed_agent_probe.exe"

export WINEPREFIX="$BUILD/wine-install-test" WINEDEBUG=-all
# No menu entries or file associations for the desktop running the tests.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

FAILURES=0
step() { printf '== %s\n' "$*"; }
pass() { printf 'ok    %s\n' "$1"; }
fail() {
  printf 'FAIL  %s\n' "$1"
  FAILURES=$((FAILURES + 1))
}
# check WHAT COMMAND...: passes when the command succeeds.
check() {
  local what="$1"
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
contains() { grep -qF -- "$2" <<<"$1"; }
lacks() { ! grep -qF -- "$2" <<<"$1"; }
not() { ! "$@"; }

winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
wine_quiet() { "$WINE" "$@" 2>/dev/null; }
msiexec() { wine_quiet msiexec "$@" >/dev/null; }

# The uninstall entries as "DisplayName|DisplayVersion" lines.
uninstall_entries() {
  wine_quiet reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    tr -d '\r' | awk '
      /^HKEY_/ { if (name != "") print name "|" version; name = ""; version = "" }
      $1 == "DisplayName" { sub(/^[ \t]*DisplayName[ \t]+REG_SZ[ \t]+/, ""); name = $0 }
      $1 == "DisplayVersion" { sub(/^[ \t]*DisplayVersion[ \t]+REG_SZ[ \t]+/, ""); version = $0 }
      END { if (name != "") print name "|" version }'
}
entries_named() { uninstall_entries | grep -F -- "$1|" || true; }

settings_key='HKCU\Software\Orvell Software\V7Udizaduv'
settings() { wine_quiet reg query "$settings_key" | tr -d '\r'; }
has_settings_key() { wine_quiet reg query "$settings_key" >/dev/null; }

# The Start menu shortcut NAME.lnk, for all users (as Windows puts it for a
# per-machine package) or for the user (as Wine does).
start_menu_link() {
  local where
  for where in "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$drive_c"/users/*/"AppData/Roaming/Microsoft/Windows/Start Menu/Programs"; do
    [ -f "$where/$1.lnk" ] && return 0
  done
  return 1
}

verifies() { osslsigncode verify -CAfile "$TEST_CA" -in "$1" >>"$WORK/verify.log" 2>&1; }

# osslsigncode accepts FILE against the test authority, and refuses a copy
# with one byte changed in the middle.
check_signature() {
  local what="$1" file="$2" copy="$WORK/changed-$(basename "$2")"
  check "$what is signed by the test authority" verifies "$file"
  cp "$file" "$copy"
  local offset byte
  offset=$(($(stat -c %s "$copy") / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$copy" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of="$copy" bs=1 seek="$offset" conv=notrunc 2>/dev/null
  check "$what with one byte changed is refused" not verifies "$copy"
}

# Packages a vendor directory; prints the package's path. Its build log is
# kept in WORK/NAME.log.
package() {
  "$ROOT/run" package "$1" 2>"$WORK/$2.log" | tail -1
}

# A vendor change compiles the vendor source alone and relinks the program.
check_only_vendor_source_built() {
  local built
  built="$(grep -E 'Building (CXX|C|RC) object' "$WORK/$1.log")"
  if [ "$(wc -l <<<"$built")" -eq 1 ] && contains "$built" "vendor_configuration.cpp" &&
    grep -q 'Linking CXX executable KestrumAgent.exe' "$WORK/$1.log"; then
    pass "$1: only the vendor source compiled, the program relinked"
  else
    fail "$1: only the vendor source compiled, the program relinked"
    printf '%s\n' "$built"
  fi
}

sim_reset() { curl -s -X POST "http://$KESTRUM_SIM_CONTROL/control/reset" >/dev/null; }
catalog_requests() { curl -s "http://$KESTRUM_SIM_CONTROL/control/log?path=/v7udizaduv1.asp" | grep -a 'action=catalog'; }

rm -rf "$WORK"
mkdir -p "$WORK"

step "packages"
# The demo vendor last, so that the tree is left building the demo agent.
fern_msi="$(package "$ROOT/tests/package/ferncastle" ferncastle)"
check "the second vendor's package" test -f "$BUILD/dist/FerncastleRail&HarbourWorkshop-Agent-1.4.0.2.msi"
check "./run package says that it signs with a test certificate" \
  grep -q "throw-away test certificate" "$WORK/ferncastle.log"
# The next release of the demo vendor: the same vendor.ini, a higher version.
mkdir -p "$WORK/calder-next"
sed 's/^version=.*/version=2.0.3.0/' "$ROOT/vendors/calder/vendor.ini" >"$WORK/calder-next/vendor.ini"
next_msi="$(package "$WORK/calder-next" calder-next)"
check "the next version's package" test -f "$BUILD/dist/CalderSimulationStudios-Agent-2.0.3.0.msi"
cp "$BUILD/package-stage/KestrumAgent.exe" "$WORK/next-KestrumAgent.exe"
calder_msi="$(package "$ROOT/vendors/calder" calder)"
check "the demo vendor's package is build/dist/CalderSimulationStudios-Agent-2.0.2.9.msi" \
  test "$calder_msi" = "$BUILD/dist/CalderSimulationStudios-Agent-2.0.2.9.msi" -a -f "$calder_msi"
for log in ferncastle calder-next calder; do check_only_vendor_source_built "$log"; done
check_signature "the package" "$calder_msi"
for info in "ProductVersion	2.0.2" "ProductName	Calder Simulation Studios Agent" "Manufacturer	Calder Simulation Studios"; do
  check "the package's $info" grep -qF "$info" <(msiinfo export "$calder_msi" Property | tr -d '\r')
done

step "a fresh Wine prefix"
"$WINESERVER" -k 2>/dev/null
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
DISPLAY= "$WINE" wineboot -i >/dev/null 2>&1
wine_quiet reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
"$WINESERVER" -k 2>/dev/null
"$WINESERVER" -w 2>/dev/null
"$WINESERVER" -p 2>/dev/null
wine_quiet "$BUILD/win/src/trust_test_ca.exe" "$(winpath "$SIM_CA")"
drive_c="$WINEPREFIX/drive_c"
calder_dir="$drive_c/Program Files/Calder Simulation Studios"
calder_exe="$calder_dir/KestrumAgent.exe"

step "silent install"
check "msiexec /i /qn installs the demo vendor's package" msiexec /i "$(winpath "$calder_msi")" /qn
check "the program is in Program Files under the vendor's name" test -f "$calder_exe"
check "the Start menu has its shortcut" start_menu_link "Calder Simulation Studios Agent"
check "Add/Remove Programs has one entry with the vendor's name and version" \
  test "$(entries_named "Calder Simulation Studios Agent")" = "Calder Simulation Studios Agent|2.0.2"
check "the settings key exists" has_settings_key
check_signature "the installed program" "$calder_exe"

step "the installed agent against the store"
appdata="$(ls -d "$drive_c"/users/*/AppData/Roaming | grep -v /Public/ | head -1)"
download="$appdata/KestrumPurchase/calder/downloaded-by-the-customer.zip"
mkdir -p "$(dirname "$download")"
echo "a product the customer downloaded" >"$download"
check "a saved login is written" wine_quiet "$PROBE" save-login pilot@example.com Tailwind88
sim_reset
shown="$(wine_quiet "$PROBE" run "$(winpath "$calder_exe")" | tr -d '\r')"
check "the window title shows the vendor and version" \
  contains "$shown" "title: Kestrum QS-Agent for Calder Simulation Studios (Version 2.0.2.9"
# The demo catalog lists 12 of its 15 products (one hidden, one free, one
# legacy product that pilot does not own).
check "the list shows the demo catalog" contains "$shown" "items: 12"
for product in "AT-4 Tundra Bush Trainer" "Riverton Municipal 2026"; do
  check "the list shows $product" contains "$shown" "$product"
done
requests="$(catalog_requests)"
check "the catalog request carries the vendor id calder" contains "$requests" "vendorid=calder"
printf '%s\n' "$shown" >"$WORK/calder-agent.txt"

step "upgrade"
check "msiexec /i /qn installs the next version over it" msiexec /i "$(winpath "$next_msi")" /qn
check "one product is installed, the newer" \
  test "$(entries_named "Calder Simulation Studios Agent")" = "Calder Simulation Studios Agent|2.0.3"
check "the program is the newer one" cmp -s "$calder_exe" "$WORK/next-KestrumAgent.exe"
check "an older version does not install over the newer" not msiexec /i "$(winpath "$calder_msi")" /qn
check "and the newer stays" \
  test "$(entries_named "Calder Simulation Studios Agent")" = "Calder Simulation Studios Agent|2.0.3"

step "removal"
check "msiexec /x /qn removes it" msiexec /x "$(winpath "$next_msi")" /qn
check "the program and its folder are gone" test ! -e "$calder_exe" -a ! -e "$calder_dir"
check "the shortcut is gone" not start_menu_link "Calder Simulation Studios Agent"
check "Add/Remove Programs has no entry" test -z "$(entries_named "Calder Simulation Studios Agent")"
check "the saved login stays" contains "$(settings)" "pilot@example.com"
check "the download stays" test -f "$download"

step "a second vendor"
fern_name="Ferncastle Rail & Harbour Workshop"
fern_exe="$drive_c/Program Files/$fern_name/KestrumAgent.exe"
check "msiexec /i /qn installs the second vendor's package" msiexec /i "$(winpath "$fern_msi")" /qn
check "its program is in Program Files under its name" test -f "$fern_exe"
check "its Start menu shortcut" start_menu_link "$fern_name Agent"
check "its Add/Remove Programs entry" test "$(entries_named "$fern_name Agent")" = "$fern_name Agent|1.4.0"
sim_reset
shown="$(wine_quiet "$PROBE" run "$(winpath "$fern_exe")" | tr -d '\r')"
check "the window title shows its name" contains "$shown" "title: Kestrum QS-Agent for $fern_name (Version 1.4.0.2"
check "the list shows its catalog" contains "$shown" "items: 2"
requests="$(catalog_requests)"
check "the catalog request carries its vendor id" contains "$requests" "vendorid=fernhw"
check "and not the demo vendor's" lacks "$requests" "vendorid=calder"
printf '%s\n' "$shown" >"$WORK/fern-agent.txt"

"$WINESERVER" -k 2>/dev/null

step "signing with the vendor's own certificate"
# A certificate of the vendor's, from the test authority so that it verifies.
openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Calder Simulation Studios Code Signing" \
  -keyout "$WORK/vendor.key" -out "$WORK/vendor.csr" 2>/dev/null
printf '%s\n' "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" >"$WORK/vendor.ext"
openssl x509 -req -in "$WORK/vendor.csr" -CA "$TEST_CA" -CAkey "$BUILD/test-signing/ca.key" -CAcreateserial \
  -days 30 -extfile "$WORK/vendor.ext" -out "$WORK/vendor.pem" 2>/dev/null
vendor_signed="$(KESTRUM_SIGN_KEY="$WORK/vendor.key" KESTRUM_SIGN_CERT="$WORK/vendor.pem" \
  package "$ROOT/vendors/calder" vendor-signed)"
check "./run package signs with the certificate the environment names" verifies "$vendor_signed"
check "it says nothing of a test certificate" not grep -q "test certificate" "$WORK/vendor-signed.log"
mkdir -p "$WORK/vendor-signed"
msiextract -C "$WORK/vendor-signed" "$vendor_signed" >/dev/null
signed_by_vendor() {
  osslsigncode verify -CAfile "$TEST_CA" -in "$1" 2>&1 | grep -q "Subject: /CN=Calder Simulation Studios Code Signing"
}
check "the package is signed with the vendor's certificate" signed_by_vendor "$vendor_signed"
check "so is its program" signed_by_vendor "$(find "$WORK/vendor-signed" -name KestrumAgent.exe)"

if [ "$FAILURES" -ne 0 ]; then
  printf '%s\n' "$FAILURES installer checks failed; logs in $WORK" "what the agents showed:"
  cat "$WORK"/*-agent.txt 2>/dev/null
  exit 1
fi
echo "every installer check passed"
