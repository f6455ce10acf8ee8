# Helpers for the sound recipes (sourced by build.sh before a recipe; the recipe runs in a scratch
# folder and ends by writing $OUT_WAV, usually through `finish`). Everything is 44.1 kHz mono 16-bit.
# Notes are sox's names (C4, F#5, Bb3) or Hz; "r" in a melody is a rest.
RATE=44100

# silence OUT SECONDS
silence() { sox -q -n -r "$RATE" -c 1 -b 16 "$1" trim 0 "$2"; }

# tone OUT SECONDS WAVE FREQ [sox effects...]  (WAVE: sine square triangle sawtooth pluck noise ...)
tone() {
    local out="$1" dur="$2" wave="$3" freq="$4"
    shift 4
    sox -q -n -r "$RATE" -c 1 -b 16 "$out" synth "$dur" "$wave" "$freq" "$@"
}

# sweep OUT SECONDS WAVE FROM TO [sox effects...]: a tone gliding from one pitch to another
sweep() {
    local out="$1" dur="$2" wave="$3" from="$4" to="$5"
    shift 5
    sox -q -n -r "$RATE" -c 1 -b 16 "$out" synth "$dur" "$wave" "$from:$to" "$@"
}

# calc EXPR: a number from awk arithmetic
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

# melody OUT BEAT WAVE "C5:1 E5:1 G5:2 r:1" [sox effects per note...]
# Lengths are in beats of BEAT seconds; each note gets a short attack and a soft release.
melody() {
    local out="$1" beat="$2" wave="$3" notes="$4"
    shift 4
    local i=0 parts=() name len dur f
    for n in $notes; do
        name="${n%%:*}"
        len="${n#*:}"
        dur="$(calc "$beat * $len")"
        f="${out%.wav}_n$(printf '%04d' "$i").wav"
        if [ "$name" = r ]; then
            silence "$f" "$dur"
        else
            tone "$f" "$dur" "$wave" "$name" fade q 0.008 "$dur" "$(calc "$dur * 0.35")" "$@"
        fi
        parts+=("$f")
        i=$((i + 1))
    done
    sox -q "${parts[@]}" "$out"
    rm -f "${parts[@]}"
}

# chord OUT SECONDS WAVE NOTE... : notes sounding together
chord() {
    local out="$1" dur="$2" wave="$3"
    shift 3
    local args=()
    for n in "$@"; do args+=("$wave" "$n"); done
    sox -q -n -r "$RATE" -c 1 -b 16 "$out" synth "$dur" "${args[@]}" fade q 0.01 "$dur" "$(calc "$dur * 0.5")"
}

# mix OUT IN... : plays the inputs together (the longest sets the length)
mix() {
    local out="$1"
    shift
    if [ $# -eq 1 ]; then cp "$1" "$out"; else sox -q -m "$@" "$out"; fi
}

# join OUT IN... : plays the inputs one after another
join() {
    local out="$1"
    shift
    sox -q "$@" "$out"
}

# repeat OUT IN TIMES
repeat() { sox -q "$2" "$1" repeat "$(($3 - 1))"; }

# finish IN [sox effects...]: writes $OUT_WAV at a soft, even loudness (peak -3 dB) after the effects
finish() {
    local in="$1"
    shift
    sox -q "$in" -r "$RATE" -c 1 -b 16 "$OUT_WAV" "$@" gain -n -3
}
