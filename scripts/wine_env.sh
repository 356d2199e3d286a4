# Sourced by with_wine.sh and start.sh: Wine's settings for QVN Builder, and
# the preparation of a private Wine prefix, quietly and once.
#
#   source scripts/wine_env.sh; prepare_wine_prefix PREFIX [--virtual-desktop]

export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts to install Mono or Gecko into a fresh prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Sets WINEPREFIX to PREFIX and makes the prefix there on first use, Wine's
# first-run output kept in PREFIX.log; --virtual-desktop turns on Wine's
# virtual desktop, so that windows get a drawn caption on a bare X server.
# Returns non-zero, with the end of the log shown, when Wine fails.
prepare_wine_prefix() {
  export WINEPREFIX=$1
  local log="$1.log"
  [ -f "$WINEPREFIX/.qvn-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  echo "wine: preparing a private Wine prefix in $WINEPREFIX (once; about half a minute)" >&2
  if ! {
    wineboot -i &&
      if [ "${2:-}" = --virtual-desktop ]; then
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f &&
          wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f
      fi &&
      wineserver -w
  } >"$log" 2>&1; then
    echo "wine: preparing $WINEPREFIX failed; the end of $log:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
  touch "$WINEPREFIX/.qvn-ready"
}
