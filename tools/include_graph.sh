#!/bin/bash
# Usage: tools/include_graph.sh [SRC_DIR [ROOMS_DOC]]  — prints which folder of src/ includes which,
# and any cycle; with ROOMS_DOC (docs/architecture.md), also any include its table of rooms does not allow,
# and any difference between the code's graph and the graph the document shows.
#
# A folder is a file's directory below SRC_DIR (src/app/qt is app/qt; main.cpp
# is in "(top)"); an include is a quoted #include of a file of src/. Each edge
# is printed as "from -> to (N)" with N the includes behind it; then the
# cycles among the folders, and the exit status is 1 when there is one. The
# rooms document's table has a row for each folder, "| `room` | `allowed`
# `allowed` ... | ... |": an edge to a folder its row does not name, or from a
# folder with no row, is printed and makes the status 1 too.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
rooms=${2:-}
[ -z "$rooms" ] || rooms=$(cd "$(dirname "$rooms")" && pwd)/$(basename "$rooms")
cd "$src"

edges=$(find . -name '*.cpp' -o -name '*.hpp' | sed 's|^\./||' | sort | while read -r file; do
  from=$(dirname "$file")
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" | while read -r included; do
    [ -f "$included" ] || continue
    to=$(dirname "$included")
    [ "$from" != "$to" ] && echo "${from/#./(top)} -> $to"
  done
done | sort | uniq -c | awk '{print $2, $3, $4, "(" $1 ")"}')

echo "$edges"

# Includes the rooms do not allow.
allowed_ok=0
if [ -n "$rooms" ]; then
  echo "$edges" | awk -v rooms="$rooms" '
    BEGIN {
      while ((getline line < rooms) > 0) {
        if (line !~ /^\| `[^`]+` \|/) continue
        split(line, cells, "|")
        room = cells[2]; gsub(/[` ]/, "", room)
        known[room] = 1
        n = split(cells[3], names, "`")
        for (i = 2; i <= n; i += 2) allowed[room, names[i]] = 1
      }
    }
    NF {
      if (!($1 in known)) { print "not a room of " rooms ": " $1; bad = 1 }
      else if (!(($1, $3) in allowed)) { print "not allowed: " $1 " -> " $3 " " $4; bad = 1 }
    }
    END { exit bad }' || allowed_ok=1
fi

# Cycles: a folder that reaches itself, found by a depth-first search; each
# cycle is printed once, from its first folder in sorted order.
cycles_ok=0
echo "$edges" | awk '
  NF { out[$1] = out[$1] " " $3; nodes[$1]; nodes[$3] }
  function visit(n,   i, k, parts, count, cycle, first, at) {
    if (n in onpath) {
      # The cycle is the stack from n to its top, turned to start at its least folder.
      for (k = onpath[n]; k <= depth; k++) if (first == "" || stack[k] < first) { first = stack[k]; at = k }
      cycle = first
      for (k = at + 1; k <= depth; k++) cycle = cycle " -> " stack[k]
      for (k = onpath[n]; k < at; k++) cycle = cycle " -> " stack[k]
      cycles[cycle " -> " first] = 1
      return
    }
    if (n in done) return
    stack[++depth] = n
    onpath[n] = depth
    count = split(out[n], parts, " ")
    for (i = 1; i <= count; i++) visit(parts[i])
    delete onpath[n]
    depth--
    done[n] = 1
  }
  END {
    for (n in nodes) visit(n)
    found = 0
    for (c in cycles) { print "cycle: " c; found = 1 }
    if (!found) print "no cycles"
    exit found
  }' || cycles_ok=1

# The graph the rooms document shows "as it stands" (its first ``` block
# after that phrase) must be the graph printed above, edge for edge and count
# for count, so that it cannot drift from the code.
shown_ok=0
if [ -n "$rooms" ]; then
  shown=$(awk '/as it stands/ { near = 1 } near && /^```$/ { if (inside) exit; inside = 1; next } inside && $0 != "no cycles"' "$rooms")
  if [ "$shown" != "$edges" ]; then
    echo "the graph in $rooms is not the graph of the code (< shown, > code):"
    diff <(echo "$shown") <(echo "$edges") || true
    shown_ok=1
  fi
fi

exit $((cycles_ok || allowed_ok || shown_ok))
