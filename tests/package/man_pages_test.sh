#!/usr/bin/env bash
# man_pages_test.sh BUILD_DIR WITH_GUI: the manual pages this build made from the programs'
# --help, read as man reads them: the help's Chinese survives whatever the build's locale,
# the usage lines make the SYNOPSIS, every option of OPTIONS stands apart from its
# description, and the paragraphs after the options do not run into each other.
set -u
build="$1"
gui="$2"
# shellcheck source=../support/shell_checks.sh
source "$(dirname "$0")/../support/shell_checks.sh"

programs=(kelvarin-cli kelvarin-sandbox)
[ "$gui" = 1 ] && programs+=(kelvarin)

# section TEXT NAME: the roff lines of one section of a page.
section() {
  awk -v want="$2" '
    /^\.SH / { name = substr($0, 5); gsub(/"/, "", name); inside = (name == want); next }
    inside' <<<"$1"
}

# An option's tag is the option (or a few, comma-separated) with at most its value's name,
# or one action word of a list of values: never the first words of its description.
tag='^((\\fB)?\\-[^ ]*(\\fR)?(, (\\fB)?\\-[^ ]*(\\fR)?)*( [^a-z ]+)?|[a-z][a-z\\-]*)$'

for program in "${programs[@]}"; do
  file="$build/data/man/$program.1.gz"
  if [ ! -f "$file" ]; then
    fail "$program has a manual page in $build/data/man"
    continue
  fi
  page="$(zcat "$file")"
  expect "$program's page lost no character to the locale" \
    bash -c '! grep -q "??" <<<"$1"' _ "$page"
  expect "$program's page opens with NAME, SYNOPSIS, DESCRIPTION and OPTIONS" \
    test "$(sed -n 's/^\.SH //p' <<<"$page" | head -n4 | tr '\n' ' ')" = \
    "NAME SYNOPSIS DESCRIPTION OPTIONS "
  expect "$program's SYNOPSIS is its usage" \
    grep -qx ".B $program" <<<"$(section "$page" SYNOPSIS)"
  expect "$program's DESCRIPTION holds no option" \
    bash -c '! grep -qE "^\.TP|^\\\\fB\\\\-" <<<"$1"' _ "$(section "$page" DESCRIPTION)"
  options="$(section "$page" OPTIONS)"
  tags="$(awk 'after { print; after = 0 } /^\.TP$/ { after = 1 }' <<<"$options")"
  expect "$program's OPTIONS lists options" test "$(wc -l <<<"$tags")" -ge 3
  bad="$(grep -vE "$tag" <<<"$tags")"
  expect "$program's options stand apart from their descriptions${bad:+: $bad}" test -z "$bad"
done

cli="$(zcat "$build/data/man/kelvarin-cli.1.gz")"
expect "kelvarin-cli's page keeps the panel's Chinese names of the actions" \
  grep -qF "一键换停: move every car" <<<"$cli"
expect "kelvarin-cli's SYNOPSIS has its three forms" \
  test "$(grep -cx ".B kelvarin-cli" <<<"$(section "$cli" SYNOPSIS)")" -eq 3
for program in kelvarin-cli kelvarin-sandbox; do
  expect "$program's exit statuses are a paragraph of their own" \
    test "$(zcat "$build/data/man/$program.1.gz" | grep -B1 '^Exit status:' | head -n1)" = ".PP"
done
settings_pages=(kelvarin-cli)
[ "$gui" = 1 ] && settings_pages+=(kelvarin)
for program in "${settings_pages[@]}"; do
  expect "$program's page names the settings folder under \$XDG_CONFIG_HOME" \
    grep -qF 'XDG_CONFIG_HOME/kelvarin' <<<"$(zcat "$build/data/man/$program.1.gz")"
done

finish
