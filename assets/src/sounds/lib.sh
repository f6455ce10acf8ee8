# Helpers for the sound recipes (sourced by build.sh before a recipe; the recipe runs in a scratch
# folder and ends by writing $OUT_WAV, usually through `finish`). Everything is 44.1 kHz mono 16-bit.
# Notes are sox's names (C4, F#5, Bb3) or Hz; "r" in a melody is a rest.
RATE=44100

# silence OUT SECONDS
silence() { sox -q -n -r "$RATE" -c 1 -b 16 "$1" trim 0 "$2"; }

# tone OUT SECONDS WAVE FREQ [sox effects...]  (WAVE: sine square triangle sawtooth pluck noise ...)
# Tones start 6 dB below full scale so that filters have room; `finish` sets the final loudness.
# Noise (noise, pinknoise, brownnoise, whitenoise) takes no FREQ: tone OUT SECONDS pinknoise [effects...]
tone() {
    local out="$1" dur="$2" wave="$3"
    shift 3
    case "$wave" in
    *noise) sox -q -n -r "$RATE" -c 1 -b 16 "$out" synth "$dur" "$wave" gain -6 "$@" ;;
    *)
        local freq="$1"
        shift
        sox -q -n -r "$RATE" -c 1 -b 16 "$out" synth "$dur" "$wave" "$freq" gain -6 "$@"
        ;;
    esac
}

# sweep OUT SECONDS WAVE FROM TO [sox effects...]: a tone gliding from one pitch to another
sweep() {
    local out="$1" dur="$2" wave="$3" from="$4" to="$5"
    shift 5
    sox -q -n -r "$RATE" -c 1 -b 16 "$out" synth "$dur" "$wave" "$from:$to" gain -6 "$@"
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

# finish IN [sox effects...]: writes $OUT_WAV at an even loudness after the effects: peak -3 dB, or
# $PEAK dB for sounds that loop under the game (engines, surfaces) or that are loud by nature (sirens)
finish() {
    local in="$1"
    shift
    sox -q "$in" -r "$RATE" -c 1 -b 16 "$OUT_WAV" gain -6 "$@" gain -n "${PEAK:--3}"
}

# song OUT BEAT LEAD_WAVE "lead notes" BASS_WAVE "bass notes" REPEATS: a loop of lead, bass and a soft
# beat (a low thump on every other beat, a tick on each); lead and bass should span the same beats.
song() {
    local out="$1" beat="$2" lwave="$3" lead="$4" bwave="$5" bass="$6" times="$7" beats=0 n
    melody "${out%.wav}_lead.wav" "$beat" "$lwave" "$lead"
    melody "${out%.wav}_bass.wav" "$beat" "$bwave" "$bass" gain -4
    for n in $lead; do beats="$(calc "$beats + ${n#*:}")"; done
    tone "${out%.wav}_thump.wav" "$beat" sine 70 fade q 0.002 "$beat" "$(calc "$beat * 0.8")" gain -2
    tone "${out%.wav}_tick.wav" "$beat" noise highpass 5000 fade q 0.001 "$beat" "$(calc "$beat * 0.9")" gain -16
    join "${out%.wav}_pair.wav" "${out%.wav}_thump.wav" "${out%.wav}_tick.wav"
    repeat "${out%.wav}_drums.wav" "${out%.wav}_pair.wav" "$(awk "BEGIN { print int($beats / 2) }")"
    mix "${out%.wav}_phrase.wav" "${out%.wav}_lead.wav" "${out%.wav}_bass.wav" "${out%.wav}_drums.wav"
    repeat "$out" "${out%.wav}_phrase.wav" "$times"
}
