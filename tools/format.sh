#!/usr/bin/env bash
# Formats every C++ file of src/, tests/, bench/, fuzz/ and tools/ in place with the repository's
# .clang-format. With --check it changes nothing: it names each file whose formatting drifted and
# fails when there is one. Uses Debian 12's clang-format 14; another version formats some lines
# differently, so it is refused rather than allowed to reformat the tree.
set -uo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1-}" in
  --check) check=1 ;;
  "") ;;
  *)
    echo "usage: bash tools/format.sh [--check]" >&2
    exit 2
    ;;
esac

formatter=$(command -v clang-format-14 || command -v clang-format) || {
  echo "clang-format is missing: bash tools/deps.sh installs it" >&2
  exit 1
}
if ! "$formatter" --version | grep -q 'version 14\.'; then
  echo "$formatter is not clang-format 14: $("$formatter" --version)" >&2
  exit 1
fi

mapfile -d '' files < <(find src tests bench fuzz tools -type f \
  \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)

if ((check == 0)); then
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" "$formatter" -i
  exit
fi

# clang-format names each drifted line as "FILE:LINE:COLUMN: warning: ...".
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" "$formatter" --dry-run --Werror >"$log" 2>&1
rc=$?
mapfile -t drifted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(warning\|error\): .*/\1/p' "$log" | sort -u)
if ((rc != 0 && ${#drifted[@]} == 0)); then
  cat "$log"
  echo "clang-format failed"
  exit 1
fi
if ((${#drifted[@]})); then
  printf 'not formatted: %s\n' "${drifted[@]}"
  echo "${#drifted[@]} of ${#files[@]} C++ files differ from .clang-format; to fix: bash tools/format.sh"
  exit 1
fi
echo "formatting: all ${#files[@]} C++ files match .clang-format"
