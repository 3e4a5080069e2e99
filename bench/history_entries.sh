#!/usr/bin/env bash
# Writes ENTRIES history entries straight into FOLDER, one file each (a line
# of JSON, then the settings of TEMPLATE with their own phone number), as the
# tool keeps them: about a year of a busy installer at 10 000, programmings
# with their read-backs, in series of 50. Entry n has the number
# +48 60 1000000+n and the file klient<n>.ust.
# Usage: bench/history_entries.sh FOLDER TEMPLATE ENTRIES
set -euo pipefail
folder=$1
template=$2
entries=$3
mkdir -p "$folder"
awk -v count="$entries" -v folder="$folder" '
  { lines[NR] = $0 }
  END {
    for (n = 0; n < count; n++) {
      day = int(n / 24); month = int(day / 28)
      date = sprintf("%04d-%02d-%02d", 2025 + int(month / 12), month % 12 + 1, day % 28 + 1)
      stamp = sprintf("%s_%02d-%02d-00-000", date, n % 24, n % 60)
      iso = sprintf("%sT%02d:%02d:00.000", date, n % 24, n % 60)
      kind = n % 2 ? "odczyt" : "programowanie"
      file = folder "/" stamp "_" kind ".wpis"
      printf "{\"operacja\":\"%s\",\"czas\":\"%s\",\"port\":\"COM3\",\"odpowiedz\":\"Modu\\u0142 potwierdzi\\u0142 przyj\\u0119cie ustawie\\u0144 (odebrane linie: 0)\",\"plik\":\"/home/jan/klienci/klient%d.ust\",\"seria\":\"Seria %d\",\"numer\":%d,\"instalator\":\"Jan\",\"komputer\":\"laptop\"}\n", kind, iso, n, int(n / 50), n % 50 + 1 > file
      for (i = 1; i <= NR; i++) {
        line = lines[i]
        if (i == 27) line = sprintf("+4860%07d\r", 1000000 + n)
        print line > file
      }
      close(file)
    }
  }' "$template"
