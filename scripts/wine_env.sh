# Sourced by the Windows scripts: Wine without output of its own, in the
# prefix of the Windows build tree (build/windows/wineprefix, or the one
# MORVA_WINEPREFIX names), with its server already running. The server and
# the services Wine starts outlive each program and keep the output streams
# they were started with, so they are started here, away from any pipe that
# a build or a test reads.
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${MORVA_WINEPREFIX:-$wine_root/build/windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=;mshtml='
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

# A server that ends a minute after its last program.
wine_start() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
  "$wine64" wineboot -i </dev/null >/dev/null 2>&1 || true
}

# A server that runs until wine_stop, for a run of tests: a server that
# ends on its own may end just as a test starts a program, and a program
# started while the server shuts down dies before it runs (its parent's
# CreateProcess fails with ERROR_INTERNAL_ERROR).
wine_hold() {
  wine_stop
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  "$wine64" wineboot -i </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  "$wineserver" -w </dev/null >/dev/null 2>&1 || true
}
