#!/usr/bin/env bash
# Turns assets/src into the resource tree the game reads (see assets/README.md).
# Usage: build.sh ASSETS_DIR OUT_DIR [WORK_DIR]
#   PNG2JPG  the JPEG writer CMake builds from src/tools/png2jpg.cpp (needed for .jpg targets)
#   JOBS     parallel jobs (default: all cores)
#   PACKS_DIR  where files of downloadable packs go (sources under <kind>/Packs/<pack id>/; default
#            OUT_DIR/../packs): they belong in the pack's archive, not in the app's resources
# Only targets older than their sources (or than this script) are rebuilt, so a second run is quick.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scales=("1:" "2:@2x" "4:@4x")

# --- one job, run in parallel by xargs below ------------------------------------------------------------
svg_job() { # SRC OUT_BASE EXT WORK
    local src="$1" base="$2" ext="$3" work="$4" z suffix out tmp
    mkdir -p "$(dirname "$base")" "$work/raster"
    for s in "${scales[@]}"; do
        z="${s%%:*}"
        suffix="${s#*:}"
        out="$base$suffix.$ext"
        tmp="$work/raster/$(echo "$out" | md5sum | cut -c1-16).png"
        rsvg-convert -z "$z" -o "$tmp" "$src"
        if [ "$ext" = jpg ]; then
            "$PNG2JPG" "$tmp" "$out.part" 88
            rm -f "$tmp"
        else
            mv "$tmp" "$out.part"
        fi
        mv "$out.part" "$out"
    done
}

# A downloaded pack's installer counts every ".png" in its "Levels" folder as a level, so those thumbnails
# come as one file without variants, rasterised at twice their size (the screens draw them at a set size).
thumb_job() { # SRC OUT_BASE EXT WORK
    mkdir -p "$(dirname "$2")"
    rsvg-convert -z 2 -o "$2.$3.part" "$1"
    mv "$2.$3.part" "$2.$3"
}

sound_job() { # RECIPE OUT WORK
    local recipe="$1" out="$2" work="$3" tmpdir
    mkdir -p "$(dirname "$out")" "$work/sound"
    tmpdir="$(mktemp -d "$work/sound/job.XXXXXX")"
    # Each recipe writes $OUT_WAV with the helpers of lib.sh, working in its own scratch folder.
    (cd "$tmpdir" && OUT_WAV="$tmpdir/out.wav" SOUND_LIB="$here/src/sounds/lib.sh" \
        bash -euo pipefail -c 'source "$SOUND_LIB"; source "$1"' recipe "$recipe")
    case "$out" in
    *.mp3) lame --quiet --noreplaygain -V 5 "$tmpdir/out.wav" "$out.part" ;;
    *.wav) cp "$tmpdir/out.wav" "$out.part" ;;
    esac
    mv "$out.part" "$out"
    rm -rf "$tmpdir"
}

if [ "${1:-}" = "--job" ]; then
    shift
    kind="$1"
    shift
    case "$kind" in
    svg) svg_job "$@" ;;
    thumb) thumb_job "$@" ;;
    sound) sound_job "$@" ;;
    esac
    exit 0
fi

# --- the whole tree ------------------------------------------------------------------------------------
src="$(cd "$1" && pwd)/src"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
work="${3:-$out.work}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
packs="${PACKS_DIR:-$(dirname "$out")/packs}"
export PYTHONDONTWRITEBYTECODE=1

# dest REL: where a resource path is built; "Packs/<id>/..." goes to the downloadable packs' folder.
dest() {
    case "$1" in
    Packs/*) echo "$packs/${1#Packs/}" ;;
    *) echo "$out/$1" ;;
    esac
}
jobs="${JOBS:-$(nproc)}"

# stale TARGET SOURCE...: true when TARGET is missing or older than any SOURCE.
stale() {
    local t="$1" s
    shift
    [ -e "$t" ] || return 0
    for s in "$@"; do
        [ "$s" -nt "$t" ] && return 0
    done
    return 1
}

# Every file this run stands for; outputs of an earlier run that are not listed any more are removed.
outputs="$work/outputs.txt"
: >"$outputs.new"

# 1. Files kept as they are.
if [ -d "$src/tree" ]; then
    (cd "$src/tree" && find . -path ./Packs -prune -o -type f ! -name .keep -print) | while IFS= read -r f; do
        f="${f#./}"
        echo "$out/$f" >>"$outputs.new"
        if stale "$out/$f" "$src/tree/$f"; then
            mkdir -p "$(dirname "$out/$f")"
            cp -p "$src/tree/$f" "$out/$f"
        fi
    done
    if [ -d "$src/tree/Packs" ]; then
        mkdir -p "$packs"
        cp -a "$src/tree/Packs/." "$packs/"
    fi
fi

# 2. Generated SVG families (cars, drivers, themes, ...). Generators rewrite a file only when its text
#    changes, so the rasteriser's timestamp check still sees what is new.
gen_svg="$work/gen-svg"
mkdir -p "$gen_svg"
export GEN_MANIFEST="$work/gen-manifest.txt"
: >"$GEN_MANIFEST"
for g in "$src"/gen/*.py; do
    [ -e "$g" ] || continue
    case "$(basename "$g")" in _*) continue ;; esac
    python3 "$g" "$gen_svg"
done
(cd "$gen_svg" && find . -name '*.svg' -type f | sed 's|^\./||' | sort) | comm -23 - <(sort -u "$GEN_MANIFEST") |
    while IFS= read -r f; do rm -f "$gen_svg/$f"; done

joblist="$work/jobs.txt"
: >"$joblist"

# 3. Pictures: <path>.svg -> <path>.png, <path>.jpg.svg -> <path>.jpg, each at 1x, @2x and @4x.
declare -A seen=()
for root in "$src/svg" "$gen_svg"; do
    [ -d "$root" ] || continue
    while IFS= read -r f; do
        rel="${f#"$root"/}"
        rel="${rel%.svg}"
        case "$rel" in
        *.jpg) ext=jpg base="${rel%.jpg}" ;;
        *.png) ext=png base="${rel%.png}" ;;
        *) ext=png base="$rel" ;;
        esac
        if [ -n "${seen[$base.$ext]:-}" ]; then
            echo "assets: $base.$ext has two sources: ${seen[$base.$ext]} and $f" >&2
            exit 1
        fi
        seen[$base.$ext]="$f"
        b="$(dest "$base")"
        case "$base" in
        Packs/*/Levels/*)
            echo "$b.$ext" >>"$outputs.new"
            if stale "$b.$ext" "$f" "$here/build.sh"; then echo "thumb $f $b $ext $work" >>"$joblist"; fi
            ;;
        *)
            printf '%s\n' "$b.$ext" "$b@2x.$ext" "$b@4x.$ext" >>"$outputs.new"
            if stale "$b@4x.$ext" "$f" "$here/build.sh" || stale "$b.$ext" "$f"; then
                echo "svg $f $b $ext $work" >>"$joblist"
            fi
            ;;
        esac
    done < <(find "$root" -name '*.svg' -type f | sort)
done

# 4. Sounds: recipes <path>.sh -> <path>.mp3, <path>.wav.sh -> <path>.wav.
if [ -d "$src/sounds" ]; then
    while IFS= read -r f; do
        rel="${f#"$src/sounds"/}"
        rel="${rel%.sh}"
        case "$rel" in
        *.wav | *.mp3) target="$rel" ;;
        *) target="$rel.mp3" ;;
        esac
        t="$(dest "$target")"
        echo "$t" >>"$outputs.new"
        if stale "$t" "$f" "$src/sounds/lib.sh" "$here/build.sh"; then
            echo "sound $f $t $work" >>"$joblist"
        fi
    done < <(find "$src/sounds" -path "$src/sounds/lib.sh" -prune -o -path "$src/sounds/parts" -prune -o \
        -name '*.sh' -type f -print | sort)
fi

if awk '($1 ~ /^(svg|thumb)$/ && NF != 5) || ($1 == "sound" && NF != 4) { bad = 1 } END { exit !bad }' "$joblist"; then
    echo "assets: a source path holds a blank, which the job list cannot carry" >&2
    exit 1
fi
if [ -s "$joblist" ]; then
    echo "assets: $(wc -l <"$joblist") pictures and sounds to build with $jobs jobs"
    xargs -P "$jobs" -L 1 bash "$here/build.sh" --job <"$joblist"
fi

if [ -f "$outputs" ]; then
    sort -u "$outputs" | comm -23 - <(sort -u "$outputs.new") | while IFS= read -r f; do rm -f "$f"; done
fi
mv "$outputs.new" "$outputs"

# 5. Fonts from Debian's packages, each with its licence beside it: "<name> <font file> <licence file>".
if [ -f "$src/fonts.txt" ]; then
    while read -r name font licence; do
        case "$name" in '' | '#'*) continue ;; esac
        if [ ! -f "$font" ]; then
            echo "assets: font $font for $name is missing (run scripts/deps.sh)" >&2
            exit 1
        fi
        mkdir -p "$(dirname "$out/$name")"
        if stale "$out/$name" "$font"; then cp "$font" "$out/$name"; fi
        lic="$out/${name%.*}.LICENSE.txt"
        if [ -f "$licence" ]; then
            if stale "$lic" "$licence"; then cp "$licence" "$lic"; fi
        elif [ ! -f "$lic" ]; then
            # Some minimal images leave out /usr/share/doc; say where the licence is instead.
            pkg=$(dpkg-query -S "$font" 2>/dev/null | cut -d: -f1)
            echo "$(basename "$font"): licence in $licence of the Debian package ${pkg:-that ships it}" >"$lic"
        fi
    done <"$src/fonts.txt"
fi

# 6. The string table: the English texts and the translations merged into one file.
python3 "$src/strings/merge.py" "$src/tree/Resource/Config/TranslationConfig.json" \
    "$src/strings/translations.json" "$out/Resource/Config/TranslationConfig.json"
