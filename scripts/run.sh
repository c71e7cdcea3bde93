#!/usr/bin/env bash
# Installs what is missing, builds Release, and runs a sample workbook through the add-in in the
# Excel stand-in host: the host installs the product (its install folder with the stand-in
# converter, the PDF printer and its driver), registers and loads the module as Excel does, opens
# the workbook, presses "Create PDF", shows the add-in's traces, message boxes, dialogs and ribbon
# calls, then disconnects and unloads it. Prints where the PDF is and what pdfinfo says of it.
# Extra host actions may follow, e.g. `bash scripts/run.sh --press VarneEmailButton`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

build=${KTW_RELEASE_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTW_TESTS=OFF -DKTW_BENCH=OFF >/dev/null
cmake --build "$build" -j "${KTW_JOBS:-$(nproc)}" --target excel-host KTW_ExcelAddin_x64 outside_converter \
  outside_proxy_server outside_mapi

run="$root/$build/run"
rm -rf "$run"
mkdir -p "$run/objects"
export KTW_REGISTRY_FILE="$run/registry.txt"
export KTW_PROFILE_ROOT="$run/profile"
export KTW_NAMED_OBJECTS_DIR="$run/objects"
export KTW_SIGNING_KEY_FILE="$root/$build/keys/settings_signing_key.bin"
export KTW_UI_JOURNAL="$run/journal.jsonl"
workbook="$run/sample.xlsx"
/usr/bin/python3 scripts/make_sample_workbook.py "$workbook"
"$build/tools/excel-host/excel-host" --install "$root/$build/outside/reader_install" --register \
  --workbook "$workbook" --press VarneCreateButton "$@"

pdf="${workbook%.xlsx}.pdf"
if [ ! -f "$pdf" ]; then
  echo "run: no PDF was written beside $workbook (see the messages above)"
  exit 1
fi
echo "run: the PDF is $pdf"
pdfinfo "$pdf"
