#!/bin/sh
# Writes the gallery control's icon: one 32 x 32 image of 16 colours, a framed landscape.
# Usage: make_icon.sh OUTPUT.ico
set -eu
out="$1"

# Bytes are collected as octal escapes and written by one printf.
bytes=""
byte() { bytes="$bytes\\$(( $1 / 64 % 8 ))$(( $1 / 8 % 8 ))$(( $1 % 8 ))"; }
word() { byte $(( $1 % 256 )); byte $(( $1 / 256 % 256 )); }
dword() { word $(( $1 % 65536 )); word $(( $1 / 65536 )); }

# The colour index of pixel (x, y), y counted from the top.
pixel() {
  x=$1; y=$2
  if [ $x -lt 3 ] || [ $x -gt 28 ] || [ $y -lt 3 ] || [ $y -gt 28 ]; then echo 3; return; fi
  dx=$(( x - 22 )); dy=$(( y - 9 ))
  if [ $(( dx * dx + dy * dy )) -le 16 ]; then echo 11; return; fi
  hx=$(( x - 12 ))
  if [ $(( y * 24 )) -gt $(( 20 * 24 + hx * hx )) ]; then echo 10; return; fi
  echo 14
}

image_size=$(( 40 + 64 + 32 * 16 + 32 * 4 ))
# ICONDIR and its one entry.
word 0; word 1; word 1
byte 32; byte 32; byte 16; byte 0; word 1; word 4; dword $image_size; dword 22
# BITMAPINFOHEADER: the height counts the colour and the mask rows.
dword 40; dword 32; dword 64; word 1; word 4; dword 0; dword $(( 32 * 16 + 32 * 4 )); dword 0; dword 0; dword 0; dword 0
# The standard 16-colour palette, as blue, green, red, reserved.
for rgb in 000000 800000 008000 808000 000080 800080 008080 c0c0c0 808080 ff0000 00ff00 ffff00 0000ff ff00ff 00ffff ffffff; do
  byte $(( 0x${rgb#????} )); g=${rgb#??}; byte $(( 0x${g%??} )); byte $(( 0x${rgb%????} )); byte 0
done
# Colour rows, bottom row first, two pixels a byte.
y=31
while [ $y -ge 0 ]; do
  x=0
  while [ $x -lt 32 ]; do
    byte $(( $(pixel $x $y) * 16 + $(pixel $((x + 1)) $y) ))
    x=$(( x + 2 ))
  done
  y=$(( y - 1 ))
done
# The mask: every pixel opaque.
i=0
while [ $i -lt 128 ]; do byte 0; i=$(( i + 1 )); done

printf "$bytes" > "$out"
