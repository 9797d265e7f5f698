# String concatenation: appends a 64-byte piece 4096 times to build a 256 KiB string.
proc main {} {
    set piece "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"
    set s ""
    for {set i 1} {$i <= 4096} {incr i} {
        append s $piece
    }
    return [string length $s]
}
puts [main]
