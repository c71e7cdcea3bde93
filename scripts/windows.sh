#!/usr/bin/env bash
# Cross-builds the engine's libraries, the add-in module and their test programs for 64-bit
# Windows with Debian's mingw-w64 and runs the test programs under wine64, in a Wine prefix of
# their own.
#
# The dependencies come from Debian: zlib from libz-mingw-w64-dev, the others built from Debian's
# source packages at the versions the Linux build uses, once, into build/windows-deps (a later run
# reuses what is there; KTW_WINDOWS_DEPS_DIR names another such folder). KTW_WINDOWS_BUILD_DIR
# (build/windows) is the engine's build folder,
# KTW_WINDOWS_JOBS (4) the parallel jobs, KTW_WINDOWS_TESTS=0 builds without running the tests.
# With --bench it then sets bench_pdf_parse's figures on the bench document under Wine beside the
# same program built for Linux with the same optimisation (build/windows-bench-linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$SECONDS
jobs=${KTW_WINDOWS_JOBS:-4}
build=${KTW_WINDOWS_BUILD_DIR:-build/windows}
deps=${KTW_WINDOWS_DEPS_DIR:-$root/build/windows-deps}
# The folder's own path, not that of a link to it: the pkg-config files written into it name it,
# and other worktrees read them through links of their own.
mkdir -p "$deps"
deps=$(cd "$deps" && pwd -P)
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
export KTW_WINDOWS_DEPS=$prefix
export WINEPREFIX=$root/build/wine-prefix WINEARCH=win64 WINEDEBUG=-all
# No desktop: the test programs are console programs, and Wine must not look for a display.
unset DISPLAY WAYLAND_DISPLAY

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-win32 wine64 libz-mingw-w64-dev
  nasm dpkg-dev file cmake ninja-build pkg-config googletest
  libpng-dev libjpeg62-turbo-dev libtiff-dev liblcms2-dev libfreetype-dev libleptonica-dev libjsoncpp-dev
  libbenchmark-dev libpixman-1-dev libzip-dev)
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages of the machine's own suites: the deb entries again as deb-src.
src_list=/etc/apt/sources.list.d/ktw-deb-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "windows: adding deb-src entries for the machine's suites ($src_list)"
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q 'debian' "$f" && sed -n 's/^Types: *deb *$/Types: deb-src/; p' "$f" >> "$tmp" && echo >> "$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$tmp.list" || true
    [ -s "$tmp.list" ] && $SUDO cp "$tmp.list" /etc/apt/sources.list.d/ktw-deb-src.list
  fi
  [ -s "$tmp" ] && $SUDO cp "$tmp" "$src_list"
  rm -f "$tmp" "$tmp.list"
  $SUDO apt-get update -qq
fi

# The source package and version behind an installed Linux package.
source_of() { dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1"; }

# The source versions to try, best first: the installed one, then (when the archive no longer
# serves it, as after a later security revision) the newest Debian revisions of the same upstream
# version.
source_versions() {
  local name=$1 version=$2 available
  available=$(apt-cache showsrc --only-source "$name" 2>/dev/null | awk '/^Version:/ {print $2}')
  { grep -xF "$version" <<< "$available" || true
    grep -F "${version%-*}-" <<< "$available" | grep -vxF "$version" | sort -Vr || true; }
}

# Unpacks a source package once into $deps/src/<name>-<version>; sets source_dir and
# source_version to what it unpacked.
fetch_source() {
  local name=$1 version=$2 candidate dir unpacked
  for candidate in $(source_versions "$name" "$version"); do
    dir=$deps/src/$name-${candidate//:/_}
    source_dir=$dir source_version=$candidate
    [ -f "$dir/.unpacked" ] && return 0
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    if (cd "$dir.tmp" && apt-get source -qq --only-source "$name=$candidate" > log 2>&1); then
      unpacked=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      mv "$unpacked" "$dir"
      rm -rf "$dir.tmp"
      touch "$dir/.unpacked"
      [ "$candidate" = "$version" ] || echo "windows: $name $version is not served any more; building $candidate"
      return 0
    fi
    # The archive may serve the upstream tarball but not Debian's changes to it (a 404 on the
    # .diff.gz): then the upstream source of the same version is built, and said so.
    local orig
    orig=$(compgen -G "$dir.tmp/*.orig.tar.*" | head -n 1 || true)
    if [ -n "$orig" ] && tar -xf "$orig" -C "$dir.tmp"; then
      unpacked=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      mv "$unpacked" "$dir"
      rm -rf "$dir.tmp"
      touch "$dir/.unpacked"
      echo "windows: Debian's changes to $name $candidate cannot be fetched; building its upstream source"
      return 0
    fi
    rm -rf "$dir.tmp"
  done
  echo "windows: no source package $name of upstream version ${version%-*} could be fetched" >&2
  exit 1
}

# A dependency is built once per version; its stamp in the prefix says so.
stamp() { echo "$prefix/.built-$1-${2//:/_}"; }

cmake_dependency() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKTW_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" > "$deps/build/$name.log" 2>&1 ||
    { tail -n 40 "$deps/build/$name.log"; echo "windows: configuring $name failed"; exit 1; }
  cmake --build "$deps/build/$name" -j "$jobs" >> "$deps/build/$name.log" 2>&1 &&
    cmake --install "$deps/build/$name" >> "$deps/build/$name.log" 2>&1 ||
    { tail -n 40 "$deps/build/$name.log"; echo "windows: building $name failed"; exit 1; }
}

# An autotools package: configure for the cross compiler (given with its flags), then make and
# install only the folders given (the library and its headers), and its pkg-config file.
autotools_dependency() {
  local name=$1 source=$2 compiler=$3 folders=$4
  shift 4
  mkdir -p "$deps/build/$name"
  (cd "$deps/build/$name" &&
    "$source/configure" --host=$triple --prefix="$prefix" --enable-shared --disable-static CC="$compiler" "$@" \
      > "$deps/build/$name.log" 2>&1 &&
    for folder in $folders; do
      make -j "$jobs" -C "$folder" >> "$deps/build/$name.log" 2>&1 &&
        make -C "$folder" install >> "$deps/build/$name.log" 2>&1 || exit 1
    done &&
    make install-pkgconfigDATA >> "$deps/build/$name.log" 2>&1) ||
    { tail -n 40 "$deps/build/$name.log"; echo "windows: building $name failed"; exit 1; }
}

build_dependency() {
  local package=$1 name version dir
  read -r name version < <(source_of "$package")
  # Built before from this upstream version (possibly a later Debian revision of it).
  local upstream=${version%-*}
  compgen -G "$(stamp "$name" "$upstream")-*" > /dev/null && return 0
  echo "windows: building $name ${version%-*} for Windows"
  local t0=$SECONDS
  if [ "$name" = googletest ]; then
    dir=/usr/src/googletest
  else
    fetch_source "$name" "$version"
    dir=$source_dir version=$source_version
  fi
  mkdir -p "$deps/build"
  case $name in
    libpng1.6)
      cmake_dependency "$name" "$dir" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF ;;
    libjpeg-turbo)
      cmake_dependency "$name" "$dir" -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON ;;
    tiff)
      cmake_dependency "$name" "$dir" -DBUILD_SHARED_LIBS=ON -Dtiff-tools=OFF -Dtiff-tests=OFF \
        -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Djbig=OFF -Dlzma=OFF -Dzstd=OFF \
        -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF -Dpixarlog=ON -Dold-jpeg=ON ;;
    lcms2)
      autotools_dependency "$name" "$dir" "$triple-gcc-posix -static-libgcc" "src include" \
        --without-jpeg --without-tiff --without-zlib ;;
    pixman)
      # The raster tests' reference compositor. The compiler's win32-thread variant: with the
      # posix one its thread-local storage would need winpthread's DLL.
      autotools_dependency "$name" "$dir" "$triple-gcc-win32 -static-libgcc" pixman \
        --disable-gtk --disable-libpng --disable-openmp ;;
    freetype)
      cmake_dependency "$name" "$dir" -DBUILD_SHARED_LIBS=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON ;;
    leptonlib)
      cmake_dependency "$name" "$dir" -DBUILD_SHARED_LIBS=ON -DSW_BUILD=OFF -DBUILD_PROG=OFF \
        -DENABLE_ZLIB=ON -DENABLE_PNG=ON -DENABLE_JPEG=ON -DENABLE_TIFF=ON -DENABLE_GIF=OFF \
        -DENABLE_WEBP=OFF -DENABLE_OPENJPEG=OFF ;;
    libjsoncpp)
      cmake_dependency "$name" "$dir" -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DBUILD_OBJECT_LIBS=OFF \
        -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_EXAMPLE=OFF ;;
    benchmark)
      # Its version comes from git, or as in Debian's rules from the package's upstream version.
      cmake_dependency "$name" "$dir" -DGIT_VERSION="${upstream#*:}" -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON ;;
    libzip)
      # The workbook stand-in reads and writes plain .xlsx packages: zlib only, no encryption back
      # end (an encrypted archive is refused), no command-line tools.
      cmake_dependency "$name" "$dir" -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
        -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF ;;
    googletest)
      # Debian's googletest package is the source itself.
      cmake_dependency "$name" /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON ;;
  esac
  touch "$(stamp "$name" "$version")"
  echo "windows: $name built in $((SECONDS - t0)) s"
}

if [ ! -f "$prefix/lib/libz.dll.a" ] && [ ! -f /usr/$triple/lib/libz.dll.a ]; then
  echo "windows: libz-mingw-w64-dev has no import library" >&2
  exit 1
fi
mkdir -p "$prefix/bin"
cp -u /usr/$triple/lib/zlib1.dll "$prefix/bin/"
# In dependency order: libtiff and FreeType link zlib, libjpeg and libpng; Leptonica links them all;
# libzip links zlib.
for package in libpng-dev libjpeg62-turbo-dev libtiff-dev liblcms2-dev libfreetype-dev libleptonica-dev \
  libjsoncpp-dev libpixman-1-dev googletest libbenchmark-dev libzip-dev; do
  build_dependency "$package"
done
echo "windows: dependencies ready in $prefix ($((SECONDS - start)) s)"
[ "${KTW_WINDOWS_DEPS_ONLY:-0}" = 1 ] && exit 0

# The Wine prefix, made once. Its temporary folder is one Linux programs see under the same name
# (drive Z: is the Unix root), so that the tests' oracles read the files the tests write there.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows: making the Wine prefix $WINEPREFIX"
  "$wine" wineboot -i > /dev/null 2>&1
fi
wine_tmp=${KTW_WINDOWS_TMP:-$root/build/wine-tmp}
mkdir -p "$wine_tmp"
wine_tmp_dos="Z:${wine_tmp//\//\\}"
# key|name|value. TEMP and TMP: the folder the Linux side of the tests shares. Graphics: Windows
# without a screen, Wine's null graphics driver makes windows, dialogs and message boxes (which the
# tests close from their hooks) where the X11 one would refuse every window. mapi32: a MAPI32.DLL
# loaded by its path (the stand-in's) is that file, not Wine's own mapi32, which would hand the mail
# to the desktop's mail program; the system folder's mapi32 stays Wine's. Debugger: a program that
# crashes ends at once with its fault printed, where Wine's own debugger can wait without end for a
# process nobody debugs.
wine_settings=(
  "HKCU\\Environment|TEMP|$wine_tmp_dos"
  "HKCU\\Environment|TMP|$wine_tmp_dos"
  'HKCU\Software\Wine\Drivers|Graphics|null'
  'HKCU\Software\Wine\DllOverrides|mapi32|native,builtin'
  'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug|Debugger|'
)
wine_setting_is() {
  # The names and values reach awk through its environment: -v would read their backslashes as escapes.
  "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | name=$2 want=$3 awk '
    $1 == ENVIRON["name"] && $2 == "REG_SZ" { sub(/^ *[^ ]+ +REG_SZ */, ""); found = ($0 == ENVIRON["want"]) }
    END { exit !found }'
}
# Each is read back and written again when it did not hold: a value written while a new prefix's
# first start still runs was seen lost.
for attempt in 1 2 3 4; do
  missing=()
  for setting in "${wine_settings[@]}"; do
    IFS='|' read -r key name value <<< "$setting"
    wine_setting_is "$key" "$name" "$value" || missing+=("$setting")
  done
  [ ${#missing[@]} = 0 ] && break
  [ $attempt = 4 ] && { echo "windows: the Wine prefix keeps no ${missing[*]}"; exit 1; }
  for setting in "${missing[@]}"; do
    IFS='|' read -r key name value <<< "$setting"
    "$wine" reg add "$key" /v "$name" /t REG_SZ /d "$value" /f > /dev/null 2>&1
  done
done
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# The settings above reach the prefix's files once its server ends; a server that stays (one a
# killed run left persistent) is ended after a minute.
timeout 60 "$wineserver" -w > /dev/null 2>&1 || "$wineserver" -k > /dev/null 2>&1 || true

# Line tables only (-g1): backtraces keep their functions and lines, and the tree builds in about
# three quarters of the time full debug information takes.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKTW_WINDOWS_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DKTW_WERROR=ON > /dev/null
cmake --build "$build" -j "$jobs"
echo "windows: built in $((SECONDS - start)) s"

# Each program is a PE32+ x86-64 executable that needs only Windows' own DLLs (those the Wine
# prefix has in its system folder) and the dependency DLLs beside it, and so do those DLLs; the
# outside stand-ins in their install folders (build/windows/outside) find the dependency DLLs
# beside the program that loads them.
bad=0
for exe in "$build"/bin/*.exe "$build"/bin/*.dll $(find "$build/outside" -name '*.dll' -o -name '*.exe' 2>/dev/null); do
  file -b "$exe" | grep -q '^PE32+ \(executable\|DLL\).* x86-64' || { echo "windows: $exe is not PE32+ x86-64"; bad=1; }
  for dll in $($triple-objdump -p "$exe" | awk '/DLL Name:/ {print $3}'); do
    if ! compgen -G "$build/bin/$dll" > /dev/null && ! compgen -G "$(dirname "$exe")/$dll" > /dev/null &&
      ! find "$build/bin" "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll" | grep -q .; then
      echo "windows: $(basename "$exe") needs $dll, which is neither Windows' own nor built beside it"
      bad=1
    fi
  done
done
[ $bad = 0 ] || exit 1

if [ "${1:-}" = --bench ]; then
  document=/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf
  if [ ! -f "$document" ]; then
    $SUDO apt-get install -y -qq --no-install-recommends texlive-pictures-doc qpdf
  fi
  linux=build/windows-bench-linux
  cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTW_TESTS=OFF > /dev/null
  cmake --build "$linux" -j "$jobs" --target bench_pdf_parse > /dev/null
  repetitions=${KTW_BENCH_REPETITIONS:-5}
  args=(--benchmark_filter='^BM_LoadEveryObject(QpdfCopy)?/' --benchmark_repetitions="$repetitions"
    --benchmark_report_aggregates_only=true --benchmark_format=csv)
  # The Linux run first: it makes the object-stream copy the Windows run reads.
  "$linux/bench/bench_pdf_parse" "${args[@]}" 2>/dev/null | grep '_median' > "$deps/bench-linux.csv"
  TMPDIR=$wine_tmp "$wine" "$build/bin/bench_pdf_parse.exe" "${args[@]}" 2>/dev/null | tr -d '\r' |
    grep '_median' > "$deps/bench-windows.csv"
  /usr/bin/python3 - "$deps/bench-linux.csv" "$deps/bench-windows.csv" <<'PY'
import csv, sys
def read(path):
    return {row[0].replace("_median", "").strip('"'): float(row[2]) for row in csv.reader(open(path))}
linux, windows = read(sys.argv[1]), read(sys.argv[2])
print("bench_pdf_parse on the bench document, median real time (ms), Windows build under Wine / Linux build:")
for name in linux:
    if name in windows:
        print(f"  {name:32s} linux {linux[name]:9.2f}  windows {windows[name]:9.2f}  ratio {windows[name] / linux[name]:.2f}")
PY
  exit 0
fi

[ "${KTW_WINDOWS_TESTS:-1}" = 1 ] || exit 0
t0=$SECONDS
# TMPDIR is the same folder for the Linux side of the tests (the oracles' scripts and files).
# One server for the whole run, started before the first program: programs starting side by side
# would otherwise race to start it (one then failed at once, printing nothing), and the one that
# started it would hold ctest's output open until the last program ended.
"$wineserver" -p > /dev/null 2>&1
trap '"$wineserver" -k > /dev/null 2>&1 || true' EXIT
# The tests on the proxy protocol's fixed port (127.0.0.1:5288) run apart, after the others,
# holding the port's lock as the Linux runs of scripts/test.sh do, since any work tree's run on
# this machine may listen there.
port_tests='^services_proxy_tests$'
# A program that hangs fails after 20 minutes (the slowest takes about 3 under load). A program
# that failed having printed nothing at all, not even the test framework's first line, never ran
# (Wine started nothing: seen once in CI, ended in 0.01 s): such programs run once more, and only
# when every failure of the run is of that kind; any other failure stands as it is.
run_tests() {
  local junit unstarted
  junit=$(cd "$build" && pwd)/Testing/wine-junit.xml
  TMPDIR=$wine_tmp "$@" ctest --test-dir "$build" -j "$jobs" --timeout 1200 --output-on-failure \
    --no-tests=error --output-junit "$junit" "${ctest_selection[@]}" && return 0
  unstarted=$(/usr/bin/python3 - "$junit" <<'PY'
import re, sys, xml.etree.ElementTree as ET
names = []
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") != "fail":
        continue
    if "".join(out.text or "" for out in case.iter("system-out")).strip():
        sys.exit(0)
    names.append(re.escape(case.get("name")))
print("|".join(names))
PY
  )
  [ -n "$unstarted" ] || return 1
  echo "windows: Wine started nothing for ${unstarted//\\/}; they run once more"
  TMPDIR=$wine_tmp "$@" ctest --test-dir "$build" -j "$jobs" --timeout 1200 --output-on-failure \
    --no-tests=error -R "^($unstarted)\$"
}
ctest_selection=(-LE "$port_tests")
run_tests
ctest_selection=(-L "$port_tests")
run_tests flock /tmp/ktw-port-5288.lock
echo "windows: tests under Wine passed in $((SECONDS - t0)) s (whole run $((SECONDS - start)) s)"
