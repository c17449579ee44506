# `cpack -G DEB` makes the package pellory: the program files in /opt/pellory, the
# launcher, the notice box, the desktop entry and icons under /usr, the maintainer
# scripts, and the dependencies on the Debian 12 libraries.
source "$(dirname "$0")/common.sh"
build=$1
version=$2

(cd "$build" && cpack -G DEB -B "$T/pkg") >"$T/cpack.log" 2>&1 || { cat "$T/cpack.log"; fail "cpack"; finish; }
debs=("$T"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] || { fail "one package expected: ${debs[*]}"; finish; }
deb=${debs[0]}
check "file name" test "$(basename "$deb")" = "pellory_${version}-1_amd64.deb"
field() { dpkg-deb -f "$deb" "$1"; }
check "Package" test "$(field Package)" = pellory
check "Version" test "$(field Version)" = "${version}-1"
check "Maintainer" test -n "$(field Maintainer)"
check "Description" grep -q "checks" <<<"$(field Description)"
depends=$(field Depends)
for dep in qt6-qpa-plugins fonts-liberation2 libqt6widgets6 libqt6printsupport6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$dep" || fail "Depends lacks $dep: $depends"
done

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$T/contents"
for f in /opt/pellory/pellory /opt/pellory/PELLORY.HLP /opt/pellory/testsig.bmp /opt/pellory/TestLogo.bmp \
    /usr/bin/pellory /usr/libexec/pellory-notice /usr/share/applications/pellory.desktop \
    /usr/share/icons/hicolor/48x48/apps/pellory.png /usr/share/icons/hicolor/256x256/apps/pellory.png \
    /usr/share/mime/packages/pellory-qif.xml; do
    grep -qx "$f" "$T/contents" || fail "the package lacks $f"
done
# The program directory's own desktop entry (absolute paths) has no place in the package.
if grep -q '^/opt/pellory/share' "$T/contents"; then fail "the package holds /opt/pellory/share"; fi

dpkg-deb -x "$deb" "$T/root"
dpkg-deb -e "$deb" "$T/control"
check "desktop entry valid" desktop-file-validate "$T/root/usr/share/applications/pellory.desktop"
# "Open with Pellory": a *.qif file is of a type that the entry opens, with the file as its argument.
type=$(qif_type "$T/root/usr/share/mime/packages/pellory-qif.xml")
check "the package makes *.qif application/x-qif (it is $type)" test "$type" = application/x-qif
check "application/qif is its alias" grep -qx "application/qif application/x-qif" "$T/mime/aliases"
for t in "$type" application/qif application/x-qif; do
    check "the desktop entry opens $t files" opens_qif "$T/root/usr/share/applications/pellory.desktop" "$t"
done
launcher=$T/root/usr/bin/pellory
check "launcher executable" test -x "$launcher"
check "launcher syntax" bash -n "$launcher"
check "launcher's installed paths" grep -qx "files=/opt/pellory" "$launcher"
check "launcher's shared folder" grep -qx "shared=/var/opt/pellory" "$launcher"
check "launcher's notice box" grep -qx "notice=/usr/libexec/pellory-notice" "$launcher"
check "the packaged executable is the built one, stripped" \
    test "$(stat -c %s "$T/root/opt/pellory/pellory")" -le "$(stat -c %s "$build/bin/pellory")"
check "postinst makes the shared folder" grep -q "chmod 1733 /var/opt/pellory" "$T/control/postinst"
check "postinst executable" test -x "$T/control/postinst"
check "postrm executable" test -x "$T/control/postrm"
finish
