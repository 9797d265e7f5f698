# Integer arithmetic in a loop: multiply, divide, remainder, 10^6 passes.
proc main {} {
    set acc 0
    for {set i 1} {$i <= 1000000} {incr i} {
        set acc [expr {($acc * 31 + ($i % 1000) * ($i % 997) + $i / 3) % 1000003}]
    }
    return $acc
}
puts [main]
