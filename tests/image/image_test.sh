#!/usr/bin/env bash
# image_test.sh BUILD_DIR SOURCE_DIR: packs the build tree's kelvarin-cli package, builds the
# OCI image from it with scripts/image, unpacks the image and runs its kelvarin-cli as the
# image's user on the image's read-only root (unshare + chroot; no container daemon needed)
# against the sandbox on loopback: the one-time sign-in from a password file, a restart on
# the remembered hash, /healthz and rising moves at /metrics, and exit 0 on SIGTERM each time.
# Skips (status 77) with the reason where the tools or the Debian mirror are missing.
set -u
build="$1"
source_dir="$2"
uid=10347
# shellcheck source=../support/shell_checks.sh
source "$(dirname "$0")/../support/shell_checks.sh"

skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "building the image (mmdebstrap) and running it as its user need root"
for tool in mmdebstrap umoci unshare chroot cpack curl jq ss; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps)"
done
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
mirror="$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
  awk -v c="$codename" '$2 == c { print $1; exit }')"
[ -n "$mirror" ] || skip "apt knows no Debian $codename mirror on this machine"
curl -fsS --max-time 20 -o /dev/null "${mirror}dists/$codename/InRelease" ||
  skip "the Debian mirror cannot be reached"
cli="$build/src/cli/kelvarin-cli"
sandbox="$build/sandbox/kelvarin-sandbox"
for option in --password-file --metrics; do
  "$cli" --help 2>&1 | grep -q -- "$option" || skip "this kelvarin-cli has no $option"
done

work="$(mktemp -d)"
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The package, as CPack makes it from this build tree.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack packs the build tree"
  finish
fi
deb="$(ls "$work"/out/kelvarin-cli_*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || skip "this build tree packs no kelvarin-cli package"

if ! "$source_dir/scripts/image" --deb "$deb" --out "$work/image.oci.tar" >"$work/image.log" 2>&1; then
  tail -n 40 "$work/image.log"
  fail "scripts/image builds the image"
  finish
fi
sed -n 's/^\(digest\|size\): /image \1: /p' "$work/image.log"
expect "scripts/image prints the manifest's digest" grep -qE '^digest: sha256:[0-9a-f]{64}$' "$work/image.log"

# The OCI layout: its manifest, configuration and the one layer.
layout="$work/layout"
mkdir "$layout" && tar -xf "$work/image.oci.tar" -C "$layout"
blob() { echo "$layout/blobs/sha256/${1#sha256:}"; }
manifest="$(blob "$(jq -r '.manifests[0].digest' "$layout/index.json")")"
config="$(blob "$(jq -r '.config.digest' "$manifest")")"
tag="$(jq -r '.manifests[0].annotations["org.opencontainers.image.ref.name"]' "$layout/index.json")"
layers="$(jq '[.layers[].size] | add' "$manifest")"
expect "compressed layers under 40 MB ($layers bytes)" test "$layers" -lt 40000000
expect "the image's user is the fixed non-root one" \
  test "$(jq -r '.config.User' "$config")" = "$uid:$uid"
expect "the entry point is kelvarin-cli" \
  test "$(jq -c '.config.Entrypoint' "$config")" = '["/usr/bin/kelvarin-cli"]'
holds() { jq -e "$@" >/dev/null; }  # holds FILTER [ARGS] FILE: the filter yields true
expect "the settings folder and the key folder are volumes" \
  holds '.config.Volumes | has("/var/lib/kelvarin") and has("/var/lib/kelvarin-key")' "$config"
for label in version created source licenses; do
  expect "label org.opencontainers.image.$label" \
    holds --arg l "org.opencontainers.image.$label" '.config.Labels[$l] | length > 0' "$config"
done
expect "the version label is the package's" test \
  "$(jq -r '.config.Labels["org.opencontainers.image.version"]' "$config")" = \
  "$(dpkg-deb -f "$deb" Version)"

if ! umoci unpack --image "$layout:$tag" "$work/bundle" >"$work/unpack.log" 2>&1; then
  cat "$work/unpack.log"
  fail "umoci unpacks the image"
  finish
fi
root="$work/bundle/rootfs"
expect "no manual pages, translations or apt in the root" bash -c \
  '[ -z "$(find "$1/usr/share/man" "$1/usr/share/locale" -type f 2>/dev/null)" ] && [ ! -e "$1/usr/bin/apt-get" ]' \
  _ "$root"
expect "of the documentation only the copyright files stay" bash -c \
  '[ -z "$(find "$1/usr/share/doc" -type f ! -name copyright)" ]' _ "$root"
expect "no perl modules or usrmerge beyond Debian's Essential set" bash -c \
  '! grep -qE "^Package: (usrmerge|perl|perl-modules-[0-9.]+)$" "$1/var/lib/dpkg/status"' _ "$root"
expect "the image's user owns its settings folder" \
  test "$(stat -c %u "$root/var/lib/kelvarin")" = "$uid"

# Volumes as a runtime would mount them: the settings folder, the key folder and a scratch
# folder for the one-time password; everything else of the root is read-only.
for folder in state key scratch; do
  install -d -m 0700 -o "$uid" -g "$uid" "$work/$folder"
done
mapfile -t image_env < <(jq -r '.config.Env[]' "$config")

"$sandbox" --port 0 --time-scale 1000 >"$work/sandbox.log" 2>&1 &
children+=($!)
sandbox_port=""
for _ in $(seq 100); do
  sandbox_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.log")"
  [ -n "$sandbox_port" ] && break
  sleep 0.1
done
[ -n "$sandbox_port" ] || { cat "$work/sandbox.log"; fail "the sandbox starts"; finish; }

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    ss -ltnH "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}

# run_image LOG ARGS...: kelvarin-cli from the image as its user, in the background.
run_image() {
  local log="$1"
  shift
  metrics_port="$(free_port)"
  env -i "${image_env[@]}" KELVARIN_ACCOUNT=10001 KELVARIN_METRICS="127.0.0.1:$metrics_port" \
    http_proxy="http://127.0.0.1:$sandbox_port" no_proxy="" \
    unshare --mount --propagation private -- /bin/bash -c '
      set -e
      root="$1" work="$2" uid="$3" chroot="$4"
      shift 4
      mount --bind "$root" "$root"
      mount -o remount,bind,ro "$root"
      mount --bind "$work/state" "$root/var/lib/kelvarin"
      mount --bind "$work/key" "$root/var/lib/kelvarin-key"
      mount --bind "$work/scratch" "$root/tmp"
      mount -t proc proc "$root/proc"
      mount -t tmpfs -o mode=0755 tmpfs "$root/dev"
      for device in null zero urandom random; do
        touch "$root/dev/$device"
        mount --bind "/dev/$device" "$root/dev/$device"
      done
      exec "$chroot" --userspec="$uid:$uid" "$root" /usr/bin/kelvarin-cli "$@"
    ' _ "$root" "$work" "$uid" "$(command -v chroot)" --time-scale 1000 "$@" >"$log" 2>&1 &
  player=$!
  children+=("$player")
}

http_status() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$metrics_port$1"; }
moves() {
  curl -s --max-time 5 "http://127.0.0.1:$metrics_port/metrics" |
    sed -n 's/^kelvarin_moves_total{account="10001"} \([0-9]*\).*/\1/p'
}
wait_for() {  # wait_for SECONDS command...: true once the command succeeds
  local until=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    kill -0 "$player" 2>/dev/null || return 1
    sleep 1
  done
  return 1
}
healthy() { [ "$(http_status /healthz)" = 200 ]; }
moves_above() { local now; now="$(moves)"; [ -n "$now" ] && [ "$now" -gt "$1" ]; }

# play NAME LOG ARGS...: runs the image, checks health and rising moves, stops it with SIGTERM.
play() {
  local name="$1" log="$2" first status
  shift 2
  run_image "$log" "$@"
  if ! wait_for 90 healthy; then
    fail "$name: /healthz answers 200"
    tail -n 20 "$log"
    kill "$player" 2>/dev/null
    return
  fi
  ok "$name: /healthz answers 200"
  first="$(moves)"
  expect "$name: /metrics counts the account's moves" test -n "$first"
  expect "$name: the moves rise" wait_for 120 moves_above "${first:-0}"
  kill -TERM "$player"
  wait "$player"
  status=$?
  expect "$name: SIGTERM ends it with status 0 (got $status)" test "$status" -eq 0
}

password="kelvarin-demo"
printf '%s\n' "$password" >"$work/scratch/password"
chown "$uid:$uid" "$work/scratch/password"
chmod 0600 "$work/scratch/password"
play "one-time sign-in with a password file" "$work/first.log" --password-file /tmp/password
expect "the password is never logged" bash -c '! grep -qF "$1" "$2"' _ "$password" "$work/first.log"
expect "the log has no time stamps of its own" \
  bash -c '! grep -qE "^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]" "$1"' _ "$work/first.log"
expect "the key is in its own mount, not in the settings folder" bash -c \
  '[ "$(stat -c %s "$1/key/hash.key")" = 32 ] && ! grep -rqF hash.key "$1/state"' _ "$work"
expect "the settings folder holds the account's file" test -s "$work/state/10001.dat"
expect "the settings hold no password in the clear" \
  bash -c '! grep -rqF "$1" "$2"' _ "$password" "$work/state"

rm -f "$work/scratch/password"
play "restart on the remembered hash" "$work/second.log"

finish
