#!/usr/bin/env bash
# The shared library needs nothing at run time but the C and C++ run-times and libm: no OpenCV
# library among its direct needs or anything they load in turn, and no Highway library (its
# kernels are header-only, the choice among them is the library's own).
# A build with Highway's debug checks on links its library as well: it names it after LIBRARY.
#   tests/check_library_needs.sh LIBRARY [libhwy]
set -euo pipefail
library=$1
also=${2:+$2\.so|}
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
unexpected=$(echo "$needed" | grep -vE "^(${also}"'libstdc\+\+\.so|libm\.so|libgcc_s\.so|libc\.so|ld-linux)' || true)
if [ -n "$unexpected" ]; then
  echo "$library needs more than the run-times:"
  echo "$unexpected"
  exit 1
fi
if ldd "$library" | grep -i opencv; then
  echo "$library loads OpenCV"
  exit 1
fi
echo "$library needs: $(echo $needed)"
