#!/usr/bin/env bash
# Builds the benchmarks (Release), runs every one of them, the document benchmarks on the real
# bench document, and prints each figure beside its peer's as a ratio, all in one run.
#
# Every ratio, here and in the programs' own lines, is our time over the peer's (throughputs and
# rates are compared as the times they stand for), so 1.00 means "as fast as the peer" and lower
# is faster; the goal stands beside it where there is one. Figures are medians of
# KTW_BENCH_REPETITIONS runs (default 3); this machine is shared, so compare within one run only.
# A benchmark name or regular expression as the first argument runs only the matching programs'
# figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

document=/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf
if [ ! -f "$document" ]; then
  echo "bench: installing texlive-pictures-doc (the bench document's package)"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends texlive-pictures-doc
fi

build=${KTW_BENCH_DIR:-build/bench}
jobs=${KTW_BENCH_JOBS:-4}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTW_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

out=$(mktemp -d /tmp/ktw_bench_XXXXXX)
repetitions=${KTW_BENCH_REPETITIONS:-3}
filter=${1:-.}
for program in bench_pdf_parse bench_pdf_save bench_linearize bench_codec bench_runtime bench_security \
               bench_crypto bench_rsa bench_content_generator; do
  echo "bench: $program" >&2
  KTW_BENCH_NO_PEER=1 "$build/bench/$program" --benchmark_filter="$filter" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$program.json" --benchmark_out_format=json >"$out/$program.log" 2>&1 || {
      tail -n 20 "$out/$program.log"; echo "bench: $program failed; output in $out"; exit 1; }
done

# The peers that are not benchmark programs: openssl's own figures on the same block size.
openssl_speed() { openssl speed -seconds 1 -bytes 1048576 "$@" 2>/dev/null | grep -E "[0-9.]+k$" | tail -1; }
{
  echo "aes-encrypt $(openssl_speed -evp aes-128-cbc)"
  echo "aes-encrypt-no-aesni $(OPENSSL_ia32cap='~0x200000200000000' openssl_speed -evp aes-128-cbc)"
  echo "aes-decrypt-no-aesni $(OPENSSL_ia32cap='~0x200000200000000' openssl_speed -evp aes-128-cbc -decrypt)"
  echo "rc4 $(openssl_speed -provider legacy -provider default -evp rc4)"
  echo "md5 $(openssl_speed -evp md5)"
  echo "sha256 $(openssl_speed -evp sha256)"
  echo "rsa1024 $(openssl speed -seconds 2 rsa1024 2>/dev/null | grep '^rsa 1024')"
  start=$(date +%s%N)
  for _ in 1 2 3 4 5; do openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 >/dev/null 2>&1; done
  echo "rsa1024-keygen-ms $(( ($(date +%s%N) - start) / 5000000 ))"
} >"$out/openssl.txt"

/usr/bin/python3 - "$out" <<'EOF'
import json, os, re, sys

out = sys.argv[1]
figures = {}  # name -> (median real time in ms, bytes per second or None)
for name in os.listdir(out):
    # A program none of whose benchmarks the filter matches leaves an empty file.
    if not name.endswith(".json") or os.path.getsize(os.path.join(out, name)) == 0:
        continue
    with open(os.path.join(out, name)) as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        if b.get("aggregate_name", "median") != "median" or b.get("error_occurred"):
            continue
        key = re.sub(r"(/iterations:[0-9]+)?(/real_time)?(_median)?$", "", b["run_name"] if "run_name" in b else b["name"])
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        figures[key] = (b["real_time"] * scale, b.get("bytes_per_second"), b.get("peak_MiB"))

peers = {}
with open(os.path.join(out, "openssl.txt")) as f:
    for line in f:
        label, _, rest = line.partition(" ")
        peers[label] = rest.split()

def openssl_bytes_per_second(label):
    # The last column of `openssl speed -bytes 1048576`: thousands of bytes per second.
    fields = peers.get(label) or []
    return float(fields[-1].rstrip("k")) * 1000 if fields and fields[-1].endswith("k") else None

def rsa_column(index):
    fields = peers.get("rsa1024") or []
    return float(fields[index]) if len(fields) > index else None

# (our figure, peer label, peer figure or function, how to compare, goal for ours / peer, note)
TIME, THROUGHPUT, PEAK = "time", "throughput", "peak"
pairs = [
    ("BM_LoadEveryObject", "mutool clean (whole file)", "BM_MutoolClean", TIME, "<= 1.00", ""),
    ("BM_LoadEveryObjectPeak", "mutool clean (peak memory)", "BM_MutoolCleanPeak", PEAK, "<= 1.00", "whole processes"),
    ("BM_LoadEveryObject", "qpdf --check", "BM_QpdfCheck", TIME, "", ""),
    ("BM_LoadEveryObjectQpdfCopy", "mutool clean (whole file)", "BM_MutoolCleanQpdfCopy", TIME, "", ""),
    ("BM_LoadEveryObjectQpdfCopy", "qpdf --check", "BM_QpdfCheckQpdfCopy", TIME, "", ""),
    ("BM_SaveFull", "mutool clean", "BM_MutoolClean@save", TIME, "", ""),
    ("BM_SaveFull", "qpdf in out", "BM_QpdfRewrite", TIME, "", ""),
    ("BM_SaveObjectStreams", "qpdf --object-streams=generate", "BM_QpdfObjectStreams", TIME, "", ""),
    ("BM_Linearize", "mutool clean -l", "BM_MutoolCleanLinearize", TIME, "<= 1.00", ""),
    ("BM_RegenerateEveryPage", "mutool clean -s", "BM_MutoolCleanSanitize", TIME, "<= 1.00", "every page's content"),
    ("BM_Linearize", "qpdf --linearize", "BM_QpdfLinearize", TIME, "", ""),
    ("FlateDecodeWithPredictor/12", "zlib inflate", "ZlibInflateSameStream/12", TIME, "<= 1.25", ""),
    ("FlateDecodeWithPredictor/14", "zlib inflate", "ZlibInflateSameStream/14", TIME, "<= 1.25", ""),
    ("FlateRowDecoderWithPredictor/12", "zlib inflate", "ZlibInflateSameStream/12", TIME, "", "rows"),
    ("FlateRowDecoderWithPredictor/14", "zlib inflate", "ZlibInflateSameStream/14", TIME, "", "rows"),
    ("BM_ByteStringAppend/65536", "std::string", "BM_StdStringAppend/65536", TIME, "", ""),
    ("BM_ByteStringEqual/16", "std::string", "BM_StdStringEqual/16", TIME, "", ""),
    ("BM_ByteStringEqual/4096", "std::string", "BM_StdStringEqual/4096", TIME, "", ""),
    ("BM_ByteStringMapFind/1000", "std::unordered_map", "BM_StdUnorderedMapFind/1000", TIME, "", ""),
    ("BM_MemoryStreamWrite/4096", "std::vector append", "BM_VectorAppend/4096", TIME, "", ""),
    ("BM_CodePage932ToUnicode", "iconv", "BM_Iconv932ToUtf16", TIME, "", ""),
    ("BM_Revision6PasswordCheck", "qpdf --show-encryption (process)", "BM_QpdfRevision6PasswordCheck", TIME, "", ""),
    ("BM_Revision4StreamDecryption", "the cipher alone", "BM_AES128CBCDecryptAlone", THROUGHPUT, "", ""),
    ("BM_AES128CBCEncrypt", "openssl aes-128-cbc", lambda: openssl_bytes_per_second("aes-encrypt"), THROUGHPUT, "", "AES-NI"),
    ("BM_AES128CBCEncrypt", "openssl aes-128-cbc", lambda: openssl_bytes_per_second("aes-encrypt-no-aesni"), THROUGHPUT, "", "no AES-NI"),
    ("BM_AES128CBCDecrypt", "openssl aes-128-cbc -decrypt", lambda: openssl_bytes_per_second("aes-decrypt-no-aesni"), THROUGHPUT, "", "no AES-NI"),
    ("BM_RC4", "openssl rc4", lambda: openssl_bytes_per_second("rc4"), THROUGHPUT, "", ""),
    ("BM_MD5", "openssl md5", lambda: openssl_bytes_per_second("md5"), THROUGHPUT, "", ""),
    ("BM_SHA256", "openssl sha256", lambda: openssl_bytes_per_second("sha256"), THROUGHPUT, "", ""),
    ("BM_RSA1024PrivateOperation", "openssl rsa1024 sign", lambda: rsa_column(-2), "per-second", "", "pads, blinds"),
    ("BM_RSA1024PublicOperation", "openssl rsa1024 verify", lambda: rsa_column(-1), "per-second", "", ""),
    ("BM_RSA1024KeyGeneration", "openssl genpkey (process)", lambda: float((peers.get("rsa1024-keygen-ms") or ["nan"])[0]), "ms", "", ""),
]

# The same peer name appears in two programs (mutool clean in the parse and save benchmarks);
# both measure the same command, so either serves.
def figure(name):
    return figures.get(name.split("@")[0])

def show(value, unit):
    if unit == "ms" and value < 1:
        value, unit = (value * 1000, "us") if value >= 0.001 else (value * 1e6, "ns")
    return "%10.2f %-4s" % (value, unit)

print()
print("%-34s %15s   %-34s %15s %10s  %-13s %s" % ("figure", "ours", "peer", "peer's", "ours/peer", "goal", ""))
for ours_name, peer_label, peer, kind, goal, note in pairs:
    ours = figure(ours_name)
    if ours is None:
        continue
    if callable(peer):
        peer_value = peer()
    else:
        entry = figure(peer)
        peer_value = None if entry is None else {TIME: entry[0], PEAK: entry[2]}.get(kind, entry[1])
    if kind == PEAK:
        # Peak resident size: ours over the peer's, so lower is leaner.
        ours_text = show(ours[2] or 0, "MiB")
        ratio = ours[2] / peer_value if peer_value and ours[2] else None
        peer_text = show(peer_value, "MiB") if peer_value else "%15s" % "missing"
    elif kind == TIME:
        ours_text = show(ours[0], "ms")
        ratio = ours[0] / peer_value if peer_value else None
        peer_text = show(peer_value, "ms") if peer_value else "%15s" % "missing"
    elif kind == THROUGHPUT:
        ours_mb = (ours[1] or 0) / 1e6
        ours_text = show(ours_mb, "MB/s")
        ratio = (peer_value / 1e6) / ours_mb if peer_value and ours_mb else None
        peer_text = show(peer_value / 1e6, "MB/s") if peer_value else "%15s" % "missing"
    elif kind == "per-second":
        ours_rate = 1000.0 / ours[0]
        ours_text = show(ours_rate, "op/s")
        ratio = peer_value / ours_rate if peer_value else None
        peer_text = show(peer_value, "op/s") if peer_value else "%15s" % "missing"
    else:
        ours_text = show(ours[0], "ms")
        ratio = ours[0] / peer_value if peer_value == peer_value and peer_value else None
        peer_text = show(peer_value, "ms") if ratio else "%15s" % "missing"
    ratio_text = ("%10.2f" if ratio >= 0.01 else "%10.2g") % ratio if ratio else "%10s" % "-"
    goal_text = "goal " + goal if goal else ""
    print("%-34s %15s   %-34s %15s %s  %-13s %s" % (ours_name, ours_text, peer_label, peer_text, ratio_text, goal_text, note))
print()
print("ours/peer: our time over the peer's (throughputs and rates as the times they stand for; peak memory: ours over the peer's);")
print("1.00 = as fast as the peer, lower is faster. Every program below prints its ratios the same way.")
EOF
# The programs that set each figure beside its peer themselves (their own ratio lines at the end).
table_programs=" bench_pdf_parse bench_pdf_save bench_linearize bench_codec bench_runtime bench_security bench_crypto bench_rsa bench_content_generator "
for path in "$build"/bench/bench_*; do
  program=$(basename "$path")
  case "$table_programs" in *" $program "*) continue ;; esac
  echo
  echo "== $program"
  # Programs whose figures stand alone, each with the reason there is no peer.
  case "$program" in
    bench_variable_text) echo "(no peer: no other program lays out form-field text by the same rules)" ;;
    bench_widget_appearance) echo "(no peer: no other program writes widget appearances by the same rules; items_per_second is appearances per second)" ;;
  esac
  "$path" --benchmark_filter="$filter" >"$out/$program.log" 2>&1 || {
    tail -n 20 "$out/$program.log"; echo "bench: $program failed; output in $out"; exit 1; }
  sed -e 's/\x1b\[[0-9;]*m//g' "$out/$program.log" |
    grep -v -E '^(Run on|CPU Caches|  L[123] |Load Average|\*\*\*WARNING|[0-9-]+T[0-9:]+)' || true
done
echo "bench: raw results in $out"
