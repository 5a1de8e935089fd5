#!/usr/bin/env bash
# Checks the Debian packages of decolorize the way a user meets them on a clean machine: what
# each holds and depends on, lintian without an error, then all four installed with dpkg into
# a scratch root (dpkg --root, no chroot needed), the tool converting the example chart to the
# same bytes as the tool of the build, the Python module doing the same, the manual page and
# the completion working, and dpkg -r leaving nothing behind.
#   tests/package/check.sh REFERENCE_TOOL SOURCE_DIR PACKAGE.deb...
set -euo pipefail
reference_tool=$1
source_dir=$2
shift 2
work=$(mktemp -d /tmp/decolorize-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

declare -A deb
for package_file in "$@"; do
  deb[$(dpkg-deb -f "$package_file" Package)]=$package_file
done
library_package=""
for name in "${!deb[@]}"; do [[ $name =~ ^libdecolorize[0-9] ]] && library_package=$name; done
for name in decolorize libdecolorize-dev python3-decolorize; do
  [ -n "${deb[$name]:-}" ] || { echo "no package $name among: ${!deb[*]}"; exit 1; }
done
[ -n "$library_package" ] || { echo "no library package among: ${!deb[*]}"; exit 1; }
# The GEGL operation is built, and so packaged, wherever GEGL's headers are.
gegl_package=""
if pkg-config --exists gegl-0.4 2>/dev/null; then
  gegl_package=gegl-decolorize
  [ -n "${deb[$gegl_package]:-}" ] || { echo "GEGL is installed but there is no package $gegl_package"; exit 1; }
fi

echo "== contents and dependencies"
contents() { dpkg-deb -c "${deb[$1]}" | awk '{print $6}' | sed 's|^\./|/|'; }
expect() {  # package, then paths (grep -x patterns) it must hold
  local package=$1
  shift
  local listing
  listing=$(contents "$package")
  for wanted in "$@"; do
    grep -qx "$wanted" <<<"$listing" || { echo "missing from $package: $wanted"; exit 1; }
  done
}
expect decolorize /usr/bin/decolorize /usr/share/man/man1/decolorize.1.gz \
  /usr/share/bash-completion/completions/decolorize /usr/share/doc/decolorize/copyright \
  '/usr/lib/.*/decolorize/decolorize-tiff\.so' '/usr/lib/.*/decolorize/decolorize-metadata\.so'
mkdir "$work/library"
dpkg-deb -x "${deb[$library_package]}" "$work/library"
soname=$(find "$work/library" -type f -name 'libdecolorize.so.*' -exec objdump -p {} \; | sed -n 's/^ *SONAME *//p')
[ "libdecolorize${soname#libdecolorize.so.}" = "$library_package" ] ||
  { echo "the library package $library_package does not match the soname $soname"; exit 1; }
expect "$library_package" "/usr/lib/.*/$soname" "/usr/share/doc/$library_package/copyright"
expect libdecolorize-dev /usr/include/decolorize/decolorize.h '/usr/lib/.*/libdecolorize\.so' \
  '/usr/lib/.*/pkgconfig/decolorize\.pc' '/usr/lib/.*/cmake/decolorize/decolorizeConfig\.cmake'
expect python3-decolorize /usr/lib/python3/dist-packages/decolorize/__init__.py \
  '/usr/lib/python3/dist-packages/decolorize/_decolorize\..*\.so' \
  /usr/lib/python3/dist-packages/decolorize/decolorize-tiff.so \
  /usr/lib/python3/dist-packages/decolorize/decolorize-metadata.so
depends() { dpkg-deb -f "${deb[$1]}" Depends; }
gegl_wanted=()
if [ -n "$gegl_package" ]; then
  expect "$gegl_package" '/usr/lib/.*/gegl-0\.4/decolorize-grey\.so' "/usr/share/doc/$gegl_package/copyright"
  gegl_wanted=("$gegl_package:$library_package" "$gegl_package:libgegl-0.4")
fi
for wanted in "${gegl_wanted[@]}"  "decolorize:$library_package" "decolorize:libexiv2" "decolorize:libopencv-imgcodecs" \
              "$library_package:libc6" "libdecolorize-dev:$library_package" \
              "python3-decolorize:python3-numpy" "python3-decolorize:python3 (>="; do
  package=${wanted%%:*}
  [[ $(depends "$package") == *"${wanted#*:}"* ]] ||
    { echo "$package does not depend on ${wanted#*:}: $(depends "$package")"; exit 1; }
done
# No package needs Highway's library: its kernels are compiled in, and the choice among them is
# the library's own.
for package in "${!deb[@]}"; do
  [[ $(depends "$package") != *libhwy* ]] || { echo "$package depends on Highway: $(depends "$package")"; exit 1; }
done
# PDF support (poppler, GPL) is the program's alone.
for package in "$library_package" libdecolorize-dev python3-decolorize; do
  [[ $(depends "$package") != *libpoppler* && $(depends "$package") != *libcairo* ]] ||
    { echo "$package depends on poppler or cairo: $(depends "$package")"; exit 1; }
done
with_pdf=false
[[ $(depends decolorize) == *libpoppler* ]] && with_pdf=true
# ... and in its plug-in, which the program opens for a PDF alone: the program itself links
# neither poppler nor cairo.
if $with_pdf; then
  expect decolorize '/usr/lib/.*/decolorize/decolorize-pdf\.so'
fi
[[ $(dpkg-deb -f "${deb[decolorize]}" Recommends) == *bash-completion* ]] ||
  { echo "decolorize does not recommend bash-completion"; exit 1; }
dpkg-deb -I "${deb[$library_package]}" shlibs | grep "^libdecolorize ${soname#libdecolorize.so.} $library_package" >/dev/null

echo "== lintian"
if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags-from-file /dev/null "$@"
else
  echo "lintian is not installed (scripts/install-deps installs it)"
  exit 1
fi

echo "== installed with dpkg into a scratch root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root "$@"; }
dpkg_root -i "$@" >/dev/null 2>&1 || { dpkg_root -i "$@"; exit 1; }
tool=$root/usr/bin/decolorize
library_dir=$(dirname "$(find "$root/usr/lib" -name "$soname" -print -quit)")
cp "$source_dir/examples/chart.png" "$work/chart.png"
"$reference_tool" "$work/chart.png" </dev/null >/dev/null
mv "$work/chart_result.png" "$work/reference.png"
LD_LIBRARY_PATH=$library_dir "$tool" --version
out=$(LD_LIBRARY_PATH=$library_dir "$tool" "$work/chart.png" </dev/null)
[ "$out" = "$work/chart.png" ] || { echo "unexpected echo: $out"; exit 1; }
cmp "$work/chart_result.png" "$work/reference.png"
libraries=$(LD_LIBRARY_PATH=$library_dir ldd "$tool")
grep -q "$soname => $library_dir/" <<<"$libraries" || { grep libdecolorize <<<"$libraries"; exit 1; }
! grep -E 'libpoppler|libcairo|libtiff|libexiv2' <<<"$libraries" ||
  { echo "the installed decolorize links poppler, cairo, libtiff or Exiv2 (its plug-ins' alone)"; exit 1; }
# OpenCV comes in only through the codec plug-in, for the formats it serves.
! grep -E 'libopencv_' <<<"$libraries" || { echo "the installed decolorize links OpenCV"; exit 1; }
rm "$work/chart_result.png"
if $with_pdf; then
  # The program under the GPL as a whole, the library under Expat alone; a PDF converted to
  # the same bytes as by the build's tool.
  grep -q "GNU General Public License" "$root/usr/share/doc/decolorize/copyright" ||
    { echo "the copyright file of decolorize does not say that it links poppler (GPL)"; exit 1; }
  ! grep -q "General Public" "$root/usr/share/doc/$library_package/copyright" ||
    { echo "the copyright file of $library_package names the GPL"; exit 1; }
  "$reference_tool" -q -f pdf -o "$work/chart.pdf" "$work/chart.png" </dev/null
  "$reference_tool" -q -o "$work/reference.pdf" "$work/chart.pdf" </dev/null
  LD_LIBRARY_PATH=$library_dir "$tool" -q -o "$work/grey.pdf" "$work/chart.pdf" </dev/null
  cmp "$work/grey.pdf" "$work/reference.pdf"
  echo "decolorize converts a PDF to the same bytes"
else
  echo "decolorize was packaged without PDF support (poppler and cairo were not found)"
fi
# A TIFF of two pages, through the TIFF plug-in, to the same bytes as by the build's tool.
"$reference_tool" -q -o "$work/chart.tif" "$work/chart.png" </dev/null
tiffcp "$work/chart.tif" "$work/chart.tif" "$work/pages.tif"
"$reference_tool" -q -o "$work/reference.tif" "$work/pages.tif" </dev/null
LD_LIBRARY_PATH=$library_dir "$tool" -q -o "$work/grey.tif" "$work/pages.tif" </dev/null
cmp "$work/grey.tif" "$work/reference.tif"
echo "decolorize converts a TIFF of two pages to the same bytes"
# A JPEG with a comment, through the metadata plug-in, to the same bytes as by the build's tool.
"$reference_tool" -q -o "$work/chart.jpg" "$work/chart.png" </dev/null
(cd "$work" && /usr/bin/python3 -c '
jpeg = open("chart.jpg", "rb").read()
comment = b"scanned at the office"
segment = b"\xff\xfe" + (len(comment) + 2).to_bytes(2, "big") + comment
open("comment.jpg", "wb").write(jpeg[:2] + segment + jpeg[2:])')
"$reference_tool" -q -o "$work/reference_comment.jpg" "$work/comment.jpg" </dev/null
LD_LIBRARY_PATH=$library_dir "$tool" -q -o "$work/grey_comment.jpg" "$work/comment.jpg" </dev/null
cmp "$work/grey_comment.jpg" "$work/reference_comment.jpg"
grep -q "scanned at the office" "$work/grey_comment.jpg" || { echo "the installed decolorize lost the comment"; exit 1; }
echo "decolorize carries a JPEG's comment to the same bytes"
(cd "$work" && PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import decolorize
decolorize.convert_file("chart.png")
assert open("chart_result.png", "rb").read() == open("reference.png", "rb").read()
print("python3-decolorize", decolorize.__version__, "converts to the same bytes")')
if [ -n "$gegl_package" ] && command -v gegl >/dev/null; then
  # GEGL's own plug-ins load and save the PNG; the packaged operation converts it.
  gegl_dir=$(dirname "$(find "$root/usr/lib" -name decolorize-grey.so -print -quit)")
  (cd "$work" && GEGL_PATH=$gegl_dir:$(pkg-config --variable=pluginsdir gegl-0.4) LD_LIBRARY_PATH=$library_dir \
     gegl chart.png -o chart_gegl.png -- decolorize:grey >/dev/null 2>&1)
  (cd "$work" && PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import decolorize, numpy
# GEGL writes 16 bits (v x 257), which read back as the same 8-bit values.
assert numpy.array_equal(decolorize.read_image("chart_gegl.png"), decolorize.read_image("reference.png"))
print("gegl-decolorize converts to the same pixels")')
fi
if command -v man >/dev/null; then
  page=$(man -l "$root/usr/share/man/man1/decolorize.1.gz" 2>/dev/null)
  grep -q 'DECOLORIZE(1)' <<<"$page"
  grep -q 'skip-existing' <<<"$page"
  grep -q 'dpi' <<<"$page"
fi
completions=$(env -i bash --norc --noprofile -c "source '$root/usr/share/bash-completion/completions/decolorize' &&
  COMP_WORDS=(decolorize --no) COMP_CWORD=1 && _decolorize && echo \"\${COMPREPLY[*]}\"
  COMP_WORDS=(decolorize -f we) COMP_CWORD=2 && _decolorize && echo \"\${COMPREPLY[*]}\"")
[ "$completions" = $'--no-stretch\nwebp' ] || { echo "unexpected completions: $completions"; exit 1; }

echo "== removed with dpkg -r"
dpkg_root -r $gegl_package python3-decolorize libdecolorize-dev decolorize "$library_package" >/dev/null
left=$(cd "$root" && find . -path ./var -prune -o \( -type f -o -type l \) -print)
[ -z "$left" ] || { echo "dpkg -r left behind: $left"; exit 1; }
echo "the packages install, convert, pass lintian and leave nothing behind"
