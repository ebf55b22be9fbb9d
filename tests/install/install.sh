#!/usr/bin/env bash
# Installs the build into a temporary root as a package would, checks what
# lands there, runs the installed orvo on the demo (its helpers found in
# their installed folder), and builds and inspects the Debian package.
# Usage: install.sh <build folder> <version>
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr > "$work/install.log"

id=com.kelgard.orvo
for file in usr/bin/orvo usr/bin/orvo-pack \
    usr/libexec/orvo/texify usr/libexec/orvo/orvo-xlsx usr/libexec/orvo/orvo-updater \
    usr/libexec/orvo/orvo-tex/slashbox.sty usr/libexec/orvo/orvo-tex/dsfont.sty \
    usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/mime/packages/$id.xml usr/share/icons/hicolor/scalable/apps/$id.svg \
    usr/share/icons/hicolor/48x48/apps/$id.png usr/share/icons/hicolor/256x256/apps/$id.png \
    usr/share/man/man1/orvo.1.gz usr/share/man/man1/orvo-pack.1.gz \
    usr/share/doc/orvo/copyright usr/share/doc/orvo/changelog.gz \
    usr/share/orvo/examples/demo.kel usr/share/orvo/examples/forms.kel; do
  [ -f "$root/$file" ] || fail "$file was not installed"
done
# No helper lands on the search path.
[ "$(ls "$root/usr/bin")" = "$(printf 'orvo\norvo-pack')" ] || fail "unexpected files in usr/bin"
file "$root/usr/share/icons/hicolor/48x48/apps/$id.png" | grep -q "48 x 48" || fail "icon size"

desktop-file-validate "$root/usr/share/applications/$id.desktop"
grep -qx "MimeType=application/x-orvo-program;" "$root/usr/share/applications/$id.desktop" ||
  fail "the desktop entry does not open .kel files"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml"
# The file type as the desktop's own tool compiles it.
update-mime-database "$root/usr/share/mime"
grep -q "application/x-orvo-program:\*\.kel" "$root/usr/share/mime/globs2" ||
  fail ".kel is not the ORVO file type"

[ "$("$root/usr/bin/orvo" --version)" = "ORVO $version" ] || fail "orvo --version"

# The installed orvo runs the demo to its report: texify and the spreadsheet
# tool come from the helper folder, not from the build.
echo '{}' > "$work/answers.json"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config "$root/usr/bin/orvo" --run \
  "$root/usr/share/orvo/examples/demo.kel" --answers "$work/answers.json" \
  --output "$work/out" --keep-going 2> "$work/run.log" || { cat "$work/run.log"; fail "demo run"; }
[ -s "$work/out/demo/demo-report.pdf" ] || fail "no report"
[ -s "$work/out/demo/slopes.xlsx" ] || fail "no workbook"

# An update of an installation the user can write: the updater in the helper
# folder replaces the folder it is named, bin/, by a signed archive of a newer
# version, keeps what else bin/ held, and starts the new orvo.
IFS=. read -r major minor micro <<< "$version"
newer=$major.$minor.$((micro + 1))
mkdir "$work/new"
printf '#!/bin/sh\n[ "$1" = --version ] && { echo "ORVO %s"; exit 0; }\necho started > "%s"\n' \
  "$newer" "$work/started" > "$work/new/orvo"
chmod 755 "$work/new/orvo"
echo "not ORVO's" > "$root/usr/bin/other-program"
(cd "$work/new" && cmake -E tar cf "$root/usr/bin/update.zip" --format=zip orvo)
minisign -G -W -p "$work/update.pub" -s "$work/update.sec" > /dev/null
minisign -S -s "$work/update.sec" -m "$root/usr/bin/update.zip" -t "version:$newer" > /dev/null
"$root/usr/libexec/orvo/orvo-updater" --folder "$root/usr/bin" --key "$work/update.pub" ||
  fail "the installed updater refused the update"
for _ in $(seq 100); do [ -f "$work/started" ] && break; sleep 0.1; done
[ -f "$work/started" ] || fail "the updater did not start the new orvo"
[ "$("$root/usr/bin/orvo" --version)" = "ORVO $newer" ] || fail "bin/ holds no new orvo"
[ "$(ls "$root/usr/bin")" = "$(printf 'orvo\norvo-pack\nother-program')" ] ||
  fail "the update lost or left files in bin/: $(ls "$root/usr/bin")"
[ "$(ls "$root/usr")" = "$(printf 'bin\nlibexec\nshare')" ] || fail "the update left folders in usr/"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/deb" > "$work/cpack.log")
deb=$work/deb/orvo_${version}_amd64.deb
[ -f "$deb" ] || fail "no package"
info=$(dpkg-deb --field "$deb" Depends)
for dependency in r-base-core libqt5sql5-sqlite texlive-latex-extra cm-super \
    libquazip1-qt5 libsodium libcurl4 libqt5widgets5; do
  grep -q "$dependency" <<< "$info" || fail "the package does not depend on $dependency"
done
# cm-super-minimal has outline fonts at 10 pt only: the whole cm-super it is.
grep -Eq '(^|[,|] *)cm-super( |,|$)' <<< "$info" || fail "the package does not depend on cm-super"
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/orvo ./usr/libexec/orvo/texify ./usr/share/applications/$id.desktop; do
  grep -q " $file\$" <<< "$contents" || fail "$file is not in the package"
done
lintian --fail-on error "$deb" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error "$deb" > /dev/null 2>&1 || fail "lintian reports errors"
echo "install checks passed"
