#!/usr/bin/env bash
# Runs the viewer on every model file of a collection (by default Debian's
# assimp-testmodels, /usr/share/assimp/models) and prints, per format, how
# many files opened and why the others were refused. A file is a model file
# when its name ends in an extension the import library reads. Every refusal
# must be one of the viewer's reasons for a file it cannot show; any other
# outcome (a crash, a hang, a message of no known kind) is listed and makes
# the run fail.
#
#   tests/corpus/run_corpus.sh WIREVIEW [FOLDER]
#
# Output: a Markdown table, then each refused file with its message.
set -euo pipefail

wireview=${1:?usage: run_corpus.sh WIREVIEW [FOLDER]}
folder=${2:-/usr/share/assimp/models}
jobs=${JOBS:-$(nproc)}
[ -d "$folder" ] || { echo "run_corpus: no folder $folder (install assimp-testmodels)" >&2; exit 2; }
command -v assimp > /dev/null || { echo "run_corpus: the assimp tool is missing (install assimp-utils)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The extensions the library reads, lower case, one a line.
assimp listext | tr ';' '\n' | sed -n 's/^\*\.//p' | tr 'A-Z' 'a-z' | sort -u > "$work/extensions"

# Every file whose name ends in one of them (the longest ending wins, so that
# model.mesh.xml counts as .mesh.xml), with its format.
find "$folder" -type f -print0 | sort -z | while IFS= read -r -d '' file; do
  name=$(basename "$file" | tr 'A-Z' 'a-z')
  best=""
  while read -r ext; do
    case "$name" in
      *."$ext") if [ ${#ext} -gt ${#best} ]; then best=$ext; fi ;;
    esac
  done < "$work/extensions"
  if [ -n "$best" ]; then printf '%s\t%s\n' "$best" "$file"; fi
done > "$work/files"

# One run each: the scene written nowhere, no window. The viewer's own
# limits (and a wall-clock guard above them) bound every run.
run_one() {
  local format=${1%%$'\t'*} file=${1#*$'\t'} wireview=$2
  local err status
  err=$(timeout 300 "$wireview" --scene "$file" --write-scene /dev/null 2>&1 > /dev/null) && status=0 || status=$?
  err=${err//$'\n'/ }
  printf '%s\t%s\t%s\t%s\n' "$format" "$status" "$file" "$err"
}
export -f run_one
xargs -d '\n' -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$wireview" < "$work/files" > "$work/results"
sort -t$'\t' -k1,1 -k3,3 "$work/results" > "$work/sorted"

# The kind of a message: what follows "wireview: FILE: " up to its detail.
awk -F'\t' -v OFS='\t' '
  function kind(status, message, file,    rest) {
    if (status == 0) return "opened"
    rest = message
    sub("^wireview: " , "", rest)
    if (index(rest, file ": ") == 1) rest = substr(rest, length(file) + 3)
    if (rest ~ /^the file is damaged/) return "damaged"
    if (rest ~ /^not a model file of any format wireview reads/) return "not a model"
    if (rest ~ /^its format is .*, which the import library does not read/) return "not a model"
    if (rest ~ /^the file holds no geometry to show/) return "no geometry"
    if (rest ~ /^the file is UTF-16 text/) return "UTF-16"
    if (rest ~ /^it refers to .*( outside its folder|, which is not a regular file)$/) return "refused reference"
    if (rest ~ /^it refers to .*, which is missing$/) return "missing reference"
    if (rest ~ /^the model has [0-9]+ (points|edges)/) return "too large"
    return "other"
  }
  { print $1, kind($2, $4, $3), $3, $4 }
' "$work/sorted" > "$work/kinds"

kinds=("opened" "damaged" "not a model" "no geometry" "UTF-16" "refused reference" "missing reference" "too large" "other")
{
  printf '| format | files'
  for k in "${kinds[@]}"; do printf ' | %s' "$k"; done
  printf ' |\n|---|---:'
  for _ in "${kinds[@]}"; do printf '|---:'; done
  printf '|\n'
  awk -F'\t' '
    { files[$1]++; count[$1, $2]++; total[$2]++; all++ }
    END {
      n = split("opened|damaged|not a model|no geometry|UTF-16|refused reference|missing reference|too large|other", k, "|")
      for (f in files) order[++m] = f
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (order[j] < order[i]) { t = order[i]; order[i] = order[j]; order[j] = t }
      for (i = 1; i <= m; i++) {
        f = order[i]
        printf "| .%s | %d", f, files[f]
        for (j = 1; j <= n; j++) printf " | %s", ((f, k[j]) in count) ? count[f, k[j]] : ""
        printf " |\n"
      }
      printf "| all | %d", all
      for (j = 1; j <= n; j++) printf " | %d", total[k[j]]
      printf " |\n"
    }
  ' "$work/kinds"
  echo
  echo "Refused files:"
  awk -F'\t' '$2 != "opened" { sub("^" "'"$folder"'" "/", "", $3); printf "  %-18s %s\n    %s\n", $2, $3, $4 }' "$work/kinds"
}

if awk -F'\t' '$2 == "other" { bad = 1 } END { exit !bad }' "$work/kinds"; then
  echo >&2
  echo "run_corpus: some files ended in no known way (the kind \"other\" above)" >&2
  exit 1
fi
