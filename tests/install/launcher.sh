# The Debian package's launcher (/usr/bin/pellory): which program directory each user
# gets, what it copies there and what it leaves alone, and what it refuses. Its
# installed paths are replaced by temporary ones; the program is a stand-in that
# says from where it was started.
source "$(dirname "$0")/common.sh"
template=$1

files=$T/files
shared=$T/shared
mkdir -p "$files" "$shared" "$T/h" "$T/bin"
chmod 1733 "$shared"
stand_in='#!/bin/sh\necho "started $0 $*"\necho "LC_ALL=${LC_ALL-unset} LANG=${LANG-unset}"\n'
printf "$stand_in" >"$files/pellory"
chmod 755 "$files/pellory"
for f in PELLORY.HLP testsig.bmp TestLogo.bmp; do echo "installed $f" >"$files/$f"; done
launcher=$T/bin/pellory
sed -e "s|@PELLORY_FILES_DIR@|$files|" -e "s|@PELLORY_SHARED_DIR@|$shared|" \
    -e "s|@PELLORY_NOTICE@|$T/no-notice|" "$template" >"$launcher"
chmod 755 "$launcher"
check "every placeholder replaced" bash -c "! grep -q '@PELLORY' '$launcher'"

uid=$(id -u)
# run HOME [VAR=value...]: starts the launcher without a display, output in $T/out.
run() {
    local home=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u PELLORY_DIR -u LC_ALL LANG=de_DE.UTF-8 HOME="$home" "$@" \
        "$launcher" one two >"$T/out" 2>&1
}
started_in() { grep -qx "started $1/pellory one two" "$T/out" || { fail "not started from $1: $(cat "$T/out")"; }; }
holds_program() { # holds_program DIR [private]: the program files copied into DIR, made by the launcher
    for f in pellory PELLORY.HLP testsig.bmp TestLogo.bmp; do same "$files/$f" "$1/$f"; done
    if [ "${2:-}" = private ]; then check "$1 is private" test "$(stat -c %a "$1")" = 700; fi
}

# A home folder with a short path: ~/.pellory.
alice=$T/h/alice
mkdir "$alice"
check "short home: started" run "$alice"
started_in "$alice/.pellory"
holds_program "$alice/.pellory" private
check "the program gets the user's locale" grep -qx "LC_ALL=unset LANG=de_DE.UTF-8" "$T/out"

# After an upgrade the executable and the help file follow the installed ones; the
# settings file, the printed checks and the user's own test bitmap stay as they are.
echo "settings" >"$alice/.pellory/Pellory.dat"
mkdir "$alice/.pellory/Checks" && echo "check" >"$alice/.pellory/Checks/101.pdf"
echo "my signature" >"$alice/.pellory/testsig.bmp"
printf "$stand_in# version 2\n" >"$files/pellory"
echo "help, version 2" >"$files/PELLORY.HLP"
check "upgrade: started" run "$alice"
started_in "$alice/.pellory"
same "$files/pellory" "$alice/.pellory/pellory"
same "$files/PELLORY.HLP" "$alice/.pellory/PELLORY.HLP"
check "executable stays executable" test -x "$alice/.pellory/pellory"
check "settings file kept" grep -qx settings "$alice/.pellory/Pellory.dat"
check "printed checks kept" grep -qx check "$alice/.pellory/Checks/101.pdf"
check "user's test bitmap kept" grep -qx "my signature" "$alice/.pellory/testsig.bmp"
check "no temporary files left" test -z "$(find "$alice/.pellory" -maxdepth 1 -name '.*.*')"

# Two first starts at the same moment both start, from the one directory.
bob=$T/h/bob
mkdir "$bob"
for i in 1 2 3 4; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u PELLORY_DIR HOME="$bob" "$launcher" one two >"$T/par$i" 2>&1 &
done
wait
for i in 1 2 3 4; do grep -qx "started $bob/.pellory/pellory one two" "$T/par$i" || fail "start $i at once: $(cat "$T/par$i")"; done
holds_program "$bob/.pellory" private

# A home folder with a long path: the user's directory in the shared folder.
chris=$T/h/christopher
mkdir "$chris"
check "long home: started" run "$chris"
started_in "$shared/$uid"
holds_program "$shared/$uid" private
check "no ~/.pellory in a long home" test ! -e "$chris/.pellory"
check "the same directory the next time" run "$chris"
started_in "$shared/$uid"

# The user's choice: ~/.pellory as a link to a short directory, or PELLORY_DIR.
mkdir "$T/h/chris2" "$T/chk"
ln -s "$T/chk" "$T/h/chris2/.pellory"
check "link: started" run "$T/h/chris2"
started_in "$T/chk"
holds_program "$T/chk"
check "PELLORY_DIR: started" run "$chris" PELLORY_DIR="$T/mine"
started_in "$T/mine"
holds_program "$T/mine" private

# Refusals: a clear message, exit code 1, nothing made.
refused() { # refused WHAT TEXT HOME [VAR=value...]
    local what=$1 text=$2
    shift 2
    if run "$@"; then fail "$what: not refused"; fi
    grep -qF "$text" "$T/out" || fail "$what: the message lacks \"$text\": $(cat "$T/out")"
    if grep -q '^started' "$T/out"; then fail "$what: the program was started"; fi
}
refused "a long PELLORY_DIR" "no part longer than 8 characters; $T/my-checks has a longer one" \
    "$chris" PELLORY_DIR="$T/my-checks"
check "a long PELLORY_DIR is not made" test ! -e "$T/my-checks"
mkdir "$T/longer-name"
ln -s "$T/longer-name" "$T/short"
refused "a PELLORY_DIR through a link to a long path" "$T/longer-name/new has a longer one" \
    "$chris" PELLORY_DIR="$T/short/new"
check "nothing made through the link" test ! -e "$T/longer-name/new"
refused "a relative PELLORY_DIR" "PELLORY_DIR must be an absolute path" "$chris" PELLORY_DIR=chk
mkdir "$T/h/chris3"
ln -s "$T/longer-name" "$T/h/chris3/.pellory"
refused "~/.pellory linked to a long path" "$T/longer-name has a longer one" "$T/h/chris3"

# A name in the shared folder that is not a directory of the user's own (another
# user made it first): passed over for ~/.pellory, refused when that cannot be made.
mkdir "$T/h/chris4" "$T/h/christabel"
ln -s "$T/chk" "$shared/4242"
printf '#!/bin/sh\nif [ "$1" = -u ]; then echo 4242; else exec /usr/bin/id "$@"; fi\n' >"$T/bin/id"
chmod 755 "$T/bin/id"
check "a link in the shared folder: started" run "$T/h/chris4" PATH="$T/bin:$PATH"
started_in "$T/h/chris4/.pellory"
holds_program "$T/h/chris4/.pellory" private
refused "a link in the shared folder, a long home" "$shared/4242 is not a directory of your own" \
    "$T/h/christabel" PATH="$T/bin:$PATH"
check "nothing written through the link" test -z "$(ls -A "$T/chk" | grep -v -e '^pellory$' -e '^PELLORY.HLP$' -e '^testsig.bmp$' -e '^TestLogo.bmp$' || true)"
if [ "$(id -u)" = 0 ]; then
    # Another user's real directory in the shared folder, made before the user's first start.
    printf '#!/bin/sh\nif [ "$1" = -u ]; then echo 4343; else exec /usr/bin/id "$@"; fi\n' >"$T/bin/id"
    mkdir -m 777 "$shared/4343"
    chown 65534:65534 "$shared/4343"
    mkdir "$T/h/dana"
    check "another user's directory in the shared folder: started" run "$T/h/dana" PATH="$T/bin:$PATH"
    started_in "$T/h/dana/.pellory"
    holds_program "$T/h/dana/.pellory" private
    check "nothing put into the other user's directory" test -z "$(ls -A "$shared/4343")"
else
    echo "skipped: another user's directory in the shared folder (needs root to give it to another user)"
fi

# A user id of more than 8 digits (a domain account) gets "u" and the id in base 36.
printf '#!/bin/sh\nif [ "$1" = -u ]; then echo 1587600001; else exec /usr/bin/id "$@"; fi\n' >"$T/bin/id"
mkdir "$T/h/domain-user"
check "long user id: started" run "$T/h/domain-user" PATH="$T/bin:$PATH"
started_in "$shared/uq97s01"

# No shared folder and a long home: refused.
rm -rf "$shared"
mkdir "$T/h/christine"
refused "no shared folder" "the shared folder $shared is missing" "$T/h/christine"
rm "$files/pellory"
refused "the installed program missing" "reinstall the package pellory" "$alice"
finish
