# Timing of one run as the module saw it, from "RX <us> <hex>" and "TX <us>
# <hex>" lines (the emulator's log, or socat's dump turned into it).
# Prints key=value lines:
#   characters    bytes received (every command with its CR)
#   answering_ms  time from each command's CR to the last byte of its answer
#   pacing_*      gaps between consecutive received bytes
#   short_*       gaps under 10 ms, and those of them not within three gaps
#                 after a stall (a gap over 15 ms, after which a late reader
#                 finds bytes queued that were sent 10 ms apart)
#   turnaround_*  from the CR of a closing "OK"/"NOK" to the next byte received
#   own_*         the same, counted from the later of that CR and the end of the
#                 10 ms pause that follows the command's own CR

function sort(values, low, high,    i, last, pivot, swap) {
    if (low >= high)
        return
    pivot = values[int((low + high) / 2)]
    i = low; last = high
    while (i <= last) {
        while (values[i] < pivot) ++i
        while (values[last] > pivot) --last
        if (i <= last) {
            swap = values[i]; values[i] = values[last]; values[last] = swap
            ++i; --last
        }
    }
    sort(values, low, last)
    sort(values, i, high)
}

function median(values, count) {
    sort(values, 1, count)
    return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
}

function maximum(values, count,    i, most) {
    most = values[1]
    for (i = 2; i <= count; ++i)
        if (values[i] > most) most = values[i]
    return most
}

function report(name, values, count) {
    if (count == 0) {
        printf "%s_count=0\n", name
        return
    }
    printf "%s_count=%d\n%s_max_ms=%.3f\n", name, count, name, maximum(values, count) / 1000
    printf "%s_median_ms=%.3f\n", name, median(values, count) / 1000
    printf "%s_min_ms=%.3f\n", name, values[1] / 1000
}

function countShortGaps(    i, k, nearStall) {
    for (i = 1; i <= gapCount; ++i) {
        if (gaps[i] >= 10000)
            continue
        ++shortGaps
        nearStall = 0
        for (k = i - 1; k >= 1 && k >= i - 3; --k)
            if (gaps[k] > 15000) nearStall = 1
        if (!nearStall)
            ++shortWithoutStall
    }
}

$1 == "RX" {
    if (characters > 0)
        gaps[++gapCount] = $2 - lastReceived
    if (awaitingCommand) {
        turnarounds[++turnaroundCount] = $2 - closedAt
        pauseEnd = commandEnd + 10000
        own[turnaroundCount] = $2 - (closedAt > pauseEnd ? closedAt : pauseEnd)
        awaitingCommand = 0
    }
    ++characters
    lastReceived = $2
    if ($3 == "0d") {
        commandEnd = $2
        answerDue = 1
    }
    next
}

$1 == "TX" {
    if ($3 != "0d") {
        answerLine = answerLine $3
        next
    }
    if (answerLine ~ /^4f4b/ || answerLine ~ /^4e4f4b/) {
        closedAt = $2
        awaitingCommand = 1
        if (answerDue)
            answering += $2 - commandEnd
        answerDue = 0
    }
    answerLine = ""
}

END {
    countShortGaps()
    printf "characters=%d\nanswering_ms=%.3f\n", characters, answering / 1000
    printf "short_count=%d\nshort_without_stall=%d\n", shortGaps, shortWithoutStall
    report("pacing", gaps, gapCount)
    report("turnaround", turnarounds, turnaroundCount)
    report("own", own, turnaroundCount)
}
