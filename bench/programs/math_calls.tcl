# Floating-point calls in a loop: 10^6 sqrt and 10^6 sin.
proc main {} {
    set total 0.0
    for {set i 1} {$i <= 1000000} {incr i} {
        set total [expr {$total + sqrt($i) + sin($i)}]
    }
    return [expr {int(floor($total))}]
}
puts [main]
