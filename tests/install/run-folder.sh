# The folder the run command starts Pellory from when the checkout's path is too
# long (scripts/run-folder), with two local users: another user who prepares the
# folder first (the fixed name /tmp/pr<uid> the run command once used, with a
# link planted in it, or a name in the victim's home) must not get in. Runs as
# root, which takes the two users' ids (without accounts, through setpriv).
source "$(dirname "$0")/common.sh"
folder=$1
if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root to act as two other users"
    exit 77
fi
chmod 755 "$T"
# Two user ids that no account has.
free_id() { local id=$1; while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do id=$((id + 1)); done; echo "$id"; }
victim=$(free_id $((61000 + RANDOM % 2000)))
attacker=$(free_id $((victim + 1)))
as() { local id=$1; shift; setpriv --reuid="$id" --regid="$id" --clear-groups "$@"; }
# choose HOME: the folder the victim gets, its messages in $T/err.
choose() { as "$victim" env HOME="$1" bash "$folder" 2>"$T/err"; }
is_private_of_victim() {
    [ -d "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %u:%a -- "$1")" = "$victim:700" ]
}
short() { local p; IFS=/ read -ra p <<<"${1#/}"; for x in "${p[@]}"; do [ ${#x} -le 8 ] || return 1; done; }

# The other user comes first: the old fixed folder, open to all, with a link
# where the executable will be copied and a program of its own beside it.
squat=/tmp/pr$victim
rm -rf "$squat"
mkdir -m 755 "$T/atk"
chown "$attacker:$attacker" "$T/atk"
as "$attacker" mkdir -m 777 "$squat"
as "$attacker" sh -c "echo 'attacker file' >'$T/atk/target' && ln -s '$T/atk/target' '$squat/pellory'"
mkdir -p "$T/h/christopher"
chown "$victim:$victim" "$T/h/christopher"

got=$(choose "$T/h/christopher") || fail "a long home: no folder ($(cat "$T/err"))"
check "a long home: not the other user's folder" test "$got" != "$squat"
check "a long home: a private folder of the victim's own" is_private_of_victim "$got"
check "a long home: its parts are short" short "$got"
# The run command's copy goes into it, never through the planted link.
as "$victim" cp --remove-destination -- /bin/true "$got/pellory"
check "the planted link's target unchanged" grep -qx "attacker file" "$T/atk/target"
if as "$attacker" touch "$got/x" 2>/dev/null; then fail "the other user could put a file into $got"; fi
if as "$attacker" ls "$got" >/dev/null 2>&1; then fail "the other user could list $got"; fi
second=$(choose "$T/h/christopher")
check "a long home: a new folder at every run" test "$second" != "$got"
rm -rf "$got" "$second" "$squat"

# A short home of the victim's own: ~/.pellrun, private, the same at the next run.
mkdir -p "$T/h/vic"
chown "$victim:$victim" "$T/h/vic"
got=$(choose "$T/h/vic") || fail "a short home: no folder ($(cat "$T/err"))"
check "a short home: ~/.pellrun" test "$got" = "$T/h/vic/.pellrun"
check "a short home: private" is_private_of_victim "$got"
check "a short home: the same the next time" test "$(choose "$T/h/vic")" = "$got"
chmod 755 "$got"
choose "$T/h/vic" >/dev/null
check "a short home: opened up, made private again" is_private_of_victim "$got"

# ~/.pellrun that is not the victim's own directory: another user's, a link to
# another user's folder, or in a home that others may write.
prepare_other() { # prepare_other HOME KIND
    rm -rf "$1/.pellrun"
    case $2 in
    dir) mkdir -m 777 "$1/.pellrun"; chown "$attacker:$attacker" "$1/.pellrun" ;;
    link) ln -s "$T/atk" "$1/.pellrun" ;;
    open) chmod 777 "$1" ;;
    esac
}
for kind in dir link open; do
    prepare_other "$T/h/vic" "$kind"
    got=$(choose "$T/h/vic") || fail "$kind: no folder ($(cat "$T/err"))"
    check "$kind: not ~/.pellrun" test "$got" != "$T/h/vic/.pellrun"
    check "$kind: a private folder of the victim's own instead" is_private_of_victim "$got"
    check "$kind: nothing made in the other user's folder" test "$(ls -A "$T/atk")" = target
    rm -rf "$got"
    chmod 755 "$T/h/vic"
done
rm -rf "$T/h" "$T/atk"
finish
