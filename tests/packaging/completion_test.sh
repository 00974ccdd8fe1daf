#!/usr/bin/env bash
# The bash completion of velstra2-cli, called as bash calls it: the command
# line split into COMP_WORDS at blanks and at the word-break characters '='
# and ':', and the completion function run for its last word, in a folder of
# masks, pictures, another file and a subfolder.
#   completion_test.sh COMPLETION-FILE VELSTRA2-CLI
set -uo pipefail
completion=$1
cli=$2

source /usr/share/bash-completion/bash_completion
source "$completion" || { echo "sourcing $completion failed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
touch "$work/mask.bmp" "$work/MASK2.BMP" "$work/drawn.png" "$work/list.txt" "$work/forest.toml"
cd "$work" || exit 1

# Prints the completions of LINE (which ends where the cursor is), sorted,
# on one line.
completions() {
    local line=$1 word
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    for word in $line; do
        while [[ $word =~ ^([^=:]*)([=:])(.*)$ ]]; do
            [[ -n ${BASH_REMATCH[1]} ]] && COMP_WORDS+=("${BASH_REMATCH[1]}")
            COMP_WORDS+=("${BASH_REMATCH[2]}")
            word=${BASH_REMATCH[3]}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $line == *' ' || $line == *[=:] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _velstra2_cli velstra2-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

failures=0
expect() {
    local line=$1 expected=$2 actual
    actual=$(completions "$line")
    if [[ $actual != "$expected" ]]; then
        echo "FAIL: \"$line\" completes to \"$actual\", expected \"$expected\""
        failures=$((failures + 1))
    fi
}

# The command line typed so far                    What is offered
expect 'velstra2-cli '                              '--help --version forest.toml info list multi out picture run'
expect 'velstra2-cli mu'                            'multi'
expect 'velstra2-cli --v'                           '--version'
expect 'velstra2-cli fo'                            'forest.toml'
expect 'velstra2-cli frobnicate '                   ''
# The mask: BMP and PNG files in either letter case, and folders; info
# also takes a recipe.
expect 'velstra2-cli info '                         'MASK2.BMP drawn.png forest.toml mask.bmp out'
expect 'velstra2-cli list --landmass 2048 '         'MASK2.BMP drawn.png mask.bmp out'
expect 'velstra2-cli info mask.bmp '                '--blue --channel --density --green --heightmap --heightmap-grid --heights --help --landmass --red --seed --spacing'
# Options already given are not offered again, whatever their form; a
# channel may be given again.
expect 'velstra2-cli info mask.bmp --landmass 5 '   '--blue --channel --density --green --heightmap --heightmap-grid --heights --help --red --seed --spacing'
expect 'velstra2-cli info mask.bmp --landmass=5 --c' '--channel'
expect 'velstra2-cli info --density 3 mask.bmp --'  '--blue --channel --green --heightmap --heightmap-grid --heights --help --landmass --red --seed --spacing'
expect 'velstra2-cli multi mask.bmp --red a:5 --dir o --seed 1 --' \
    '--blue --green --heightmap --heightmap-grid --heights --help --landmass --line --origin --picture --picture-size --red --scatter --spacing'
# A spacing may be given again, for another type.
expect 'velstra2-cli multi mask.bmp --red a:5 --spacing a=2 --sp' '--spacing'
expect 'velstra2-cli info mask.bmp --landmass=5 --spacing 2 --s' '--seed --spacing'
# Recipes: run takes a TOML file, and the seed and the folder; so does a
# recipe given alone.
expect 'velstra2-cli run '                          'forest.toml out'
expect 'velstra2-cli run forest.toml '              '--dir --heightmap --heightmap-grid --heights --help --line --origin --seed'
expect 'velstra2-cli run forest.toml --dir '        'out'
expect 'velstra2-cli forest.toml --'                '--dir --heightmap --heightmap-grid --heights --help --line --origin --seed'
expect 'velstra2-cli forest.toml --seed 3 --'       '--dir --heightmap --heightmap-grid --heights --help --line --origin'
expect 'velstra2-cli run forest.toml --line '       'csv five full'
expect 'velstra2-cli list m.bmp --origin '          ''
# The ground: a heightmap's file (PNG, ASCII grid, TIFF), its grid; picture
# takes a recipe too.
expect 'velstra2-cli run forest.toml --heightmap '  'drawn.png out'
expect 'velstra2-cli run forest.toml --heightmap-grid ' 'cells points'
expect 'velstra2-cli run forest.toml --heights '    ''
expect 'velstra2-cli picture '                      'MASK2.BMP drawn.png forest.toml mask.bmp out'
# Values.
expect 'velstra2-cli info mask.bmp --channel '      'blue green red'
expect 'velstra2-cli info mask.bmp --channel=g'     'green'
expect 'velstra2-cli list mask.bmp --scatter '      'classic even'
expect 'velstra2-cli picture m.bmp --scatter=c'     'classic'
expect 'velstra2-cli list mask.bmp --landmass '     ''
expect 'velstra2-cli list mask.bmp --spacing '      ''
expect 'velstra2-cli multi mask.bmp --spacing pine='  ''
expect 'velstra2-cli multi mask.bmp --red '         ''
expect 'velstra2-cli multi mask.bmp --red tree:'    ''
# Lists go to any file, pictures to PNG files, lists of multi to a folder.
expect 'velstra2-cli list mask.bmp --output '       'MASK2.BMP drawn.png forest.toml list.txt mask.bmp out'
expect 'velstra2-cli list mask.bmp --picture '      'drawn.png out'
expect 'velstra2-cli picture mask.bmp --output '    'drawn.png out'
expect 'velstra2-cli multi mask.bmp --dir '         'out'
expect 'velstra2-cli multi mask.bmp --dir=o'        'out'
# A NAME:D value is skipped, colons and all, before the next option.
expect 'velstra2-cli multi mask.bmp --red a:b:5 --d' '--dir'

# Every command offers the options its forms in --help name, and --help.
help=$("$cli" --help) || { echo "FAIL: $cli --help"; exit 1; }
for command in info list multi picture run; do
    named=$(sed -n "/^Usage:/,/^\$/p" <<<"$help" |
        awk -v c="$command" '$1 == "velstra2-cli" { on = ($2 == c) } on' |
        grep -o -- '--[a-z-]*' | sort -u | paste -sd ' ')
    [[ -n $named ]] || { echo "FAIL: --help has no form for $command"; failures=$((failures + 1)); continue; }
    expect "velstra2-cli $command mask.bmp --" "$(printf '%s\n' $named --help | LC_ALL=C sort -u | paste -sd ' ')"
done

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases pass"
