#!/usr/bin/env bash
# Checks the layer rule on the core's code: every file of a core folder (src/<layer>, headers and
# .cpp files alike) includes project headers only of its own layer or of a layer before it, never
# of a later layer or of a front end. The build keeps the same rule for links (qv_core_layer); this
# catches a header included across the line, which links fine as long as nothing of it is called.
# Names each offending include and fails when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

# The layers, bottom-up. A new folder of src/ goes into this list at its place; the front ends come
# last, may include every layer, and are not checked.
layers=(text search web tasks monitor push app cli)
front_ends=(app cli)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
declare -A front
for name in "${front_ends[@]}"; do front[$name]=1; done

wrong=0
files=0
complain() {
  echo "$1"
  wrong=$((wrong + 1))
}

for dir in src/*/; do
  layer=$(basename "$dir")
  if [ -z "${rank[$layer]+set}" ]; then
    complain "src/$layer is in no layer: add it to the list in tools/check_layers.sh"
    continue
  fi
  if [ -n "${front[$layer]+set}" ]; then continue; fi
  while IFS= read -r -d '' file; do
    files=$((files + 1))
    # "LINE:PATH" for every include that names a folder.
    while IFS=: read -r line path; do
      target=${path%%/*}
      if [ "$target" = ".." ]; then
        complain "$file:$line: includes \"$path\": project headers are named from src/, not from this folder"
      elif [ -n "${rank[$target]+set}" ]; then
        if ((rank[$target] > rank[$layer])); then
          complain "$file:$line: includes \"$path\": $target comes after $layer"
        fi
      elif [ -d "src/$target" ]; then
        complain "$file:$line: includes \"$path\" of src/$target, which is in no layer"
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*/[^>"]*[>"]' "$file" |
      sed -E 's/^([0-9]+):[^<"]*[<"]([^>"]*)[>"].*/\1:\2/')
  done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print0)
done

if ((wrong)); then
  echo "layers: $wrong wrong include(s) in the core; the order is ${layers[*]}"
  exit 1
fi
echo "layers: the $files files of the core include only their own layer and the layers before it"
