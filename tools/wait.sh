# shellcheck shell=bash
# Waiting for a program's line, for the scripts that start programs, sourced
# by them:
#   number_in FILE TEXT SECONDS   prints the number that follows TEXT in
#                                 FILE once it is there; after SECONDS
#                                 without it, says so and returns 1.
number_in() {
    local file=$1 text=$2 n i
    for ((i = 0; i < $3 * 20; i++)); do
        n=$(sed -n "s/.*$text\([0-9][0-9]*\).*/\1/p" "$file" 2>/dev/null | head -n 1)
        [ -n "$n" ] && { echo "$n"; return 0; }
        sleep 0.05
    done
    echo "nothing in $file after $3 s" >&2
    return 1
}
