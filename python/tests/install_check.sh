#!/usr/bin/env bash
# `cmake --install` puts a working package into the Python install folder: installed into a
# staging root, it imports from there and converts an image.
#   install_check.sh BUILD_DIR PYTHON INSTALL_DIR
set -euo pipefail
build_dir=$1 python=$2 install_dir=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build_dir" --component python >/dev/null
for file in __init__.py __init__.pyi py.typed; do
  [ -e "$stage$install_dir/decolorize/$file" ] || { echo "not installed: $install_dir/decolorize/$file"; exit 1; }
done
cd "$stage"
PYTHONPATH="$stage$install_dir" "$python" - "$stage" <<'PYTHON'
import sys
import numpy as np
import decolorize
assert decolorize.__file__.startswith(sys.argv[1]), decolorize.__file__
grey = decolorize.decolorize(np.zeros((20, 30, 3), np.uint8))
assert grey.shape == (20, 30) and grey.dtype == np.uint8
print("installed decolorize", decolorize.__version__, "imports and converts")
PYTHON
