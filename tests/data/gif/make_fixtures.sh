#!/usr/bin/env bash
# Rebuilds the GIF test pictures in this folder. The pictures come from
# ImageMagick's encoder; a few are then reshaped at the block level (a local
# colour table, a changed background index, cut or damaged data) without
# touching their LZW data, except deferred_clear.gif, whose codes never clear
# a full table (no common encoder writes that, but decoders must read it).
# The tests compare our decoder with giflib on every one of them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 40x30 gradient:'#c03020-#2040c0' -fill '#f0e040' -draw "circle 20,15 20,6" \
  -fill '#20a040' -draw "rectangle 2,2 12,8" -colors 32 "$work/scene.png"
convert "$work/scene.png" GIF87:rgb87a.gif
convert "$work/scene.png" rgb89a.gif
convert "$work/scene.png" -interlace GIF interlaced.gif
convert "$work/scene.png" -interlace none plain.gif
convert -size 120x80 xc: +noise Random -colors 256 noise.gif
convert -size 20x12 xc:white -fill '#2050d0' -draw "rectangle 5,3 14,8" \
  -fill '#d02020' -draw "line 0,11 19,0" -transparent white "$work/transparent.gif"
convert -size 30x20 xc:'#e04010' -fill white -draw "circle 15,10 15,3" "$work/f1.png"
convert -size 30x20 xc:'#1060e0' -fill black -draw "rectangle 5,5 25,15" "$work/f2.png"
convert -size 30x20 gradient:green-yellow "$work/f3.png"
convert -delay 20 -loop 0 "$work/f1.png" "$work/f2.png" "$work/f3.png" animated.gif
convert -size 20x16 gradient:'#ff8000-#0080ff' -colors 16 "$work/part.png"
convert "$work/part.png" -repage 40x30+30+20 outside.gif
printf 'P3 4 1 255 255 0 0 0 255 0 0 0 255 255 255 0\n' | convert ppm:- width4.gif
printf 'P3 5 1 255 255 0 0 0 255 0 0 0 255 255 255 0 0 255 255\n' | convert ppm:- width5.gif

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]

def read(name): return bytearray(open(name, 'rb').read())
def write(name, data): open(name, 'wb').write(bytes(data))

# The background index of the transparent picture moved away from its
# transparent index, so a skipped pixel shows something else.
t = read(work + '/transparent.gif')
t[11] = 3
write('transparent.gif', t)

# The scene with its colour table moved into the frame, and a global table of
# inverted colours left behind: a decoder that takes the wrong table shows it.
s = read('rgb89a.gif')
flags = s[10]
n = 3 * (2 << (flags & 7))
table = s[13:13 + n]
rest = s[13 + n:]
p = rest.index(0x2C)  # the image separator (the extensions before it hold no 0x2C)
desc = rest[p:p + 10]
desc[9] = 0x80 | (flags & 7)
inverted = bytearray(255 - b for b in table)
write('local_palette.gif', s[:13 + 0] + inverted + rest[:p] + desc + table + rest[p + 10:])

# Cut inside the LZW data, and damaged LZW data.
plain = read('plain.gif')
write('truncated.gif', plain[:260])
bad = bytearray(plain)
for i in range(230, 236):
    bad[i] ^= 0xA5
write('corrupt.gif', bad)

# Just the signature, and the signature with the logical screen descriptor.
write('header_only.gif', plain[:6])
write('screen_only.gif', plain[:13])

# 160 x 100 random pixels of 256 colours, coded without ever clearing the
# full table: after 4096 codes the decoder must keep reading 12-bit codes.
def lzw(pixels, m):
    clear, end = 1 << m, (1 << m) + 1
    size, nxt = m + 1, end + 1
    table = {bytes([i]): i for i in range(clear)}
    out, acc, bits = bytearray(), 0, 0
    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += size
        while bits >= 8:
            out.append(acc & 0xFF); acc >>= 8; bits -= 8
    put(clear)
    w = b''
    for px in pixels:
        wc = w + bytes([px])
        if wc in table:
            w = wc
            continue
        put(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        w = bytes([px])
    put(table[w])
    # The decoder adds an entry for that last code too; the end code follows
    # at the size it reads then.
    if nxt < 4096 and nxt + 1 > (1 << size) and size < 12:
        size += 1
    put(end)
    if bits: out.append(acc & 0xFF)
    return out

rng = random.Random(20240611)
w, h = 160, 100
pixels = [rng.randrange(256) for _ in range(w * h)]
palette = bytearray(rng.randrange(256) for _ in range(768))
data = lzw(pixels, 8)
gif = bytearray(b'GIF89a') + bytes([w, 0, h, 0, 0xF7, 0, 0]) + palette
gif += bytes([0x2C, 0, 0, 0, 0, w, 0, h, 0, 0, 8])
for i in range(0, len(data), 255):
    chunk = data[i:i + 255]
    gif += bytes([len(chunk)]) + chunk
gif += b'\x00\x3B'
write('deferred_clear.gif', gif)
PY

# Two minimum code sizes the common encoders do not write: 1 for a
# two-colour picture (its second code is already 3 bits wide), and 11 for
# random pixels of 256 colours (every code 12 bits wide), with a twin of the
# same pixels at minimum code size 8.
python3 - <<'PY'
import random

def lzw(pixels, m):
    clear, end = 1 << m, (1 << m) + 1
    size, nxt = m + 1, end + 1
    table = {bytes([i]): i for i in range(min(clear, 256))}
    out, acc, bits = bytearray(), 0, 0
    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += size
        while bits >= 8:
            out.append(acc & 0xFF); acc >>= 8; bits -= 8
    put(clear)
    w = b''
    for px in pixels:
        wc = w + bytes([px])
        if wc in table:
            w = wc
            continue
        put(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        w = bytes([px])
    put(table[w])
    if nxt < 4096 and nxt + 1 > (1 << size) and size < 12:
        size += 1
    put(end)
    if bits: out.append(acc & 0xFF)
    return out

def gif(w, h, palette_bits, palette, pixels, m):
    data = lzw(pixels, m)
    out = bytearray(b'GIF89a') + bytes([w, 0, h, 0, 0xF0 | (palette_bits - 1), 0, 0]) + palette
    out += bytes([0x2C, 0, 0, 0, 0, w, 0, h, 0, 0, m])
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b'\x00\x3B'

rng = random.Random(20261218)
w, h = 37, 23
pixels = [1 if rng.random() < 0.3 else 0 for _ in range(w * h)]
open('code_size1.gif', 'wb').write(gif(w, h, 1, bytes([250, 240, 220, 20, 30, 120]), pixels, 1))
w, h = 48, 32
pixels = [rng.randrange(256) for _ in range(w * h)]
palette = bytes(rng.randrange(256) for _ in range(768))
open('code_size11.gif', 'wb').write(gif(w, h, 8, palette, pixels, 11))
open('code_size8.gif', 'wb').write(gif(w, h, 8, palette, pixels, 8))
PY
