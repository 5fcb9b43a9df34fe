#!/bin/bash
# Retakes docs/main-window-pass.png: the main window after one real pass over three local pages.
# Serves the pages from an nginx of its own on 127.0.0.1, puts the built program into a temporary
# program folder with a "配置.ini" (GBK) of three tasks, runs it on a virtual X display, clicks 开始
# and takes the picture once the pass is shown. Needs nginx, xvfb-run, xdotool, ImageMagick's
# import and fonts-noto-cjk. Usage: docs/monitor-screenshot.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=docs/screenshot-pages.sh
. "$here/screenshot-pages.sh"

if [ "${1:-}" = "--on-display" ]; then
    # Second half, inside xvfb-run: $2 is the program folder, $3 the picture to write.
    app=$2 picture=$3
    QT_QPA_PLATFORM=xcb "$app/quorvexa" >"$app/program.log" 2>&1 &
    program=$!
    trap 'kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true' EXIT
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvexa[0-9]' | head -n 1)
    sleep 1
    # 按钮_开始 stands at 8,16 (96 x 40) below the menu bar.
    xdotool mousemove --window "$window" 56 60 click 1
    for _ in $(seq 1 200); do
        [ -f "$app/网页/含关键词/127.0.0.1-2.txt" ] && break
        sleep 0.1
    done
    [ -f "$app/网页/含关键词/127.0.0.1-2.txt" ] || { echo "the pass did not finish" >&2; exit 1; }
    # Past the third task and a few seconds into the pause, so both status-bar texts show.
    sleep 3.5
    # Park the pointer away from the buttons so that none is drawn hovered.
    xdotool mousemove 1200 780
    sleep 0.3
    import -window "$window" "$picture"
    exit 0
fi

program_folder "${1:-"$here/../build"}"

# Three pages: one without the keyword, one with it; the third is missing (404).
mkdir -p "$work/www/shop"
page '商品' '今日价格不变，欢迎选购。' >"$work/www/shop/price.html"
page '促销' '全场降价，欢迎选购。' >"$work/www/shop/sale.html"

# An nginx of our own on a free port of 127.0.0.1.
start_nginx "$work"
base="http://127.0.0.1:$port/shop"

# The program's settings, in GBK as the program keeps them.
iconv -f UTF-8 -t GBK >"$app/配置.ini" <<EOF
[set]
sleep=60
music=真
save=真
[监控-1]
启用=真
链接=$base/price.html
关键词=降价
cookie=假
[监控-2]
启用=真
链接=$base/sale.html
关键词=缺货|降价
cookie=假
[监控-3]
启用=真
链接=$base/gone.html
关键词=降价
cookie=假
EOF

xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display "$app" "$here/main-window-pass.png"
echo "picture written to $here/main-window-pass.png"
