#!/bin/sh
# Launcher for the driver: runs the program as a child, and once it has ended
# leaves its exit status in $NORVU_E2E_EXIT_FILE and exits with the same.
"$NORVU_E2E_PROGRAM" "$@"
status=$?
printf '%s\n' "$status" > "$NORVU_E2E_EXIT_FILE.part" && mv "$NORVU_E2E_EXIT_FILE.part" "$NORVU_E2E_EXIT_FILE"
exit "$status"
