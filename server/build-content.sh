#!/usr/bin/env bash
# Builds the service's content folder from the built resources:
#   build-content.sh RESOURCE_DIR PACKS_DIR SOURCE_DIR OUT_DIR
# promo/promoconfig.json       the promo configuration the game fetches (the packaged fallback's content)
# promo/images/1/icons/...     promo icons, pictures and backgrounds, and the experiments' variants
# dlc/<pack id>.zip            one archive per downloadable pack, its root holding the pack folder's content
# privacy.html                 the data-policy page
set -euo pipefail
res="$1" packs="$2" src="$3" out="$4"
tmp="$out.tmp"
rm -rf "$tmp"
mkdir -p "$tmp/promo/images/1/icons/experiments" "$tmp/dlc"
cp "$res/Promo/Bundle/promoConfig.json" "$tmp/promo/promoconfig.json"
cp "$res"/Promo/Bundle/Images/* "$tmp/promo/images/1/icons/"
cp "$res"/Promo/Bundle/Images/* "$tmp/promo/images/1/icons/experiments/"
for pack in "$packs"/*/; do
  [ -d "$pack" ] || continue
  id="$(basename "$pack")"
  (cd "$pack" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | zip -qX -@ "$tmp/dlc/$id.zip")
done
cp "$src/content/privacy.html" "$tmp/privacy.html"
rm -rf "$out"
mv "$tmp" "$out"
