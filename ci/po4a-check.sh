#!/usr/bin/env bash
# The German manual page against po4a: runs po4a on a scratch copy of doc/
# as doc/po4a.cfg says, with --keep 100, and fails when po4a discards the
# German page (below its threshold po4a 0.69 only prints "Discard", removes
# the page and exits 0), or when it changes anything that is committed: the
# page, doc/po/de.po or doc/po/duplicateGame.pot. Then the German page must
# keep each recipe's markers, ".\" recipe-begin NAME" and ".\" recipe-end",
# in the English page's order and next to the same lines, which po4a could
# move as it moves comments; it must render its umlauts under man in a
# UTF-8 locale; and it must fit in 230 lines at 80 columns. Changes no
# source. Needs po4a and man-db.
set -euo pipefail
cd "$(dirname "$0")/.."

english=doc/duplicateGame.6
german=doc/de/duplicateGame.6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "po4a-check: $*" >&2
    exit 1
}

# po4a's paths are relative to the top of the checkout, which the scratch
# directory stands for. po4a goes by the files' times, to the second: the
# .pot is made older than the English page, so that po4a makes it again
# (and keeps the old one where only its date would change, which --force
# would not), and the German page is removed, so that po4a must write it.
cp -R doc "$work/doc"
touch -d @0 "$work/doc/po/duplicateGame.pot"
rm "$work/$german"
(cd "$work" && po4a --keep 100 doc/po4a.cfg) >"$work/po4a.log" 2>&1 ||
    fail "po4a failed: $(cat "$work/po4a.log")"
if [[ ! -f $work/$german ]]; then
    fail "po4a discards the German page: $(grep -h Discard "$work/po4a.log")
Translate what doc/po/de.po leaves untranslated or fuzzy (po4a doc/po4a.cfg updates it first)."
fi
if ! changes=$(diff -ru doc "$work/doc"); then
    fail "po4a doc/po4a.cfg changes these files; run it and commit what it writes:
$changes"
fi

# markers PAGE: each recipe marker of PAGE with the line beside it on the
# block's side, the line after a recipe-begin and the line before a
# recipe-end.
markers() {
    awk '
        begin != "" { print begin " | " $0; begin = "" }
        /^\.\\" recipe-begin( |$)/ { begin = $0 }
        /^\.\\" recipe-end$/ { print $0 " | " previous }
        { previous = $0 }
    ' "$1"
}
if ! changes=$(diff <(markers "$english") <(markers "$german")); then
    fail "the German page does not keep the recipe markers as the English page has them
(po4a moves a comment that follows text above that text; a .br before it keeps it in place):
$changes"
fi

rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$german" 2>"$work/man.err") ||
    fail "man -l $german failed: $(cat "$work/man.err")"
grep -q ÜBERSICHT <<<"$rendered" || fail "man -l $german does not show its umlauts (no ÜBERSICHT):
$(head -n 8 <<<"$rendered")"
lines=$(wc -l <<<"$rendered")
((lines <= 230)) || fail "$german has $lines lines at 80 columns, more than 230"
echo "po4a-check: the German page is whole and what po4a makes ($lines lines at 80 columns)"
