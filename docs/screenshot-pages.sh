# Sourced by the screenshot scripts: the built program in a temporary program folder, and pages
# served from an nginx of their own on 127.0.0.1.

# program_folder BUILD-DIR: builds the program and copies it into $work/app (sets work, app and
# nginx_pid); the folder and the nginx go when the script exits.
program_folder() {
    cmake --build "$1" --target quorvexa
    local binary
    binary=$(find "$1" -name quorvexa -type f -perm -u+x | head -n 1)
    work=$(mktemp -d)
    nginx_pid=
    trap 'stop_nginx; rm -rf "$work"' EXIT
    app="$work/app"
    mkdir -p "$app" "$work/www"
    cp "$binary" "$app/quorvexa"
}

# page TITLE TEXT: a small UTF-8 page on standard output.
page() {
    printf '<html><head><meta charset="utf-8"><title>%s</title></head><body><p>%s</p></body></html>\n' "$1" "$2"
}

# start_nginx WORK: serves WORK/www on a free port of 127.0.0.1, found by trying; sets port and
# nginx_pid (stop_nginx ends it). Exits the script when no port works.
start_nginx() {
    local work=$1 candidate
    mkdir -p "$work/www" "$work/logs" "$work/temp"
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
        [ -n "$port" ] && return 0
        stop_nginx
    done
    echo "nginx did not start" >&2
    exit 1
}

stop_nginx() {
    if [ -n "${nginx_pid:-}" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    nginx_pid=
}
