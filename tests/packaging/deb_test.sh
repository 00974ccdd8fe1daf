#!/usr/bin/env bash
# The Debian package as a user gets it, checked from a copy unpacked with
# dpkg-deb -x (nothing is installed on the system).
#   deb_test.sh build CPACK-CONFIG DIR   build the package into DIR and unpack
#                                        it into DIR/root
#   deb_test.sh CHECK DIR                one check of the unpacked package:
#     version      the batch tool runs and says its version
#     man_pages    the programs' manual pages render without a warning, the batch
#                  tool's names every option of its --help and the sections
#                  added to it, and every file their SEE ALSO names is in the
#                  package
#   deb_test.sh manual DIR CHECKER FILE...
#                  the users' pages and their pictures (FILE...) are in the
#                  manual folder, and their links resolve there (CHECKER:
#                  tests/docs/check_links.py)
#     completion   the completion file is sourced without a message and
#                  completes as it should (completion_test.sh)
#     desktop      the desktop entry validates
#     lintian      lintian has nothing to say about the package
# Exit status 77: the check's tool is missing (CTest reports a skip).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$1

if [[ $check == build ]]; then
    config=$2 dir=$3
    rm -rf "$dir"
    cpack --config "$config" -G DEB -B "$dir" >"$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
    debs=("$dir"/velstra2_*.deb)
    [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one package in $dir: ${debs[*]}"; exit 1; }
    dpkg-deb -x "${debs[0]}" "$dir/root"
    echo "built and unpacked ${debs[0]}"
    exit 0
fi

dir=$2
root=$dir/root
deb=$(echo "$dir"/velstra2_*.deb)
[[ -d $root && -f $deb ]] || { echo "no unpacked package in $dir"; exit 1; }
needs() { command -v "$1" >/dev/null || { echo "$1 is missing: scripts/deps --test installs it"; exit 77; }; }
fail() { echo "FAIL: $*"; exit 1; }

case $check in
version)
    version=$("$root/usr/bin/velstra2-cli" --version)
    [[ $version =~ ^velstra2-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "velstra2-cli --version said \"$version\""
    [[ $deb == *"_${version#velstra2-cli }_"* ]] || fail "the package $deb is not version ${version#velstra2-cli }"
    echo "$version"
    ;;
man_pages)
    needs groff
    [[ -x $root/usr/bin/velstra2-cli ]] || fail "no velstra2-cli in the package"
    for name in velstra2 velstra2-cli; do
        [[ -x $root/usr/bin/$name ]] || continue
        page=$root/usr/share/man/man1/$name.1.gz
        [[ -f $page ]] || fail "no manual page $page"
        warnings=$(zcat "$page" | groff -ww -z -man 2>&1) || fail "groff failed on $page: $warnings"
        [[ -z $warnings ]] || fail "groff warns on $page: $warnings"
    done
    text=$(zcat "$root/usr/share/man/man1/velstra2-cli.1.gz" | sed 's/\\-/-/g')
    for option in $("$root/usr/bin/velstra2-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -q -- "$option" <<<"$text" || fail "velstra2-cli(1) does not name $option"
    done
    for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" "MASK FORMATS" INTERRUPTS \
        "FREE SPACE" EXAMPLES "SEE ALSO"; do
        grep -q "^\.SH \"$section\"" <<<"$text" || fail "velstra2-cli(1) has no section $section"
    done
    for name in velstra2 velstra2-cli; do
        [[ -x $root/usr/bin/$name ]] || continue
        named=$(zcat "$root/usr/share/man/man1/$name.1.gz" | sed 's/\\-/-/g' \
            | sed -n '/^\.SH "\{0,1\}SEE ALSO/,$p' | grep -o '/usr/share/doc/[^ ]*' || true)
        [[ -n $named ]] || fail "$name(1) names no installed page in SEE ALSO"
        for file in $named; do
            [[ -f $root$file ]] || fail "$name(1) names $file, which the package does not hold"
        done
    done
    echo "both pages render without warnings; their SEE ALSO names files of the package"
    ;;
completion)
    needs bash
    [[ -f /usr/share/bash-completion/bash_completion ]] || { echo "bash-completion is missing"; exit 77; }
    file=$root/usr/share/bash-completion/completions/velstra2-cli
    messages=$(bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" && complete -p velstra2-cli' \
        _ "$file" 2>&1 >/dev/null) || fail "sourcing $file failed: $messages"
    [[ -z $messages ]] || fail "sourcing $file said: $messages"
    "$here/completion_test.sh" "$file" "$root/usr/bin/velstra2-cli"
    ;;
desktop)
    needs desktop-file-validate
    entry=$root/usr/share/applications/velstra2.desktop
    [[ -f $entry ]] || fail "no desktop entry $entry"
    messages=$(desktop-file-validate "$entry" 2>&1) || fail "$messages"
    [[ -z $messages ]] || fail "desktop-file-validate: $messages"
    ;;
manual)
    needs python3
    checker=$3
    folder=$root/usr/share/doc/velstra2/manual
    pages=()
    for file in "${@:4}"; do
        [[ -f $folder/$file ]] || fail "not in the package: $folder/$file"
        [[ $file == *.md ]] && pages+=("$folder/$file")
    done
    [[ ${#pages[@]} -gt 0 ]] || fail "no pages given"
    python3 "$checker" --users "${pages[@]}"
    ;;
lintian)
    needs lintian
    report=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
    [[ -z $report ]] || fail "lintian: $report"
    echo "lintian: nothing to report on $deb"
    ;;
*)
    echo "unknown check $check"
    exit 2
    ;;
esac
