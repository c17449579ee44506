# `cmake --install BUILD --prefix DIR` makes DIR a program directory: the executable
# with the help file and the test bitmaps, the desktop entry and the icons; a
# directory that breaks the path rule is refused before anything is copied.
source "$(dirname "$0")/common.sh"
build=$1
source_dir=$2

dir=$T/prog
cmake --install "$build" --prefix "$dir" >"$T/install.log" 2>&1 || { cat "$T/install.log"; fail "install into $dir"; }
check "the executable is installed" test -x "$dir/pellory"
same "$build/bin/pellory" "$dir/pellory"
for f in PELLORY.HLP testsig.bmp TestLogo.bmp; do same "$source_dir/resources/$f" "$dir/$f"; done

entry=$dir/share/applications/pellory.desktop
check "desktop entry valid" desktop-file-validate "$entry"
check "Exec names the installed executable" grep -qx "Exec=$dir/pellory %f" "$entry"
xml=$dir/share/mime/packages/pellory-qif.xml
check "the QIF types are installed" test -f "$xml"
type=$(qif_type "$xml")
check "*.qif is application/x-qif with the types added (it is $type)" test "$type" = application/x-qif
check "the entry opens $type files" opens_qif "$entry" "$type"
icon=$(sed -n 's/^Icon=//p' "$entry")
check "the entry's icon $icon exists" test -f "$icon"
for size in 16 32 48 64 128 256; do
    png=$dir/share/icons/hicolor/${size}x${size}/apps/pellory.png
    [ "$(png_size "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "$png is not a ${size}x${size} PNG"
done

# The package's own entry starts the launcher by name.
system=$build/packaging/system/pellory.desktop
check "package desktop entry valid" desktop-file-validate "$system"
check "package entry starts the launcher" grep -qx "Exec=pellory %f" "$system"
check "package entry opens application/qif files too" opens_qif "$system" application/qif
check "package entry names the themed icon" grep -qx "Icon=pellory" "$system"

# Characters that the desktop entry must quote.
odd=$T/'a b$c'
cmake --install "$build" --prefix "$odd" >"$T/odd.log" 2>&1 || { cat "$T/odd.log"; fail "install into $odd"; }
check "desktop entry of '$odd' valid" desktop-file-validate "$odd/share/applications/pellory.desktop"
check "Exec quoted" grep -qxF 'Exec="'"$T"'/a b\\$c/pellory" %f' "$odd/share/applications/pellory.desktop"

# A part of 8 characters is accepted; one of 9 is refused, and nothing is copied.
check "a part of 8 characters is accepted" cmake --install "$build" --prefix "$T/12345678" >/dev/null
long=$T/123456789/pellory
if cmake --install "$build" --prefix "$long" >"$T/long.log" 2>&1; then
    fail "install into $long was not refused"
fi
check "the refusal names the rule" grep -q "no part longer than 8 characters" "$T/long.log"
check "the refusal names the part" grep -q '"123456789"' "$T/long.log"
check "nothing copied for $long" test ! -e "$T/123456789"

# A short path that leads through a symbolic link to a long one is refused too:
# the program finds its directory by the real path.
mkdir -p "$T/longer-name"
ln -s "$T/longer-name" "$T/ln"
if cmake --install "$build" --prefix "$T/ln" >"$T/link.log" 2>&1; then
    fail "install through a link to a long path was not refused"
fi
check "nothing copied through the link" test ! -e "$T/longer-name/pellory"
finish
