#!/usr/bin/env bash
# Runs a recipe of README.md as a reader would type it, line by line in one
# shell from the cloned folder, stopping at the first that fails:
#   tools/readme-recipe.sh NAME
# The recipe is the indented block after the line <!-- recipe: NAME -->, so
# what CI proves is what the README says. Standard input answers yes, as a
# reader does when apt asks.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: $0 NAME   (the recipes: $(sed -n 's/^<!-- recipe: \(.*\) -->$/\1/p' README.md | tr '\n' ' '))" >&2
  exit 2
fi
recipe=$(awk -v name="$1" '
  $0 == "<!-- recipe: " name " -->" { found = 1; next }
  found && /^    / { print substr($0, 5); inside = 1; next }
  found && inside { exit }
  found && /^$/ { next }
  found { exit }
' README.md)
if [ -z "$recipe" ]; then
  echo "$0: README.md has no recipe '$1'" >&2
  exit 2
fi
source tools/deps.sh
zorvane_phase "README recipe '$1':"
printf '    %s\n' "$recipe"
started=$SECONDS
bash -euo pipefail -x -c "$recipe" < <(yes)
zorvane_phase "README recipe '$1' worked in $((SECONDS - started)) s"
