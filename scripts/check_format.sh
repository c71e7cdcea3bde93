#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what clang-format 14 makes of it under the
# tree's .clang-format. Generated tables opt out with a "// clang-format off" line.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc' |
  xargs -0 -r -P "$(nproc)" -n 50 clang-format-14 --style=file --dry-run --Werror
