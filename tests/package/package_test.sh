#!/usr/bin/env bash
# package_test.sh BUILD_DIR WITH_GUI: makes the .deb of the build tree with CPack, unpacks it
# into a throw-away root with dpkg -x and runs the programs from there, then checks that each
# file is where the desktop, man, bash and systemd look for it and that the cheap validators
# accept them (each skipped, with a word, where its tool is missing).
set -u
build="$1"
gui="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passes=0
failures=0

ok() { echo "ok   $1"; passes=$((passes + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() {  # expect NAME command...: passes when the command succeeds
  local name="$1"
  shift
  if "$@"; then ok "$name"; else fail "$name"; fi
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "0 passed, 1 failed"
  exit 1
fi
deb="$(ls "$work"/out/*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
# dpkg-shlibdeps names the libraries' packages with their versions.
expect "dependencies come from the programs' libraries: $depends" \
  grep -qE 'libc6 \(>= [0-9.]+\).*libcurl4' <<<"$depends"
if [ "$gui" = 1 ]; then
  expect "the desktop program's Qt libraries are dependencies" grep -q 'libqt6widgets6' <<<"$depends"
fi

dpkg -x "$deb" "$work/root"
cli="$(find "$work/root" -path '*/bin/kelvarin-cli' -type f)"
bin="$(dirname "$cli")"
prefix="${bin%/bin}"
share="$prefix/share"

one_line_version() {  # one_line_version PROGRAM: "PROGRAM X.Y.Z" and nothing else
  local out
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$1" --version)" &&
    [[ "$out" =~ ^$1\ [0-9]+\.[0-9]+\.[0-9]+$ ]]
}
expect "kelvarin-cli --version from the unpacked package" one_line_version kelvarin-cli
expect "kelvarin-sandbox --version" one_line_version kelvarin-sandbox
expect "kelvarin-sandbox --help from the unpacked package" \
  bash -c '"$1" --help | grep -q "^usage: kelvarin-sandbox"' _ "$bin/kelvarin-sandbox"

programs=(kelvarin-cli kelvarin-sandbox)
if [ "$gui" = 1 ]; then
  programs+=(kelvarin)
  expect "kelvarin --version, with no display" one_line_version kelvarin
  desktop="$share/applications/org.kelvarin.Kelvarin.desktop"
  expect "the desktop entry starts an installed program" \
    test -x "$bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
  expect "the desktop entry's icon is installed" \
    test -f "$share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg"
  if command -v desktop-file-validate >/dev/null; then
    expect "desktop-file-validate" desktop-file-validate "$desktop"
  else
    echo "skip desktop-file-validate is not installed"
  fi
  if command -v appstreamcli >/dev/null; then
    expect "appstreamcli validate" \
      appstreamcli validate --no-net "$share/metainfo/org.kelvarin.Kelvarin.metainfo.xml"
  else
    echo "skip appstreamcli is not installed"
  fi
fi

for program in "${programs[@]}"; do
  page="$share/man/man1/$program.1.gz"
  expect "$program has a manual page with every option of its --help" bash -c '
    page="$(zcat "$1" | sed "s/\\\\-/-/g")" || exit 1
    for option in $("$2" --help | grep -oE -- "--[a-z][a-z-]+" | sort -u); do
      grep -qF -- "$option" <<<"$page" || { echo "  $option is missing"; exit 1; }
    done' _ "$page" "$bin/$program"
  expect "$program has a bash completion" bash -n "$share/bash-completion/completions/$program"
done
expect "the manual page of kelvarin-cli lists its exit statuses" \
  bash -c 'zcat "$1" | grep -q "5 another"' _ "$share/man/man1/kelvarin-cli.1.gz"
expect "the package has its copyright file" test -s "$share/doc/kelvarin/copyright"

unit="$(find "$work/root" -path '*/systemd/user/kelvarin-cli@.service')"
expect "the user service starts the installed kelvarin-cli" \
  grep -qx "ExecStart=${prefix#"$work/root"}/bin/kelvarin-cli --account %i" "$unit"
expect "the user service names no password" bash -c '! grep -v "^#" "$1" | grep -qiE "password|^Environment"' _ "$unit"
expect "the user service does not restart when a person is needed" \
  grep -qE '^RestartPreventExitStatus=.*\b5\b.*\b6\b' "$unit"
"$here/verify_unit.sh" "$work/root" && passes=$((passes + 1)) || failures=$((failures + 1))

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
