#!/usr/bin/env bash
# Starts the Standalone app.
set -euo pipefail
app="$1"
if [ -z "${DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY is not set); start it from a desktop session, or under xvfb-run." >&2
    exit 1
fi
exec "$app"
