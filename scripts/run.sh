#!/usr/bin/env bash
# Builds the add-in (Release) and runs a sample workbook through it in the Excel stand-in host:
# the host registers the module, loads it as Excel does, connects it over the workbook, shows
# its traces, message boxes and ribbon calls, then disconnects and unloads it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

build=${KTW_RELEASE_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTW_TESTS=OFF -DKTW_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target excel-host KTW_ExcelAddin_x64

run="$root/$build/run"
mkdir -p "$run"
export KTW_REGISTRY_FILE="$run/registry.txt"
export KTW_PROFILE_ROOT="$run/profile"
export KTW_NAMED_OBJECTS_DIR="$run/objects"
workbook="$run/Household budget.xlsx"
/usr/bin/python3 scripts/make_sample_workbook.py "$workbook"
"$build/tools/excel-host/excel-host" --register --workbook "$workbook" "$@"
