#!/usr/bin/env bash
# Renders deploy/kubernetes and runs the offline checks on it. Skips (status 77) with the
# reason when a tool is missing; scripts/install-deps provides them all.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v node >/dev/null; then
  echo "SKIP: node is not installed (scripts/install-deps)"
  exit 77
fi
if ! command -v "${KUBECTL:-kubectl}" >/dev/null; then
  echo "SKIP: kubectl is not installed (scripts/install-deps)"
  exit 77
fi
if [ ! -d "$here/node_modules/kubernetes-models" ] || [ ! -d "$here/node_modules/@monokle/validation" ]; then
  echo "SKIP: the schema packages are not installed (scripts/install-deps runs npm ci in $here)"
  exit 77
fi
exec node --test "$here/"
