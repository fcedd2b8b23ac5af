#!/usr/bin/env bash
# The instance listing's times in the local zone, from the Linux program
# and from morvactl.exe under Wine, for the same answers: in several zones,
# with and without daylight saving, one of them named only by its offset,
# and with Windows speaking English, German and Chinese (Wine gives the
# zones names in the language of the Linux locale). Both programs must
# print the same table, byte for byte.
#
# usage: zone_names.sh LINUX_MORVACTL WINE_SHIM ZARN_LOCAL LOCALE_DIR
# LOCALE_DIR keeps the locales compiled for the run (LOCPATH), from one run
# to the next.
set -euo pipefail
linux=$(realpath "$1") shim=$(realpath "$2") zarn=$(realpath "$3") locales=$4

ak=AKDEMO00000000000001
sk=demo-secret-key-0001
languages=(C.UTF-8 de_DE.UTF-8 zh_CN.UTF-8)
# zone, the controller's offset and the time its clock starts at.
zones=(
  "Asia/Shanghai +08:00 2017-06-01T00:00:00Z"
  "Asia/Tokyo +09:00 2017-06-01T00:00:00Z"
  "Europe/Berlin +02:00 2017-07-01T00:00:00Z"
  "Europe/Berlin +01:00 2017-01-15T00:00:00Z"
  "America/La_Paz -04:00 2017-06-01T00:00:00Z"
)

# Wine takes its language from the Linux locale, which must exist.
mkdir -p "$locales"
for language in "${languages[@]}"; do
  name=${language%.UTF-8}
  [ "$name" = C ] && continue
  [ -d "$locales/$language" ] && continue
  rm -rf "$locales/$language.new"
  localedef -i "$name" -f UTF-8 "$locales/$language.new" ||
    { echo "cannot compile the locale $language (Debian's locales package)" >&2; exit 1; }
  mv "$locales/$language.new" "$locales/$language"
done
LOCPATH=$(realpath "$locales")
export LOCPATH

session_lib=$(cd "$(dirname "$0")/../../.." && pwd)/scripts/lib/session.sh

# Runs a program in the session's folder and HOME, in a zone and a language.
m() {  # program, zone, language, arguments...
  local program=$1 zone=$2 language=$3
  shift 3
  (
    cd "$WORK"
    unset LC_ALL LC_MESSAGES
    TZ=$zone LANG=$language exec -a morvactl "$program" --hosts_config "$HOSTS" "$@"
  )
}

# One controller per zone, in a session of its own: both programs read the
# keys the Linux program stores.
compare_zone() {  # zone, offset, start time
  local zone=$1 failed=0
  source "$session_lib"
  session_start "$zarn" 0 "$ak" "$sk" --utc-offset "$2" --start-time "$3"
  mkdir -p "$WORK/app"
  printf 'vexaname: demo\nverstr: v1\nimage: app:1.0\nflavor: C1M1\n' >"$WORK/app/zarn.yaml"
  m "$linux" "$zone" C.UTF-8 login "$ak" "$sk" >/dev/null
  m "$linux" "$zone" C.UTF-8 register demo >/dev/null
  m "$linux" "$zone" C.UTF-8 release --config app >/dev/null
  m "$linux" "$zone" C.UTF-8 deploy demo v1 --region z0 --expect 1 >/dev/null
  m "$linux" "$zone" C.UTF-8 instance demo --all >"$WORK/linux.out"
  for language in "${languages[@]}"; do
    m "$shim" "$zone" "$language" instance demo --all >"$WORK/windows.out"
    if ! diff -u "$WORK/linux.out" "$WORK/windows.out"; then
      echo "$zone at $2, $language: the Linux program (-) and morvactl.exe (+) differ" >&2
      failed=1
    fi
  done
  echo "$zone at $2: $(sed -n 2p "$WORK/linux.out" | grep -o '[-+][0-9]\{4\} [^ ]*' | head -1)"
  return $failed
}

failed=0
for entry in "${zones[@]}"; do
  read -r zone offset start <<<"$entry"
  (compare_zone "$zone" "$offset" "$start") || failed=1
done
exit $failed
