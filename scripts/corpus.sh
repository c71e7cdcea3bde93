#!/usr/bin/env bash
# The document layer's real-file check: every PDF of Debian's texlive-pictures-doc (or the files
# given on the command line) is opened, saved with flags 0, 1 and 8 and linearized by our engine,
# and each result is held against qpdf, pdfinfo and pdftoppm:
#   - the page count equals pdfinfo's;
#   - every save passes `qpdf --check` with no more warnings than the source draws, and page 1
#     renders byte-equal in `pdftoppm -r 40` before and after;
#   - wherever `qpdf --linearize` linearizes the source cleanly, ours is written and passes
#     `qpdf --check-linearization` with no error or warning, and page 1 renders the same;
#   - every page parsed into page objects and its content written anew from them (q/Q
#     balanced), then saved: `qpdf --check` draws no new warning, `pdftotext -raw` gives the
#     same characters in the same order (blanks aside), and every page renders the same in `pdftoppm -r 72` within the tolerance of
#     tests/corpus/compare_renders.py (written numbers keep six decimals, three above 10, so an
#     edge may shift by a fraction of a pixel).
# Not part of the test command: it needs the package and several minutes.
#   bash scripts/corpus.sh [file.pdf ...]      KTW_CORPUS_JOBS (default: nproc/2),
#   KTW_BUILD_DIR (default build/asan), KTW_CORPUS_OUT (default /tmp/ktw_corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
if [ $# -eq 0 ] && ! dpkg-query -W -f='${Status}' texlive-pictures-doc 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends texlive-pictures-doc
fi

build=${KTW_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTW_SANITIZE=ON >/dev/null
cmake --build "$build" --target corpus_driver >/dev/null
export KTW_DRIVER="$root/$build/tests/corpus/corpus_driver"
export KTW_OUT=${KTW_CORPUS_OUT:-/tmp/ktw_corpus}
export PYTHON=/usr/bin/python3 root
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
rm -rf "$KTW_OUT"
mkdir -p "$KTW_OUT"

if [ $# -gt 0 ]; then
  printf '%s\n' "$@" > "$KTW_OUT/list"
else
  dpkg -L texlive-pictures-doc | grep '\.pdf$' | sort > "$KTW_OUT/list"
fi

check_one() {
  local src=$1
  local id
  id=$(printf '%s' "$src" | md5sum | cut -c1-12)
  local dir="$KTW_OUT/$id"
  mkdir -p "$dir"
  local failures=()
  local t="timeout 600"

  render() { pdftoppm -r 40 -f 1 -l 1 "$1" 2>/dev/null | md5sum | cut -d' ' -f1; }
  warnings() { qpdf --check "$1" 2>&1 | grep -c WARNING || true; }

  local pages
  pages=$(pdfinfo "$src" 2>/dev/null | sed -n 's/^Pages: *//p')
  local ours
  if ! ours=$($t "$KTW_DRIVER" "$src" pages 2>"$dir/open.log"); then
    echo "FAIL $src: does not open ($(tail -n 1 "$dir/open.log"))"
    return
  fi
  [ "$ours" = "$pages" ] || failures+=("page count $ours, pdfinfo says $pages")

  local base_render base_warnings
  base_render=$(render "$src")
  base_warnings=$(warnings "$src")
  for flags in 0 1 8; do
    local out="$dir/save$flags.pdf"
    if ! $t "$KTW_DRIVER" "$src" save "$flags" "$out" >/dev/null 2>"$dir/save$flags.log"; then
      failures+=("save $flags failed ($(tail -n 1 "$dir/save$flags.log"))")
      continue
    fi
    local check code=0
    check=$(qpdf --check "$out" 2>&1) || code=$?
    # qpdf --check: 0 clean, 3 warnings only, anything else errors.
    if [ "$code" -ne 0 ] && [ "$code" -ne 3 ]; then
      failures+=("save $flags: qpdf --check: $(grep -m1 -iE 'error|warning' <<<"$check")")
    elif [ "$(grep -c WARNING <<<"$check" || true)" -gt "$base_warnings" ]; then
      failures+=("save $flags: new qpdf warning: $(grep -m1 WARNING <<<"$check")")
    fi
    [ "$(render "$out")" = "$base_render" ] || failures+=("save $flags: page 1 renders differently")
  done

  if qpdf --linearize "$src" "$dir/qpdf-lin.pdf" >/dev/null 2>&1 &&
     qpdf --check-linearization "$dir/qpdf-lin.pdf" 2>&1 | grep -q "no linearization errors" &&
     ! qpdf --check-linearization "$dir/qpdf-lin.pdf" 2>&1 | grep -q WARNING; then
    local out="$dir/lin.pdf"
    if ! $t "$KTW_DRIVER" "$src" linearize "$out" >/dev/null 2>"$dir/lin.log"; then
      failures+=("linearize failed ($(tail -n 1 "$dir/lin.log"))")
    else
      local lin
      lin=$(qpdf --check-linearization "$out" 2>&1 || true)
      if ! grep -q "no linearization errors" <<<"$lin" || grep -q WARNING <<<"$lin"; then
        failures+=("linearize: $(grep -m1 -vE '^checking|no linearization errors' <<<"$lin")")
      fi
      [ "$(render "$out")" = "$base_render" ] || failures+=("linearize: page 1 renders differently")
    fi
  fi
  rm -f "$dir/qpdf-lin.pdf"

  local regen="$dir/regen.pdf"
  if ! $t "$KTW_DRIVER" "$src" regenerate "$regen" >"$dir/regen.out" 2>"$dir/regen.log"; then
    failures+=("regenerate failed ($(tail -n 1 "$dir/regen.log"))")
  else
    local check code=0
    check=$(qpdf --check "$regen" 2>&1) || code=$?
    if [ "$code" -ne 0 ] && [ "$code" -ne 3 ]; then
      failures+=("regenerate: qpdf --check: $(grep -m1 -iE 'error|warning' <<<"$check")")
    elif [ "$(grep -c WARNING <<<"$check" || true)" -gt "$base_warnings" ]; then
      failures+=("regenerate: new qpdf warning: $(grep -m1 WARNING <<<"$check")")
    fi
    # pdftotext guesses word gaps from distances that rounding moves by a thousandth of a point,
    # so the characters and their order are compared, not the blanks between them.
    if [ "$(pdftotext -raw "$src" - 2>/dev/null | tr -d ' \n\f' | md5sum)" != \
         "$(pdftotext -raw "$regen" - 2>/dev/null | tr -d ' \n\f' | md5sum)" ]; then
      failures+=("regenerate: pdftotext gives other text")
    fi
    mkdir -p "$dir/before" "$dir/after"
    pdftoppm -r 72 "$src" "$dir/before/p" 2>/dev/null || true
    pdftoppm -r 72 "$regen" "$dir/after/p" 2>/dev/null || true
    local page figures
    for page in "$dir"/before/*; do
      local other="$dir/after/$(basename "$page")"
      if [ ! -f "$other" ]; then
        failures+=("regenerate: $(basename "$page") does not render")
      elif ! cmp -s "$page" "$other" && ! figures=$("$PYTHON" "$root/tests/corpus/compare_renders.py" "$page" "$other"); then
        failures+=("regenerate: $(basename "$page") renders differently: $figures")
      fi
    done
    rm -rf "$dir/before" "$dir/after"
  fi

  if [ ${#failures[@]} -eq 0 ]; then
    echo "OK $src"
    rm -rf "$dir"
  else
    local f
    for f in "${failures[@]}"; do echo "FAIL $src: $f [$dir]"; done
  fi
}
export -f check_one

jobs=${KTW_CORPUS_JOBS:-$(( $(nproc) / 2 ))}
tr '\n' '\0' < "$KTW_OUT/list" | xargs -0 -P "$jobs" -n 1 bash -c 'check_one "$0"' | tee "$KTW_OUT/results"
total=$(wc -l < "$KTW_OUT/list")
bad=$(grep '^FAIL' "$KTW_OUT/results" | cut -d: -f1 | sort -u | wc -l || true)
echo "corpus: $((total - bad)) of $total files pass; $bad fail (details in $KTW_OUT/results)"
[ "$bad" -eq 0 ]
