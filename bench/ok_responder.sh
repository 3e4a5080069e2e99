#!/usr/bin/env bash
# A module that accepts everything: every CR-ended line is answered "OK" and CR.
while IFS= read -r -d $'\r' _; do printf 'OK\r'; done
