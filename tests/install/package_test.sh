#!/usr/bin/env bash
# Makes the Debian package from the build as cpack makes it for a release, and asks lintian about it: any
# error or warning fails. Beyond what lintian looks at, the package must say the version the programs say
# (0.4 BETA is 0.4~beta), its changelog must begin with that version, and it must hold the programs, the
# manual pages, the copyright file and the changelog.
#
#   package_test.sh CPACK BUILD_DIR
set -euo pipefail
cpack_cmd=$1 build=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps installs it)"

"$cpack_cmd" -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack failed"; }
debs=("$tmp"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}
echo "package: ${deb##*/}"

# Every tag lintian finds is printed; an error or a warning fails.
status=0
lintian --fail-on error,warning --info "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$tmp/lintian.log" || true
[ "$status" = 0 ] || fail "lintian found errors or warnings (status $status)"

# The version: the program's, the package's and the changelog's newest entry are one.
said=$("$build/strandel-cli" --version)
said=${said#strandel-cli }
number=${said%% *} label=${said#"$number"}
label=$(echo "${label# }" | tr '[:upper:]' '[:lower:]')
want=$number${label:+~$label}
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$want" ] || fail "the package is version $version, the program says '$said' ($want)"
dpkg-deb --fsys-tarfile "$deb" | tar -xf - -C "$tmp" ./usr/share/doc/strandel/changelog.gz ./usr/share/doc/strandel/copyright
top=$(zcat "$tmp/usr/share/doc/strandel/changelog.gz" | head -n 1)
[[ $top == "strandel ($want) "* ]] || fail "the changelog begins with '$top', not with version $want"

# The copyright file is machine-readable: every licence a Files paragraph names has its text in a paragraph
# of its own (lintian checks that only for source packages).
copyright="$tmp/usr/share/doc/strandel/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file does not name the machine-readable format"
awk '/^Files:/ { files = 1 } /^$/ { files = 0 } /^License:/ { if (files) used[$2] = 1; else { text[$2] = 1 } }
     END { for (l in used) if (!(l in text)) { print l; bad = 1 } exit bad }' "$copyright" >"$tmp/nolicence" \
  || fail "the copyright file names licences without their text: $(cat "$tmp/nolicence")"

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./||' >"$tmp/contents"
for f in usr/bin/strandel usr/bin/strandel-cli usr/share/man/man1/strandel.1.gz usr/share/man/man1/strandel-cli.1.gz \
         usr/share/doc/strandel/copyright usr/share/doc/strandel/changelog.gz usr/share/strandel/RW_Secs.ini \
         usr/share/applications/strandel.desktop usr/share/mime/packages/strandel.xml; do
  grep -qx "$f" "$tmp/contents" || fail "the package lacks $f"
done
echo "package test: ${deb##*/} passes lintian and holds its documentation"
