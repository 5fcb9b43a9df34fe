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

page() {
    printf '<html><head><meta charset="utf-8"><title>%s</title></head><body><p>%s</p></body></html>\n' "$1" "$2"
}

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

build=${1:-"$here/../build"}
cmake --build "$build" --target quorvexa
binary=$(find "$build" -name quorvexa -type f -perm -u+x | head -n 1)

work=$(mktemp -d)
nginx_pid=
cleanup() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The page shows no keyword until the picture is due.
mkdir -p "$work/www/shop" "$work/logs" "$work/temp"
page '促销' '今日价格不变。' >"$work/www/shop/sale.html"

port=
for _ in $(seq 1 20); do
    candidate=$(shuf -i 20000-60000 -n 1)
    cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 64; }
http {
    access_log off;
    default_type text/html;
    types { text/html html; }
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    server { listen 127.0.0.1:$candidate; root $work/www; }
}
EOF
    nginx -p "$work" -e "$work/logs/error.log" -c "$work/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 1 20); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
            port=$candidate
            break
        fi
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] && break
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
done
[ -n "$port" ] || { echo "nginx did not start" >&2; exit 1; }

app="$work/app"
mkdir -p "$app"
cp "$binary" "$app/quorvexa"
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
