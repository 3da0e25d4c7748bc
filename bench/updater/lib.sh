# Shared by the updater benchmarks (sourced, never run): the bench build, nginx on loopback from a
# configuration of its own, timing and the small sums the reports print.
# The caller sets `here`, `root` and `work` (a temporary folder it removes) before using them.

bench_build=${BENCH_BUILD:-$root/build/bench}

# build_bench TARGET...: a Release build without sanitizers, brought up to date every time: figures
# of a stale build would be of other code.
build_bench() {
  [ -f "$bench_build/CMakeCache.txt" ] ||
    cmake --preset native -B "$bench_build" -DTORVALE_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$bench_build" -j2 --target "$@" >/dev/null
}

# start_nginx: serves $work/site on a free loopback port; sets url and nginx_pid. Its log line is
# the request, the status, the body bytes sent and the range asked for (read by access_log.py).
start_nginx() {
  local port
  chmod 755 "$work"   # nginx's workers run as another user
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  mkdir -p "$work/site"
  cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 256; }
http {
  log_format bench '\$request_uri\t\$status\t\$body_bytes_sent\t\$http_range';
  access_log $work/access.log bench;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/site;
  }
}
CONF
  nginx -e "$work/nginx-error.log" -c "$work/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  url=http://127.0.0.1:$port
}
stop_nginx() { [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null; nginx_pid=; }

# timed CMD...: runs it under /usr/bin/time; sets wall (to the millisecond: runs of a tenth of a
# second need more than time's hundredths), cpu (user + system) and rss (KiB).
timed() {
  local start=$EPOCHREALTIME status=0
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" || status=$?
  local end=$EPOCHREALTIME
  read -r _ user system rss < "$work/time"
  wall=$(python3 -c "print(f'{$end - $start:.3f}')")
  cpu=$(python3 -c "print(f'{$user + $system:.2f}')")
  return $status
}
log_sum() { python3 "$here/access_log.py" "$work/access.log" "${1:-}"; }
clear_log() { : > "$work/access.log"; }
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
# median NUMBER...: the middle value (the mean of the two middle ones for an even count).
median() { python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3g}')" "$@"; }
# best NUMBER...: the smallest.
best() { python3 -c "import sys; print(min(sys.argv[1:], key=float))" "$@"; }
mib() { python3 -c "print(f'{$1 / 1048576:.2f}')"; }
warm() { cat "$@" > /dev/null; }

# --- real file pairs -------------------------------------------------------------------------------
# Consecutive releases of files nobody here wrote, from the npm registry, pinned by version and the
# SHA-256 of their tarballs, kept in a cache folder outside the repository (never committed).
pairs_cache=${TORVALE_PAIRS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torvale-bench-pairs}
registry=https://registry.npmjs.org
# name | package | old version | new version | old tarball sha256 | new tarball sha256 | file in the
# tarball ("-": the tarball itself)
pairs=(
  "text-edit|typescript|5.4.4|5.4.5|0a5b3b80f055936eef797431778bbb3c39c1a4d3fcdbea16f9ac9dc343454c48|154fae77169f04155ac52d521ac59abb07c9be29ea3744732adbf9f14abb2440|package/lib/typescript.js"
  "shifted-wasm|esbuild-wasm|0.20.1|0.20.2|8127f855b20c19d1cf2d66cc8e857b093ef9593a1bc220fb47d010b544f5d0e8|8009e617535aead5324246cbe0fe1a0273aba0e098fb8cc38667e19d711c1af7|package/esbuild.wasm"
  "executable|@esbuild/linux-x64|0.20.1|0.20.2|1b70ce10aba62bf9c98de4b31d6b578fe9de4af30ec4983e3fa75490c97f0cf0|552f7b19b3422ad79a90d2d0e21948fb5c5ad0f85f832161d99468a73bae95f2|package/bin/esbuild"
  "all-changed|typescript|5.4.4|5.4.5|0a5b3b80f055936eef797431778bbb3c39c1a4d3fcdbea16f9ac9dc343454c48|154fae77169f04155ac52d521ac59abb07c9be29ea3744732adbf9f14abb2440|-"
)

# tarball PACKAGE VERSION SHA256: the path of the verified tarball in the cache.
tarball() {
  local package=$1 version=$2 sha=$3
  local file=$pairs_cache/tarballs/${package//\//_}-$version.tgz
  if [ ! -f "$file" ] || [ "$(sha256sum "$file" | cut -c1-64)" != "$sha" ]; then
    mkdir -p "$pairs_cache/tarballs"
    curl -sfSL -o "$file.part" "$registry/$package/-/${package##*/}-$version.tgz"
    if [ "$(sha256sum "$file.part" | cut -c1-64)" != "$sha" ]; then
      rm -f "$file.part"
      echo "bench: $package@$version is not the pinned tarball ($sha)" >&2
      exit 1
    fi
    mv "$file.part" "$file"
  fi
  echo "$file"
}

# fetch_pairs: every pair's old and new file, in $pairs_cache/pairs/NAME/{old,new}.
fetch_pairs() {
  case $(realpath -m "$pairs_cache")/ in
    "$root"/*) echo "bench: the pairs' cache must lie outside the repository" >&2; exit 2 ;;
  esac
  local pair name package old new old_sha new_sha member side version sha tgz out
  for pair in "${pairs[@]}"; do
    IFS='|' read -r name package old new old_sha new_sha member <<< "$pair"
    mkdir -p "$pairs_cache/pairs/$name"
    for side in old new; do
      if [ $side = old ]; then version=$old sha=$old_sha; else version=$new sha=$new_sha; fi
      out=$pairs_cache/pairs/$name/$side
      tgz=$(tarball "$package" "$version" "$sha")
      if [ "$member" = - ]; then cp "$tgz" "$out"; else tar -xzOf "$tgz" "$member" > "$out"; fi
    done
  done
}
pair_names() { local pair; for pair in "${pairs[@]}"; do echo "${pair%%|*}"; done; }
