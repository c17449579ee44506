# Helpers of the install checks: a temporary folder with a short path (the program
# directory's rule: no part longer than 8 characters) and checks that say what failed.
set -euo pipefail
T=$(mktemp -d /tmp/pl.XXXXX)
trap 'rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    "$@" || fail "$what"
}
same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }
# The width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
# The MIME type a desktop gives a file named *.qif once the types of XML are added
# to the system's own: the best-weighted glob of the database that
# update-mime-database makes in $T/mime (its aliases in $T/mime/aliases).
qif_type() {
    rm -rf "$T/mime"
    mkdir -p "$T/mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$T/mime/packages/" 2>/dev/null || true
    cp "$1" "$T/mime/packages/"
    update-mime-database "$T/mime" >/dev/null 2>&1 || return 1
    awk -F: '$3 == "*.qif" && $1 + 0 > best { best = $1 + 0; type = $2 } END { print type }' "$T/mime/globs2"
}
# Whether the desktop entry ENTRY opens files of TYPE, with the file as its argument (%f).
opens_qif() { # opens_qif ENTRY TYPE
    grep -q "^MimeType=\(.*;\)\?$2;" "$1" && grep -q '^Exec=.* %f$' "$1"
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
