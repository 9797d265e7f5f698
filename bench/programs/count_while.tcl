# An empty counting loop: a while that only steps its counter, 10^6 passes.
proc main {} {
    set i 0
    while {$i < 1000000} {
        incr i
    }
    return $i
}
puts [main]
