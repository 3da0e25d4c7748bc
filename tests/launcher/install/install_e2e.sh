#!/usr/bin/env bash
# Installation and removal of Torvale.exe end to end under Wine, with every message box answered
# the way a player would: read with install_probe, clicked and keyed with xdotool.
#
#   install_e2e.sh LAUNCHER PROBE WORK SITE_STATE
#
# LAUNCHER is the built Torvale.exe, PROBE install_probe.exe, WORK a scratch folder of this test
# and SITE_STATE the local test site's state folder. Needs WINEPREFIX (a prefix prepared by
# scripts/wine-prefix; it is copied, never touched) and an X display without a window manager.
# The copy's user programs folder holds blanks, so every command line built from it must quote.
set -uo pipefail

launcher=$(realpath "${1:?Torvale.exe}") probe=$(realpath "${2:?install_probe.exe}")
work=$(realpath -m "${3:?scratch folder}") site_state=$(realpath -m "${4:?site state}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
wine_run=$root/cmake/wine-run
source_prefix=${WINEPREFIX:?a prefix made by scripts/wine-prefix}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# expect WHAT ACTUAL WANTED
expect() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1"; diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") | sed 's/^/    /'; fi
}
expect_true() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# A prefix of this test's own, so nothing it installs is seen by any other test.
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"
cp -a "$source_prefix" "$prefix"
# Wine links the desktop and the other user folders to $HOME, which every prefix shares: here
# they become folders of this prefix alone, so the desktop shortcut is this test's own.
for link in "$prefix"/drive_c/users/*/*; do
  [ -L "$link" ] && rm "$link" && mkdir "$link"
done
export WINEPREFIX=$prefix
# Shortcuts in the Start menu would otherwise become menu entries of the machine running the test.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The prefix copy is kept for a look after a failure and dropped after a pass.
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ "$failures" -ne 0 ] || rm -rf "$prefix"
}
trap cleanup EXIT
"$root/scripts/wine-prefix" "$prefix"
cd "$work" # `wine reg` would run a reg.exe of the current folder first; there is none here

wine() { timeout "${WINE_TIMEOUT:-40}" "$wine_run" "$@"; }
probe() { wine "$probe" "$@" | tr -d '\r'; }
value_of() { grep -P "^$1\t" <<<"$2" | head -1 | cut -f2-; }
unix_path() { local p=${1//\\//}; echo "$prefix/drive_c${p#C:}"; }

# The user's local application data (and so the user programs folder under it) gets a path with
# blanks, and with Cyrillic and accented letters, as a player's own name gives it.
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
  /v 'Local AppData' /t REG_EXPAND_SZ /d 'C:\users\Public\Данные Zoë Lée' /f >/dev/null
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Torvale' /f >/dev/null 2>&1

folders=$(probe folders)
install_folder=$(value_of install_folder "$folders")
player_data_folder=$(value_of player_data_folder "$folders")
links=("$(value_of programs "$folders")\\Torvale.lnk" "$(value_of desktop "$folders")\\Torvale.lnk")
temp_folder=$(value_of temp "$folders")
installed=${install_folder}Torvale.exe
installed_unix=$(unix_path "$installed")
install_unix=$(unix_path "$install_folder")
echo "install folder: $install_folder"
case $install_folder in *' '*) ;; *) fail "the install folder has no blank: $install_folder"; exit 1 ;; esac

downloads="$work/My Downloads"
mkdir -p "$downloads"
downloaded=$downloads/Torvale-1.0.0-alpha.1-setup.exe
cp "$launcher" "$downloaded"
site=$(head -1 "$site_state/url" 2>/dev/null || echo "http://127.0.0.1:9/")install/

# "pid<TAB>command line" of this prefix's Windows processes whose command line holds TEXT.
processes_with() {
  local pid line
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    grep -qzxF "WINEPREFIX=$prefix" "/proc/$pid/environ" 2>/dev/null || continue
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != timeout ] || continue # this script's own guard
    line=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || continue
    [[ $line == *"$1"* ]] && printf '%s\t%s\n' "$pid" "$line"
  done
}
# Waits up to 20 s for a process whose command line holds TEXT; prints its line.
wait_for_process() {
  local found
  for _ in $(seq 100); do
    found=$(processes_with "$1")
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.2
  done
  return 1
}
# "yes" while PID runs (a process that has ended but not been waited for does not run).
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)
  if [ -n "$state" ] && [ "$state" != Z ]; then echo yes; else echo no; fi
}
stop_processes_with() {
  local pid
  for pid in $(processes_with "$1" | cut -f1); do kill -9 "$pid" 2>/dev/null; done
  for _ in $(seq 50); do [ -z "$(processes_with "$1")" ] && return 0; sleep 0.2; done
}

# answer WHAT TEXT BUTTONS KEY: the message box on screen says TEXT with BUTTONS; KEY answers it.
answer() {
  local shown box window
  shown=$(probe message 20)
  expect "$1: message text" "$(value_of text "$shown")" "$2"
  expect "$1: buttons" "$(grep -P '^button\t' <<<"$shown" | cut -f2 | paste -sd' ')" "$3"
  box=$(value_of window "$shown")
  window=$(value_of x_window "$shown")
  [ -n "$box" ] && [ -n "$window" ] || { fail "$1: no message box to answer"; return; }
  # Without a window manager the click that gives the box the keyboard can lose to a busy machine,
  # and the key then goes nowhere; a box still there after a while has not seen it, so it is asked
  # again, as a player would.
  local try
  for try in 1 2 3; do
    xdotool mousemove --window "$window" 20 20 click 1
    sleep $((try == 1 ? 0 : 1)).3
    xdotool key "$4"
    probe gone "$box" 5 && return 0
  done
  fail "$1: the message box stayed after the answer"
}

expect_links() {
  local link want got
  want=$(printf '%s\n' "target	$installed" "folder	$install_folder" "description	Torvale" "arguments	" \
    "icon	$installed" "icon_index	0" "hotkey	0" "show	1")
  for link in "${links[@]}"; do
    got=$(probe link "$link")
    expect "$1: shortcut $link" "$got" "$want"
  done
}
expect_no_links() {
  local link
  for link in "${links[@]}"; do expect_true "$1: no shortcut $link" test ! -e "$(unix_path "$link")"; done
}
sz() { printf '%s\tREG_SZ\t%d\t%s\n' "$1" $(((${#2} + 1) * 2)) "$2"; }
expect_entry() {
  local want
  want=$({
    sz DisplayName Torvale
    sz Publisher Torvale
    sz DisplayIcon "$installed"
    sz DisplayVersion 1.0.0-alpha.1+1692
    sz InstallLocation "$install_folder"
    sz UninstallString "\"$installed\" --uninstall"
    sz URLInfoAbout https://www.torvale.net/
    printf 'NoModify\tREG_DWORD\t4\t1\nNoRepair\tREG_DWORD\t4\t1\n'
  } | sort)
  # The registry lists values in an order of its own, so both sides are sorted.
  expect "$1: Uninstall entry" "$(probe entry | sort)" "$want"
}
expect_no_entry() { expect "$1: no Uninstall entry" "$(probe entry; echo "rc=$?")" "rc=2"; }

# install WHAT: runs the downloaded copy with "--site=", expects exit code 0, the installed copy
# started with the same tail, and everything in place; then stops the installed copy.
install() {
  local code started
  wine "$downloaded" "--site=$site"
  code=$?
  expect "$1: downloaded copy's exit code" "$code" 0
  expect_true "$1: installed launcher is the downloaded file" cmp -s "$installed_unix" "$downloaded"
  started=$(wait_for_process "Torvale.exe --site=")
  expect "$1: installed copy started with the same tail" "$(cut -f2- <<<"$started" | grep -o -- '--site=[^ ]*')" "--site=$site"
  [[ $(cut -f2- <<<"$started") == *"Programs/Torvale/Torvale.exe"* || $(cut -f2- <<<"$started") == *'Programs\Torvale\Torvale.exe'* ]] ||
    fail "$1: the started copy is not the installed one: $started"
  expect_links "$1"
  expect_entry "$1"
  stop_processes_with "Torvale.exe --site="
}

echo "== [${SECONDS}s] a downloaded copy under another name installs itself"
install "first installation"

echo "== [${SECONDS}s] installing again replaces the launcher, rewrites shortcuts and entry, keeps the game"
mkdir -p "$install_unix/game"
echo "game file" >"$install_unix/game/torvale3d.exe"
echo "an older launcher" >"$installed_unix"
rm -f "$(unix_path "${links[1]}")"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Torvale' /v DisplayName /d Other /f >/dev/null
install "second installation"
expect "second installation: game file kept" "$(cat "$install_unix/game/torvale3d.exe")" "game file"

echo "== [${SECONDS}s] a launcher that cannot be copied into place"
rm -f "$installed_unix"
mkdir "$installed_unix" # a folder where the launcher should go: no copy can be made
wine "$downloaded" "--site=$site" &
waiting=$!
answer "failed installation" "Torvale could not be installed in your user folder." "OK" Return
wait $waiting
expect "failed installation: exit code" "$?" 1
expect "failed installation: installed copy not started" "$(processes_with "Torvale.exe --site=")" ""
rmdir "$installed_unix"
cp "$launcher" "$installed_unix"

uninstall_string=$(probe entry | grep -P '^UninstallString\t' | cut -f4)
echo "== [${SECONDS}s] removal answered No"
probe run "$uninstall_string" >"$work/run.out" &
waiting=$!
answer "removal answered No" "Take Torvale off this computer? Your characters are kept on the world, not here." "&Yes &No" n
wait $waiting
expect "removal answered No: exit code" "$(value_of exit "$(tr -d '\r' <"$work/run.out")")" 0
expect_links "removal answered No"
expect_entry "removal answered No"
expect_true "removal answered No: launcher kept" test -f "$installed_unix"

echo "== [${SECONDS}s] removal without a temporary folder"
probe run --no-temp "$uninstall_string" >"$work/run.out" &
waiting=$!
answer "removal without temporary folder" "Take Torvale off this computer? Your characters are kept on the world, not here." "&Yes &No" y
answer "removal without temporary folder" \
  "Torvale's shortcuts are gone, but its folder could not be taken away. You may delete it yourself: $install_folder" OK Return
wait $waiting
expect "removal without temporary folder: exit code" "$(value_of exit "$(tr -d '\r' <"$work/run.out")")" 0
expect_no_links "removal without temporary folder"
expect_no_entry "removal without temporary folder"
expect_true "removal without temporary folder: folder stays" test -f "$installed_unix"

echo "== [${SECONDS}s] removal answered Yes"
install "installation before removal"
player_unix=$(unix_path "$player_data_folder")
mkdir -p "$player_unix"
echo "window_mode=windowed" >"$player_unix/settings.txt"
echo "secret" >"$player_unix/password.dat"
# A proxy login the launcher kept: the one file of the player's folder the removal takes.
echo "sealed proxy login" >"$player_unix/proxy_login.dat"
removal_copy_unix=$(unix_path "${temp_folder}Torvale-uninstall.exe")
rm -f "$removal_copy_unix"
probe run "$uninstall_string" >"$work/run.out" &
waiting=$!
answer "removal" "Take Torvale off this computer? Your characters are kept on the world, not here." "&Yes &No" y
finishing=$(wait_for_process "Torvale-uninstall.exe")
expect_true "removal: the copy is told which process to wait for" grep -qE -- '--finish-uninstall=[0-9]+ *$' <<<"$finishing"
answer "removal" "Torvale has been taken off this computer." OK Return
wait $waiting
expect "removal: exit code" "$(value_of exit "$(tr -d '\r' <"$work/run.out")")" 0
stop_after=$(date +%s)
while [ -n "$(processes_with "Torvale-uninstall.exe")" ] && [ $(($(date +%s) - stop_after)) -lt 15 ]; do sleep 0.2; done
expect "removal: the copy ended" "$(processes_with "Torvale-uninstall.exe")" ""
expect_no_links "removal"
expect_no_entry "removal"
expect_true "removal: install folder gone" test ! -e "$install_unix"
expect "removal: settings kept" "$(cat "$player_unix/settings.txt" 2>&1)" "window_mode=windowed"
expect "removal: password kept" "$(cat "$player_unix/password.dat" 2>&1)" "secret"
expect_true "removal: the proxy login is gone" test ! -e "$player_unix/proxy_login.dat"
expect_true "removal: the removal copy stays in the temporary folder" test -f "$removal_copy_unix"

# finish_removal WHAT SECONDS: a launcher that ends after SECONDS (a sleeper standing in for it)
# and a finish-removal copy told to wait for it; leaves the sleeper's pid in $sleeper and the
# seconds until the final message in $took.
finish_removal() {
  local started pid
  mkdir -p "$install_unix/game"
  echo "game file" >"$install_unix/game/torvale3d.exe"
  "$wine_run" "$probe" sleep "$2" >"$work/sleep.out" &
  sleeper=$!
  for _ in $(seq 100); do
    pid=$(tr -d '\r' <"$work/sleep.out" | grep -P '^pid\t' | cut -f2)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  started=$SECONDS
  wine "$downloaded" "--finish-uninstall=$pid" &
  finishing=$!
  answer "$1" "Torvale has been taken off this computer." OK Return
  took=$((SECONDS - started))
  wait $finishing
  expect "$1: exit code" "$?" 0
  expect_true "$1: install folder gone" test ! -e "$install_unix"
}

echo "== [${SECONDS}s] the finish-removal copy waits for the removing launcher to end"
finish_removal "finish after the launcher ended" 6
expect_true "finish after the launcher ended: the launcher had ended before the folder went" \
  test "$(running "$sleeper")" = no
wait $sleeper

echo "== [${SECONDS}s] ... but not for longer than ten seconds"
finish_removal "finish with the launcher still running" 60
expect_true "finish with the launcher still running: gave up waiting after ten seconds ($took s)" \
  test "$took" -ge 9 -a "$took" -le 20
expect "finish with the launcher still running: the launcher still runs" "$(running "$sleeper")" yes
kill -9 "$sleeper" 2>/dev/null
{ wait $sleeper; } 2>/dev/null

echo "== [${SECONDS}s] --here installs nothing"
{ wine "$downloaded" --here "--site=$site"; } 2>/dev/null &
waiting=$!
# Installing would come before any window, so once this copy shows one the checks can be made.
here_pid=$(wait_for_process "setup.exe --here" | cut -f1)
for _ in $(seq 100); do
  [ -n "$here_pid" ] && [ -n "$(xdotool search --onlyvisible --pid "$here_pid" 2>/dev/null)" ] && break
  sleep 0.2
done
[ -n "$here_pid" ] && [ -n "$(xdotool search --onlyvisible --pid "$here_pid" 2>/dev/null)" ] || fail "--here: no window came up"
expect_true "--here: no installed launcher" test ! -e "$installed_unix"
expect_no_links "--here"
expect_no_entry "--here"
stop_processes_with "setup.exe --here"
{ wait $waiting; } 2>/dev/null

echo "== [${SECONDS}s] $failures failure(s)"
[ "$failures" -eq 0 ]
