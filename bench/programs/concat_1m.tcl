# String concatenation: appends a 64-byte piece 16384 times to build a 1 MiB string.
proc main {} {
    set piece "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"
    set s ""
    for {set i 1} {$i <= 16384} {incr i} {
        append s $piece
    }
    return [string length $s]
}
puts [main]
