#!/usr/bin/env bash
# The layers hold: every project include in src/, include/ and python/ points to the file's own layer
# or one below it, and only the image-files layer's codec plug-in (and the header-only
# decolorize/opencv.h) includes OpenCV.
#   tests/check_layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A allowed=(
  [core]="core"
  [color]="core color"
  [superpixel]="core superpixel"
  [decolor]="core color superpixel decolor"
  [pipeline]="core color superpixel decolor pipeline decolorize"
  [files]="core files"
  [plugin]="files"
  [cli]="core color superpixel decolor pipeline decolorize files cli"
  [decolorize]="decolorize"
  [python]="decolorize files cli"
)

failures=0
while IFS= read -r file; do
  layer=$(basename "$(dirname "$file")")
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "$file: folder '$layer' is not a known layer"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r target; do
    included=${target%%/*}
    if [ "$included" = "$target" ] || ! [[ " ${allowed[$layer]} " == *" $included "* ]]; then
      echo "$file: the $layer layer includes \"$target\""
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  # OpenCV is opened on demand, in the plug-in; decolorize/opencv.h is the header-only form
  # for users who link it themselves.
  if [ "$layer" != plugin ] && [ "$file" != include/decolorize/opencv.h ] && grep -q 'opencv2/' "$file"; then
    echo "$file: only the files layer's codec plug-in and decolorize/opencv.h may use OpenCV"
    failures=$((failures + 1))
  fi
done < <(find src include python -name '*.h' -o -name '*.cpp' -o -name '*.h.in' | sort)

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) break the layers"
  exit 1
fi
echo "layers hold"
