#!/usr/bin/env bash
# Writes form_export.pdf, the LibreOffice export of the three multi-line text fields of
# form_export.fods, beside this script. LibreOffice (Calc) runs headless with a profile of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME="$work" soffice --headless -env:UserInstallation=file://"$work"/profile \
  --convert-to pdf --outdir "$work" "$here/form_export.fods" >/dev/null 2>&1
cp "$work/form_export.pdf" "$here/form_export.pdf"
