#!/usr/bin/env bash
# Makes the icons in dist/icons/ with the program's own canvas code: the icon
# tool draws each size, ImageMagick turns its pictures into PNG files without
# dates, so that the same drawing always gives the same bytes.
#   docs/make-icons.sh [path/to/ombrix_icon]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/release/dist/ombrix_icon}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 16 32 48 64 128 256; do
    "$tool" "$size" "$tmp/icon.pam"
    convert "$tmp/icon.pam" -strip -define png:exclude-chunks=date,time \
        -define png:color-type=6 "PNG32:dist/icons/ombrix-$size.png"
    echo "dist/icons/ombrix-$size.png"
done
"$tool" svg dist/icons/ombrix.svg
echo "dist/icons/ombrix.svg"
