#!/bin/sh
# Retakes docs/*-window.png: builds the screenshot tool and runs it on a virtual X display with the
# CJK font installed (fonts-noto-cjk). Usage: docs/screenshots.sh [build-dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
cmake --build "$build" --target qv_take_screenshots
tool=$(find "$build" -name qv_take_screenshots -type f -perm -u+x | head -n 1)
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "$tool" "$here"
echo "pictures written to $here"
