# A procedure of two arguments called 10^5 times.
proc mix {a b} {
    return [expr {($a * 3 + $b) % 1009}]
}
proc main {} {
    set acc 0
    for {set i 1} {$i <= 100000} {incr i} {
        set acc [mix $acc $i]
    }
    return $acc
}
puts [main]
