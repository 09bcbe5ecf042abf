#!/usr/bin/env bash
# package_test.sh BUILD_DIR WITH_GUI: makes the .debs of the build tree with CPack, unpacks
# them into a throw-away root with dpkg -x and runs the programs from there, then checks that
# each file is where the desktop, man, bash, sysusers and systemd look for it, that both units
# keep their sandboxing, and that lintian and the cheap validators accept them (each skipped,
# with a word, where its tool is missing).
set -u
build="$1"
gui="$2"
here="$(cd "$(dirname "$0")" && pwd)"
# The release this tree is; every program, package, manual page and AppStream file says so.
version=2.1.5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/shell_checks.sh
source "$(dirname "$0")/../support/shell_checks.sh"

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack makes the packages"
  finish
fi

packages=(kelvarin-cli kelvarin-sandbox)
[ "$gui" = 1 ] && packages+=(kelvarin)
declare -A deb
for package in "${packages[@]}"; do
  deb[$package]="$work/out/${package}_${version}_$(dpkg --print-architecture).deb"
  if [ ! -f "${deb[$package]}" ]; then
    fail "cpack made ${deb[$package]##*/}; it made: $(cd "$work/out" && echo *.deb)"
    finish
  fi
  expect "$package's control names it and the release" \
    test "$(dpkg-deb -f "${deb[$package]}" Package Version)" = "Package: $package
Version: $version"
done

# dpkg-shlibdeps names each package's libraries with their versions; the headless package
# must not bring the desktop's libraries onto a server.
relations() { dpkg-deb -f "${deb[$1]}" Pre-Depends Depends Recommends Suggests; }
while IFS='|' read -r package pattern what; do
  [ -n "${deb[$package]:-}" ] || continue
  expect "$package $what: $(dpkg-deb -f "${deb[$package]}" Depends)" \
    bash -c "$pattern" _ "$(relations "$package")"
done <<'TABLE'
kelvarin-cli|grep -qE "libc6 \(>= [0-9.]+\)" <<<"$1" && grep -q libcurl4 <<<"$1"|depends on its libraries
kelvarin-cli|! grep -qi -e qt -e libx11 -e libgl -e fonts- <<<"$1"|pulls in nothing of the desktop
kelvarin-sandbox|grep -q libcpp-httplib <<<"$1" && ! grep -qi qt <<<"$1"|depends on its server library and no Qt
kelvarin|grep -q libqt6widgets6 <<<"$1" && grep -q libqt6webengine <<<"$1"|depends on its Qt libraries
TABLE

# Installed side by side, no two packages may hold the same file.
for package in "${packages[@]}"; do
  dpkg-deb --fsys-tarfile "${deb[$package]}" | tar -t | grep -v '/$' | sed 's|^\./||'
done | sort | uniq -d >"$work/shared-files"
expect "no file is in two packages$(tr '\n' ' ' <"$work/shared-files")" test ! -s "$work/shared-files"

for package in "${packages[@]}"; do
  dpkg -x "${deb[$package]}" "$work/root"
done
bin="$work/root/usr/bin"
share="$work/root/usr/share"

exact_version() {  # exact_version PROGRAM: "PROGRAM 2.1.5" and nothing else
  local out
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$1" --version)" && [ "$out" = "$1 $version" ]
}
programs=(kelvarin-cli kelvarin-sandbox)
[ "$gui" = 1 ] && programs+=(kelvarin)
for program in "${programs[@]}"; do
  expect "$program --version from the unpacked package says $version, with no display" \
    exact_version "$program"
done
expect "kelvarin-sandbox --help from the unpacked package" \
  bash -c '"$1" --help | grep -q "^Usage: kelvarin-sandbox"' _ "$bin/kelvarin-sandbox"

if [ "$gui" = 1 ]; then
  desktop="$share/applications/org.kelvarin.Kelvarin.desktop"
  metainfo="$share/metainfo/org.kelvarin.Kelvarin.metainfo.xml"
  expect "the desktop entry starts an installed program" \
    test -x "$bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
  expect "the desktop entry's icon is installed" \
    test -f "$share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg"
  expect "the AppStream file's release is $version" \
    grep -q "<release version=\"$version\"" "$metainfo"
  if command -v desktop-file-validate >/dev/null; then
    expect "desktop-file-validate" desktop-file-validate "$desktop"
  else
    echo "skip desktop-file-validate is not installed"
  fi
  if command -v appstreamcli >/dev/null; then
    expect "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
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
  expect "$program's manual page is of release $version" \
    bash -c 'zcat "$1" | sed "s/\\\\-/-/g" | grep -q "^\.TH .*\"$2 $3\""' _ "$page" "$program" "$version"
  expect "$program has a bash completion" bash -n "$share/bash-completion/completions/$program"
done
expect "the manual page of kelvarin-cli lists its exit statuses" \
  bash -c 'zcat "$1" | grep -q "5 another"' _ "$share/man/man1/kelvarin-cli.1.gz"
for package in "${packages[@]}"; do
  expect "$package has its copyright file and a changelog of release $version" bash -c '
    test -s "$1/copyright" && zcat "$1/changelog.gz" | head -n1 | grep -q "^kelvarin ($2)"' \
    _ "$share/doc/$package" "$version"
done

user_unit="$work/root/usr/lib/systemd/user/kelvarin-cli@.service"
system_unit="$work/root/lib/systemd/system/kelvarin-cli@.service"
for unit in "$user_unit" "$system_unit"; do
  kind="user"
  [ "$unit" = "$system_unit" ] && kind="system"
  expect "the $kind service starts the installed kelvarin-cli" \
    grep -qx "ExecStart=/usr/bin/kelvarin-cli --account %i" "$unit"
  expect "the $kind service names no password" \
    bash -c '! grep -v "^#" "$1" | grep -qi "password"' _ "$unit"
  expect "the $kind service does not restart when a person is needed" \
    grep -qE '^RestartPreventExitStatus=.*\b5\b.*\b6\b' "$unit"
done
expect "the user service takes nothing from a unit's environment" \
  bash -c '! grep -q "^Environment" "$1"' _ "$user_unit"

# The sandboxing each unit keeps: unit|setting (a whole line, as a pattern).
while IFS='|' read -r kind setting; do
  unit="$user_unit"
  [ "$kind" = system ] && unit="$system_unit"
  expect "the $kind service has $setting" grep -qxE "$setting" "$unit"
done <<'TABLE'
user|ProtectSystem=strict
user|ReadWritePaths=.*%E/kelvarin.*
user|ReadWritePaths=.*%h/\.local/share/kelvarin.*
user|PrivateTmp=yes
user|NoNewPrivileges=yes
user|RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX
user|SystemCallFilter=@system-service
user|LockPersonality=yes
user|MemoryDenyWriteExecute=yes
user|CapabilityBoundingSet=
system|User=kelvarin
system|StateDirectory=kelvarin
system|Environment=KELVARIN_HOME=%S/kelvarin/settings KELVARIN_KEY_FILE=%S/kelvarin/key/hash\.key
system|ProtectSystem=strict
system|ProtectHome=yes
system|PrivateTmp=yes
system|PrivateDevices=yes
system|NoNewPrivileges=yes
system|RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX
system|SystemCallFilter=@system-service
system|LockPersonality=yes
system|MemoryDenyWriteExecute=yes
system|ProtectKernelTunables=yes
system|ProtectKernelModules=yes
system|ProtectKernelLogs=yes
system|ProtectControlGroups=yes
system|CapabilityBoundingSet=
TABLE
expect "sysusers.d makes the system service's user" \
  grep -qE '^u kelvarin - .* /var/lib/kelvarin$' "$work/root/usr/lib/sysusers.d/kelvarin.conf"
"$here/verify_unit.sh" "$work/root" && passes=$((passes + 1)) || failures=$((failures + 1))

if command -v lintian >/dev/null; then
  # scripts/package builds with Debian's build flags; a tree built without them (a developer's)
  # is let off the two tags that only say so.
  suppress=()
  grep -q 'CMAKE_EXE_LINKER_FLAGS:.*-z,now' "$build/CMakeCache.txt" ||
    suppress=(--suppress-tags hardening-no-bindnow,hardening-no-fortify-functions)
  # No tag at all, informational ones included; lintian speaks of itself on standard error.
  if tags="$(lintian --display-info --tag-display-limit 0 "${suppress[@]}" "${deb[@]}" \
    2>"$work/lintian.err")"; then
    expect "lintian has nothing to say on ${packages[*]}${tags:+:
$tags}" test -z "$tags"
  else
    fail "lintian fails: $tags $(cat "$work/lintian.err")"
  fi
else
  echo "skip lintian is not installed"
fi

finish
