# An empty for loop of 10^6 passes; the counter ends one step past the limit.
proc main {} {
    for {set i 1} {$i <= 1000000} {incr i} {}
    return $i
}
puts [main]
