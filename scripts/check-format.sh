#!/usr/bin/env bash
# Fails when clang-format would change any tracked C++ file, and names the lines it would change.
# Usage: scripts/check-format.sh [source dir]
set -euo pipefail
cd "${1:-.}"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r "${CLANG_FORMAT:-clang-format}" --dry-run -Werror
