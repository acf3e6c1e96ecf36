#!/usr/bin/env bash
# Prints the manual page's recipe NAME as a shell reads it: the lines
# between ".\" recipe-begin NAME" and ".\" recipe-end" in the page's
# source, without the .EX and .EE around them, each escape turned back into
# its character. Fails, saying why, where the page has no such recipe or
# more than one, or where the block holds what the recipe's reader would
# not see as the shell runs it: another request, an escape other than \-,
# \e, \(aq and \&, or a bare ' or - (which groff may draw as a typographic
# quote or hyphen).
#
# Usage: recipe.sh <page source> <name>
set -euo pipefail

page=$1
name=$2

fail() {
    echo "recipe.sh: $page: recipe $name: $*" >&2
    exit 1
}

begin=".\\\" recipe-begin $name"
end=".\\\" recipe-end"
count=$(grep -c -F -x -e "$begin" "$page" || true)
((count == 1)) || fail "$count lines '$begin', not one"
block=$(BEGIN_LINE=$begin END_LINE=$end awk '
    $0 == ENVIRON["BEGIN_LINE"] { inside = 1; next }
    inside && $0 == ENVIRON["END_LINE"] { exit }
    inside' "$page")
mapfile -t lines <<<"$block"
if ((${#lines[@]} < 3)) || [[ ${lines[0]} != .EX || ${lines[-1]} != .EE ]]; then
    fail "not one .EX ... .EE block before '$end'"
fi
body=$(printf '%s\n' "${lines[@]:1:${#lines[@]}-2}")
if grep -q -e "^[.']" <<<"$body"; then
    fail "a request inside: $(grep -e "^[.']" <<<"$body" | head -n 1)"
fi
# \- first: in \e- the backslash is the \e's, and the - a bare one.
bare=$(sed -e 's/\\-//g' -e 's/\\(aq//g' -e 's/\\&//g' -e 's/\\e//g' <<<"$body")
case $bare in
*\\*) fail "an escape other than \\-, \\e, \\(aq and \\&: $(grep -F "\\" <<<"$bare" | head -n 1)" ;;
*[\'-]*) fail "a bare ' or -, for \\(aq or \\-: $(grep -e "['-]" <<<"$bare" | head -n 1)" ;;
esac
sed -e 's/\\-/-/g' -e 's/\\(aq/'\''/g' -e 's/\\&//g' -e 's/\\e/\\/g' <<<"$body"
