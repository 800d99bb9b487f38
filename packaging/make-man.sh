#!/usr/bin/env bash
# Writes a program's man page from its own --help text (help2man), so the page follows the
# program. With --commands, every command the overview lists (an indented word that answers
# `PROGRAM WORD --help`) gets a subsection with that help text. EXTRA is a help2man include
# file with the sections the help text does not hold (see also, files, ...).
# Usage: make-man.sh [--commands] PROGRAM VERSION "ONE-LINE DESCRIPTION" EXTRA OUTPUT
set -euo pipefail
commands=false
if [ "$1" = --commands ]; then commands=true; shift; fi
program=$1 version=$2 description=$3 extra=$4 output=$5
include=$(mktemp)
cat "$extra" >"$include"

# Help text as roff that keeps its lines: backslashes escaped, a leading dot or quote guarded.
as_roff() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

if $commands; then
  echo "[COMMANDS]" >>"$include"
  "$program" --help | sed -n 's/^  \([a-z][a-z0-9-]*\).*/\1/p' | awk '!seen[$0]++' |
    while read -r command; do
      text=$("$program" "$command" --help 2>/dev/null) || continue
      printf '.SS %s\n.nf\n%s\n.fi\n' "$command" "$(as_roff <<<"$text")" >>"$include"
    done
fi

# help2man reads the help through a stand-in of the same name that passes it on with two
# touches: "usage:" is capitalised (help2man makes the synopsis of a "Usage:" line), and with
# --commands an overview line "  COMMAND ARGS" becomes "  COMMAND  ARGS", a command with its
# arguments in a list rather than one filled paragraph.
name=$(basename "$program")
stand_in_dir=$(mktemp -d)
trap 'rm -f "$include"; rm -rf "$stand_in_dir"' EXIT
split_commands=""
$commands && split_commands='s/^  \([a-z][a-z0-9-]*\) \([^ ]\)/  \1  \2/'
cat >"$stand_in_dir/$name" <<STANDIN
#!/usr/bin/env bash
set -o pipefail
"$(realpath "$program")" "\$@" | sed -e 's/^usage:/Usage:/' -e '$split_commands'
STANDIN
chmod +x "$stand_in_dir/$name"
help2man --no-info --no-discard-stderr --section=1 --version-string="$version" \
  --name="$description" --include="$include" --output="$output.tmp" "$stand_in_dir/$name"
mv "$output.tmp" "$output"
grep -q "^\.SH SYNOPSIS" "$output" || { echo "make-man.sh: no synopsis for $name" >&2; exit 1; }
