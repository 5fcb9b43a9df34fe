#!/bin/bash
# Retakes docs/notification.png: the desktop notification of a hit as dunst draws it, beside the
# main window whose title counts the hit. Serves a page from an nginx of its own on 127.0.0.1, puts
# the built program into a temporary program folder with one task, runs it with openbox and dunst
# on a session bus of its own (dbus-run-session) on a virtual X display, clicks 开始, moves the
# focus off the window, lets the keyword appear on the page and takes the picture once the
# notification shows. Needs nginx, xvfb-run, dbus-run-session, openbox, dunst, xdotool,
# xmessage, ImageMagick's import and fonts-noto-cjk. Usage: docs/notification-screenshot.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=docs/screenshot-pages.sh
. "$here/screenshot-pages.sh"


if [ "${1:-}" = "--on-display" ]; then
    # Inside xvfb-run and dbus-run-session: $2 the work folder, $3 the picture to write.
    work=$2 picture=$3 app=$2/app
    pids=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done' EXIT
    openbox >/dev/null 2>&1 &
    pids+=($!)
    dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
    pids+=($!)
    sleep 1
    QT_QPA_PLATFORM=xcb "$app/quorvexa" >"$app/program.log" 2>&1 &
    pids+=($!)
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvexa[0-9]' | head -n 1)
    xdotool windowmove --sync "$window" 24 130
    sleep 1
    # 按钮_开始 stands at 8,16 (96 x 40) below the menu bar.
    xdotool mousemove --window "$window" 56 60 click 1
    sleep 1
    # The user looks elsewhere: another window, below the part pictured, takes the focus, so the
    # hit counts as not seen.
    xmessage -geometry +900+700 -name elsewhere '…' >/dev/null 2>&1 &
    pids+=($!)
    other=$(timeout 20 xdotool search --sync --onlyvisible --classname elsewhere | head -n 1)
    xdotool windowactivate --sync "$other"
    xdotool mousemove 1200 780
    page '促销' '全场降价，欢迎选购。' >"$work/www/shop/sale.html"
    for _ in $(seq 1 100); do
        xdotool search --name '个新命中' >/dev/null 2>&1 && break
        sleep 0.1
    done
    # The notification fades in on dunst's next frame.
    sleep 1
    import -window root -crop 1280x470+0+0 +repage "$picture"
    exit 0
fi

program_folder "${1:-"$here/../build"}"

# The page shows no keyword until the picture is due.
mkdir -p "$work/www/shop"
page '促销' '今日价格不变。' >"$work/www/shop/sale.html"

start_nginx "$work"

iconv -f UTF-8 -t GBK >"$app/配置.ini" <<EOF
[set]
sleep=1
music=假
save=真
[监控-1]
启用=真
链接=http://127.0.0.1:$port/shop/sale.html
关键词=缺货|降价
cookie=假
EOF

cat >"$work/dunstrc" <<EOF
[global]
font = Noto Sans CJK SC 11
origin = top-right
offset = 16x16
width = 380
frame_width = 1
frame_color = "#8a8a8a"
padding = 12
horizontal_padding = 14
format = "<b>%s</b>\n%b"
show_indicators = no
[urgency_normal]
background = "#ffffff"
foreground = "#202020"
timeout = 0
EOF

xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" --on-display "$work" "$here/notification.png"
echo "picture written to $here/notification.png"
