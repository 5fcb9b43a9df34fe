#!/bin/sh
# Retakes docs/*-window.png, and the main window with the frame of a window manager at 100 % and
# 150 % scaling, at its first size and maximised (docs/main-window-100.png,
# docs/main-window-100-maximised.png, docs/main-window-150.png, docs/main-window-150-maximised.png):
# builds the screenshot tool and runs it on a virtual 1280 x 800 X display with the CJK font
# installed (fonts-noto-cjk) and, for the main window, openbox. Usage: docs/screenshots.sh [build-dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--under-openbox" ]; then
    # Inside xvfb-run: the rest of the line runs once openbox has had a moment to take the screen.
    shift
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    status=0
    "$@" || status=$?
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    exit "$status"
fi

build=${1:-"$here/../build"}
cmake --build "$build" --target qv_take_screenshots
tool=$(find "$build" -name qv_take_screenshots -type f -perm -u+x | head -n 1)
display="-screen 0 1280x800x24"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "$display" "$tool" "$here"
for scale in 100 150; do
    factor=$(echo "$scale" | sed 's/\(.\)\(..\)$/\1.\2/')
    QT_SCALE_FACTOR=$factor QT_QPA_PLATFORM=xcb xvfb-run -a -s "$display" \
        "$0" --under-openbox "$tool" "$here" --main "main-window-$scale"
done
echo "pictures written to $here"
