#!/usr/bin/env bash
# quillon-play and quillon-capture given hostile inputs and outputs: folders, empty files, endless
# devices, a sparse file of several GB, unreadable files, missing and read-only folders, a full
# disk; and interrupted by Ctrl-C, SIGTERM or SIGHUP while they write. Each case must end within its
# timeout with the expected non-zero status, one message naming the program on stderr (none after
# a signal, which ends the tool itself), no crash, and no output file left that looks complete.
# Usage: tools/hostile-tools.sh QUILLON-PLAY QUILLON-CAPTURE
set -u
play=$(realpath "$1")
capture=$(realpath "$2")
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
printf '%-44s %-8s %-6s %s\n' "case" "expected" "status" "first line on stderr"

# check NAME EXPECTED-STATUS LEFT-OVER-GLOB -- COMMAND...: runs COMMAND under a timeout; the glob
# names files that must not exist afterwards ("" for none).
check() {
    local name=$1 expected=$2 leftover=$3
    shift 4
    if [ "$(type -t "$1")" = function ]; then
        "$@" >stdout.txt 2>stderr.txt </dev/null  # it puts its own timeout around the tool
    else
        timeout 60 "$@" >stdout.txt 2>stderr.txt </dev/null
    fi
    local status=$?
    local line
    line=$(head -n 1 stderr.txt)
    local verdict=ok
    if [ "$status" -ne "$expected" ]; then
        verdict="FAILED: status $status (124 is a timeout, above 128 a signal)"
    elif ! grep -q "^quillon-[a-z]*: " stderr.txt; then
        verdict="FAILED: no message naming the program"
    elif [ -n "$leftover" ] && compgen -G "$leftover" >/dev/null; then
        verdict="FAILED: left $(compgen -G "$leftover" | tr '\n' ' ')"
    fi
    printf '%-44s %-8s %-6s %s\n' "$name" "$expected" "$status" "$line"
    if [ "$verdict" != ok ]; then
        echo "    $verdict"
        failures=$((failures + 1))
    fi
}

skip() {
    printf '%-44s %-8s %-6s %s\n' "$1" "-" "-" "skipped: $2"
}

mkdir folder
: >empty.xm
truncate -s 5G sparse.xm
echo "not a module" >unreadable.xm
chmod 000 unreadable.xm
mkdir readonly
chmod 555 readonly

# quillon-play: the module it is given.
check "play: a folder" 2 "out.wav*" -- "$play" folder -o out.wav
check "play: an empty file" 2 "out.wav*" -- "$play" empty.xm -o out.wav
check "play: /dev/zero" 2 "out.wav*" -- "$play" /dev/zero -o out.wav
check "play: /dev/urandom" 2 "out.wav*" -- "$play" /dev/urandom -o out.wav
check "play: a sparse file of 5 GB" 2 "out.wav*" -- "$play" sparse.xm -o out.wav
check "play: a missing file" 2 "out.wav*" -- "$play" missing.xm -o out.wav
if [ "$(id -u)" -eq 0 ]; then
    skip "play: an unreadable file" "running as root, which reads it anyway"
else
    check "play: an unreadable file" 2 "out.wav*" -- "$play" unreadable.xm -o out.wav
fi

# quillon-play: where it writes (the built-in module, two seconds).
check "play: output in a missing folder" 1 "missing/*" -- "$play" --seconds 2 -o missing/out.wav
check "play: output is a folder" 1 "" -- "$play" --seconds 2 -o folder
if [ "$(id -u)" -eq 0 ]; then
    skip "play: output in a read-only folder" "running as root, which writes there anyway"
else
    check "play: output in a read-only folder" 1 "readonly/*" -- "$play" --seconds 2 -o readonly/out.wav
fi
check "play: output to a full device (/dev/full)" 1 "" -- "$play" --seconds 2 -o /dev/full
check "play: raw output to a full device" 1 "" -- bash -c '"$0" --seconds 2 -o - >/dev/full' "$play"

# quillon-capture: where it writes.
echo "a file" >afile
check "capture: frames into a file, not a folder" 1 "" -- "$capture" --frames 3 --out afile
check "capture: frames into /dev/full" 1 "" -- "$capture" --frames 3 --out /dev/full
check "capture: sound into a missing folder" 1 "missing/*" -- "$capture" --frames 3 --audio missing/a.wav
check "capture: sound into a folder" 1 "" -- "$capture" --frames 3 --audio folder
check "capture: sound into /dev/full" 1 "" -- "$capture" --frames 3 --audio /dev/full
check "capture: trace into /dev/full" 1 "" -- "$capture" --frames 3 --out frames --trace /dev/full
rm -rf frames
if [ "$(id -u)" -eq 0 ]; then
    skip "capture: frames in a read-only folder" "running as root, which writes there anyway"
else
    check "capture: frames in a read-only folder" 1 "readonly/*" -- "$capture" --frames 3 --out readonly
fi

# interrupted NAME SIGNAL EXPECTED-STATUS WAIT-FOR LEFT-OVER-GLOB -- COMMAND...: starts COMMAND,
# sends SIGNAL once the file WAIT-FOR exists (the outputs are open), and checks that the tool ends by
# that signal, silently, leaving nothing that matches the glob.
interrupted() {
    local name=$1 signal=$2 expected=$3 waitfor=$4 leftover=$5
    shift 6
    # A background job of a script starts with Ctrl-C ignored, which the tools respect: give it the
    # default action back, as a job in the foreground of a terminal has it.
    # The shell's own report of the job's death by a signal goes nowhere.
    exec 3>&2 2>/dev/null
    env --default-signal=INT,TERM,HUP "$@" >stdout.txt 2>stderr.txt </dev/null &
    local pid=$!
    local deadline=$((SECONDS + 60))
    while [ ! -e "$waitfor" ] && kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.05
    done
    kill -s "$signal" "$pid" 2>/dev/null
    deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.05
    done
    kill -s KILL "$pid" 2>/dev/null
    wait "$pid"
    local status=$?
    exec 2>&3 3>&-
    local verdict=ok
    if [ "$status" -ne "$expected" ]; then
        verdict="FAILED: status $status (137 is a kill after the timeout)"
    elif [ -s stderr.txt ] && grep -v -q $'^quillon-[a-z]*: frame [0-9]* of [0-9]*$' stderr.txt; then
        verdict="FAILED: a message after the signal: $(head -n 1 stderr.txt)"
    elif compgen -G "$leftover" >/dev/null; then
        verdict="FAILED: left $(compgen -G "$leftover" | tr '\n' ' ')"
    fi
    printf '%-44s %-8s %-6s %s\n' "$name" "$expected" "$status" "(interrupted by SIG$signal)"
    if [ "$verdict" != ok ]; then
        echo "    $verdict"
        failures=$((failures + 1))
    fi
}

# Interrupted: the unfinished outputs go; whole pictures written before the signal stay.
interrupted "play: SIGHUP while rendering" HUP 129 long.wav.part "long.wav*" -- \
    "$play" --seconds 24000 -o long.wav
for signal in INT TERM; do
    status=$((128 + $(kill -l "$signal")))
    interrupted "capture: SIG$signal with sound, trace, frames" "$signal" "$status" cut.wav.part \
        "cut.wav* cut.trace* cut-frames/*.part" -- \
        "$capture" --frames 100000 --audio cut.wav --trace cut.trace --out cut-frames
    rm -rf cut-frames
done
if command -v ffmpeg >/dev/null; then
    interrupted "capture: SIGTERM while making a video" TERM 143 cut.mp4.sound.wav.part "cut.mp4*" -- \
        "$capture" --frames 100000 --video cut.mp4
else
    skip "capture: SIGTERM while making a video" "ffmpeg is not installed"
fi

# A full disk: a tmpfs of 256 KB in a private mount namespace, when the system allows one.
small_disk() {
    # small_disk COMMAND...: runs COMMAND in the folder "disk", a fresh tmpfs of 256 KB, and
    # writes the names left in it, and any picture that does not end properly, to disk.listing.
    unshare --map-root-user --mount bash -c \
        'mount -t tmpfs -o size=256k none disk || exit 99; cd disk; "$@"; status=$?
         ls -A >../disk.listing
         for picture in *.png; do
             [ -e "$picture" ] && ! tail -c 8 "$picture" | grep -qa IEND && echo "incomplete $picture" >>../disk.listing
         done
         exit $status' \
        _ "$@"
}
mkdir disk
if small_disk true 2>/dev/null; then
    for tool in play audio frames; do
        case $tool in
        play) what="play: output on a full disk"; args=("$play" --seconds 10 -o out.wav) ;;
        audio) what="capture: sound on a full disk"; args=("$capture" --frames 200 --audio out.wav) ;;
        frames) what="capture: frames on a full disk"; args=("$capture" --frames 40 --out .) ;;
        esac
        : >disk.listing
        check "$what" 1 "" -- small_disk timeout 60 "${args[@]}"
        # Whatever is left must be whole: pictures that end properly, and no sound file at all.
        left=$(grep -v -E '^frame-[0-9]{6}\.png$' disk.listing | tr '\n' ' ')
        if [ -n "$left" ]; then
            echo "    FAILED: left on the full disk: $left"
            failures=$((failures + 1))
        fi
    done
else
    skip "play and capture on a full disk" "no private tmpfs here; /dev/full above stands in"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases behaved"
