#!/usr/bin/env bash
# Writes the largest configuration the editors allow to the settings file $1:
# a new module password, every test time on, eight subscribers with 15-digit
# numbers, and all 64 reaction rows in use with 56-character SMS texts
# (Polish letters included), in the tool's own file layout (Windows-1250, CR LF).
set -euo pipefail
file=${1:?usage: full_configuration.sh FILE NEW-MODULE-PASSWORD}
new_password=${2:?usage: full_configuration.sh FILE NEW-MODULE-PASSWORD}

event_codes=(61 62 21 22 23 24 25 26 27 1 2 3 4 5 6 7 41 42 43 44 45 46 47 48)
sms_length=56

number() { printf ' %s \n' "$1"; }

lines() {
  printf '%s\n' "$new_password" "1234"
  for slot in {1..8}; do number 1; done
  for slot in {1..8}; do printf '%02d:%02d:00\n' $((slot + 5)) $((slot * 7 % 60)); done
  # in8Mode, in7Delayed, in6AllDay, loudMode, out3Mode; then the three 0..255 texts
  number 2; number 1; number 1; number 1; number 0
  printf '%s\n' 255 254 253
  for subscriber in {1..8}; do
    printf '+48%012d\n' $((600100200300 + subscriber))
    printf '%s\n' 00000001 60 59 10
  done
  for row in {1..64}; do
    local text
    text=$(printf 'Wiadomość %02d: zażółć gęślą jaźń, alarm z wejścia modułu, pilne' "$row")
    printf '%s\n' "${event_codes[(row - 1) % ${#event_codes[@]}]}" $(((row - 1) % 4 + 1)) $(((row - 1) % 8 + 1)) \
      "${text:0:sms_length}"
  done
}

LC_ALL=C.UTF-8 lines | iconv -f UTF-8 -t WINDOWS-1250 | sed 's/$/\r/' > "$file"
