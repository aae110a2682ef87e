#!/usr/bin/env bash
# The manual page of strandel-cli names every command its help lists, each with its synopsis, and both
# pages say the version the programs say.
#   manpage_test.sh STRANDEL_CLI MAN_DIR
set -euo pipefail
cli=$1 man=$2
page=$(zcat "$man/strandel-cli.1.gz")
fail() { echo "manpage_test: $*" >&2; exit 1; }
count=0
while IFS= read -r synopsis; do
    roff=${synopsis//-/\\-}
    grep -qF ".B $roff" <<<"$page" || fail "the page lacks '$synopsis'"
    count=$((count + 1))
done < <("$cli" --help | sed -n '/^Commands:/,/^$/p' | grep -E '^  [a-z]' | sed 's/^  //')
[ "$count" -gt 20 ] || fail "only $count commands in the help"
version=$("$cli" --version)
version=${version#strandel-cli }
for p in strandel-cli strandel; do
    zcat "$man/$p.1.gz" | head -n 1 | grep -qF "\"Strandel $version\"" || fail "$p.1 does not say version $version"
done
for section in NAME SYNOPSIS DESCRIPTION FILES; do
    grep -q "^\.SH $section" <<<"$page" || fail "the page has no $section"
done
grep -q '^\.SH EXIT STATUS' <<<"$page" || fail "the page has no EXIT STATUS"
# The editor's page lists the keys of its command table, and how it ends.
editor=$(zcat "$man/strandel.1.gz")
for section in KEYS "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^\.SH $section" <<<"$editor" || fail "strandel.1 has no $section"
done
grep -qF 'Ctrl+O' <<<"$editor" && grep -qF 'Ctrl+Y, Ctrl+Shift+Z' <<<"$editor" || fail "strandel.1 lacks the keys of Open and Redo"
grep -q '&' <<<"$(sed -n '/^\.SH KEYS/,/^\.SH EXIT/p' <<<"$editor")" && fail "strandel.1 shows an access key's '&'"
true
