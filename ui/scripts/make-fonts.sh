#!/bin/sh
# Regenerates the page's fonts in public/fonts from the npm font packages (run after `npm ci`).
# JetBrains Mono ships ready-made Latin files; Pretendard ships one variable font covering all of
# Hangul (about 2 MB), so it is cut down to the Latin ranges, the 2,350 common syllables of the
# KS X 1001 set and the Hangul compatibility letters.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/public/fonts"
mods="$here/node_modules"
py=/usr/bin/python3   # Debian's interpreter carries fontTools and brotli
mkdir -p "$out"

for w in 400 500; do
  cp "$mods/@fontsource/jetbrains-mono/files/jetbrains-mono-latin-$w-normal.woff2" "$out/"
done
cp "$mods/@fontsource/jetbrains-mono/LICENSE" "$out/OFL-JetBrainsMono.txt"
cp "$mods/pretendard/dist/LICENSE.txt" "$out/OFL-Pretendard.txt"

# A syllable belongs to the common set exactly when the EUC-KR codec (KS X 1001) encodes it as one
# two-byte code; Python spells the others as eight-byte jamo sequences, which do not count.
unicodes=$("$py" - <<'PY'
# Latin, Latin-1, the punctuation the page's own texts use (dashes, quotes, ellipsis, ›, ₩, arrows)
# and the compatibility letters.
ranges = ["U+0020-007E", "U+00A0-00FF", "U+2013-2014", "U+2018-201D", "U+2022", "U+2026",
          "U+203A", "U+20A9", "U+2190-2193", "U+3131-318E"]
common = []
for cp in range(0xAC00, 0xD7A4):
    if len(chr(cp).encode("euc-kr")) == 2:
        common.append(cp)
assert len(common) == 2350, len(common)
print(",".join(ranges + ["U+%04X" % cp for cp in common]))
PY
)

"$py" -m fontTools.subset "$mods/pretendard/dist/web/variable/woff2/PretendardVariable.woff2" \
  --unicodes="$unicodes" --layout-features='*' --flavor=woff2 \
  --output-file="$out/PretendardVariable.woff2"
ls -l "$out"
