#!/bin/sh
# Runs the given device test programs while a folder holding DCIM is mounted, as a memory card or a camera
# mounted on this machine would be: libgphoto2 then lists a "Mass Storage Camera" on its disk port, and no
# test that expects a given set of devices may see it. The mount lives in a private mount namespace, so
# other programs on the machine never see it. Exits 77 (skipped) where no mount can be made.
#   with_mounted_card.sh PROGRAM...
set -u

if [ "${TARVANE_CARD_NAMESPACE:-}" != 1 ]; then
    export TARVANE_CARD_NAMESPACE=1
    if unshare --mount --propagation private true 2>/dev/null; then
        exec unshare --mount --propagation private sh "$0" "$@"
    fi
    if unshare --user --map-root-user --mount --propagation private true 2>/dev/null; then
        exec unshare --user --map-root-user --mount --propagation private sh "$0" "$@"
    fi
    echo "Skipped: this machine allows no private mount namespace (unshare --mount failed), so no card can be mounted."
    exit 77
fi

scratch=$(mktemp -d) || exit 1
card="$scratch/card"
mkdir "$card" "$scratch/home"
if ! mount -t tmpfs tarvane-card "$card" 2>/dev/null; then
    echo "Skipped: a tmpfs cannot be mounted here, so no card can be mounted."
    rm -rf "$scratch"
    exit 77
fi
mkdir "$card/DCIM"

status=0
# The check proves nothing unless libgphoto2, left to itself, lists the mounted card.
if ! command -v gphoto2 >/dev/null; then
    echo "Skipped: the gphoto2 program is missing, so it cannot be shown that libgphoto2 lists the card."
    status=77
elif ! HOME="$scratch/home" gphoto2 --auto-detect | grep -q "disk:$card"; then
    echo "libgphoto2 does not list the card mounted at $card:"
    HOME="$scratch/home" gphoto2 --auto-detect
    status=1
else
    echo "libgphoto2 lists the card mounted at $card; running the device tests."
    for program in "$@"; do
        HOME="$scratch/home" "$program" --gtest_brief=1 || status=1
    done
fi

umount "$card"
rm -rf "$scratch"
exit $status
