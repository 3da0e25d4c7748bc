#!/usr/bin/env bash
# Times torvale-release on a 500 MB build of 200 files (2.5 MB each, incompressible) whose next
# release changes 20 % of them by a few small edits each: the first publication onto a new site,
# then the timed one, which stores the changed files, cuts their chunk indexes and makes their
# patches. Give the tool to time (an optimised build: `cmake --preset tools`); run it once per
# tool, on a quiet machine. The data is made under WORK and removed afterwards.
#
#   bench/publish/publish_bench.sh build/tools/tools/release/torvale-release [WORK]
#   PUBLISH_ARGS=--patches-from=0 bench/publish/publish_bench.sh ...   # the same without patches
set -euo pipefail
tool=$(realpath "$1")
work=${2:-/tmp/torvale-publish-bench}
rm -rf "$work"
mkdir -p "$work/build"
trap 'rm -rf "$work"' EXIT

python3 - "$work/build" <<'PY'
import random, sys, os
folder = sys.argv[1]
for n in range(200):
    name = "torvale3d.exe" if n == 0 else "asset_%03d.dat" % n
    with open(os.path.join(folder, name), "wb") as f:
        f.write(random.Random(n).randbytes(2_500_000))
PY
"$tool" --build="$work/build" --site="$work/site" --version=1 > "$work/first.out"

python3 - "$work/build" <<'PY'
import random, sys, os
folder = sys.argv[1]
rng = random.Random(2026)
for n in range(0, 200, 5):  # 40 files: 20 %
    name = "torvale3d.exe" if n == 0 else "asset_%03d.dat" % n
    path = os.path.join(folder, name)
    data = bytearray(open(path, "rb").read())
    for _ in range(3):
        at = rng.randrange(len(data) - 4096)
        data[at:at + 4096] = rng.randbytes(4096)
    open(path, "wb").write(data)
PY
sync
/usr/bin/time -f "%e s wall, %U s user, %S s system, %M kB peak" -o "$work/time.out" \
    "$tool" --build="$work/build" --site="$work/site" --version=2 ${PUBLISH_ARGS:-} > "$work/second.out"
echo "publish of 500 MB, 200 files, 40 changed: $(cat "$work/time.out")"
grep -c "^patch " "$work/second.out" | sed 's/^/patch lines: /'
