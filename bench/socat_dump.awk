# Turns socat's "-v -x" dump of the stand-in module into the emulator's log
# lines, "RX <us> <hex byte>" for what the module received and "TX <us> <hex
# byte>" for what it sent, every byte of a block at the block's time.
# The left address is the tool's pty, so ">" blocks are received ones.
# socat 1.7.4 writes the microseconds zero-padded to nine digits.

/^[<>] [0-9][0-9][0-9][0-9]\/[0-9][0-9]\/[0-9][0-9] / {
    split($3, clock, ":")
    split(clock[3], second, ".")
    us = ((clock[1] * 60 + clock[2]) * 60 + second[1]) * 1000000 + second[2]
    if (us < last_us)
        day += 86400 * 1000000  # past midnight
    last_us = us
    kind = ($1 == ">") ? "RX" : "TX"
    sub(/^length=/, "", $4)
    remaining = $4
    next
}

remaining > 0 {
    for (i = 1; i <= NF && i <= 16 && remaining > 0; ++i) {
        printf "%s %.0f %s\n", kind, day + us, $i
        --remaining
    }
}
